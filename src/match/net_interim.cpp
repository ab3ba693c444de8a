// Stands in for the network runner's shared code until the runner implementation is part of the build;
// CMake leaves this file out as soon as a runner source defines these. Procedures cannot be sent here.
#include "platform/log.h"
#include "platform/net.h"

namespace vt {

bool NetworkRunner::sendRpc(NetworkBehaviour& /*behaviour*/, int index, RpcTarget /*target*/,
                            const std::vector<uint8_t>& /*payload*/) {
    logWarning("[Net] no runner implementation in this build; procedure " + std::to_string(index) + " dropped");
    return false;
}

}  // namespace vt
