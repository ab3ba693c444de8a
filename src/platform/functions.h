#pragma once
// Callable server functions: a name and a JSON argument in, a JSON result out ("getPhData" answers the
// lobby id as {"id": "<name>"}). The task faults with the server's message when the call fails.
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/task.h"

namespace vt {

class FunctionsClient {
public:
    virtual ~FunctionsClient() = default;
    virtual Task<nlohmann::json> call(const std::string& name, const nlohmann::json& data = nlohmann::json::object()) = 0;
};

namespace detail {
inline std::unique_ptr<FunctionsClient>& functionsSlot() {
    static std::unique_ptr<FunctionsClient> slot;
    return slot;
}
}  // namespace detail

// The process's client, or nullptr while the backend is not set up.
inline FunctionsClient* functions() { return detail::functionsSlot().get(); }
inline void installFunctions(std::unique_ptr<FunctionsClient> client) { detail::functionsSlot() = std::move(client); }
}  // namespace vt
