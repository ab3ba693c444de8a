#pragma once
// The relay asks the backend which lobby and app versions it admits, at every lobby join.
#include "server/backend/backend.h"
#include "server/relay/relay_server.h"

namespace vt {

// The relay's view of the backend: the lobby id and the listed versions, read from the database at most
// every `refreshSeconds` (the relay asks at every lobby join, on its own thread).
relay::SettingsProvider backendRelaySettings(backend::Backend& backend, double refreshSeconds = 2.0);

}  // namespace vt
