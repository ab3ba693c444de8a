#pragma once
// The relay asks the backend which lobby and app versions it admits, at every lobby join.
#include "server/backend/backend.h"
#include "server/relay/relay_server.h"

namespace vt {

// Reads the lobby id and the listed versions from the backend's settings; nothing when they cannot be read.
relay::SettingsProvider relaySettingsFrom(backend::Backend& backend);

}  // namespace vt
