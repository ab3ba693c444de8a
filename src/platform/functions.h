#pragma once
// Callable server functions: a name and a JSON argument in, a JSON result out ("getPhData" answers the
// lobby id as {"id": "<name>"}). The task faults with the server's message when the call fails.
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/fake_script.h"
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

// Answers by function name; a name without an answer faults with "no such function". The script's
// operation name is the function's name.
class FakeFunctionsClient : public FunctionsClient {
public:
    std::map<std::string, nlohmann::json> results;
    FakeScript script;

    Task<nlohmann::json> call(const std::string& name, const nlohmann::json& /*data*/ = nlohmann::json::object()) override {
        return script.run<nlohmann::json>(name, [this, name](Promise<nlohmann::json>& p) {
            const auto it = results.find(name);
            if (it == results.end()) return std::string("no such function");
            p.resolve(it->second);
            return std::string();
        });
    }
};

}  // namespace vt
