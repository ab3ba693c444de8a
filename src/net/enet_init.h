#pragma once
// ENet keeps process-wide state; both the relay and its clients initialise it through here, once.
struct _ENetPeer;

namespace vt::relay {
bool ensureEnet();
// Everything travels reliably and the rates are small and steady, so ENet must not shrink its send window when
// the round trip jitters: under load that turns a short delay into seconds of backlog.
void keepSendWindowOpen(_ENetPeer* peer);
}
