/*
 * Runs ENet's start-up once per process and keeps the result, so a failed start is final.
 */
#include "net/enet_init.h"

#include <enet/enet.h>

#include <mutex>

namespace vt::relay {

bool ensureEnet() {
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] { ok = enet_initialize() == 0; });
    return ok;
}

void keepSendWindowOpen(ENetPeer* peer) {
    peer->packetThrottle = ENET_PEER_DEFAULT_PACKET_THROTTLE;
    // Deceleration 0 means a slow round trip never lowers the throttle.
    enet_peer_throttle_configure(peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, ENET_PEER_PACKET_THROTTLE_ACCELERATION, 0);
}

}  // namespace vt::relay
