/*
 * Initialises ENet on the first call and gives every later call that same result, failure
 * included.
 */
#include "server/relay/enet_init.h"

#include <enet/enet.h>

#include <mutex>

namespace vt::relay {

bool ensureEnet() {
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] { ok = enet_initialize() == 0; });
    return ok;
}

}  // namespace vt::relay
