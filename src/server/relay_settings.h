#pragma once
// The relay asks the backend which lobby and app versions it admits and whether a token was signed out, at every
// lobby join, and hears of every sign-out.
#include "server/backend/backend.h"
#include "server/relay/relay_server.h"

namespace vt {

// The relay's view of the backend: the lobby id and the listed versions, read from the database at most
// every `refreshSeconds` (the relay asks at every lobby join, on its own thread).
relay::SettingsProvider backendRelaySettings(backend::Backend& backend, double refreshSeconds = 2.0);

// Asks the backend's store whether a token was signed out (a relay of its own would ask a RevocationReader).
relay::RevocationCheck backendRevocationCheck(backend::Backend& backend);

// Every sign-out ends the user's relay connection that came in with the signed-out token. Call before the
// backend starts; the relay must outlive the backend's serving.
void endRelayConnectionsOnSignOut(backend::Backend& backend, relay::RelayServer& relay);

}  // namespace vt
