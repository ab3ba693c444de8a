#pragma once
// A scripted stand-in for the server functions.
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "fakes/fake_script.h"
#include "platform/functions.h"

namespace vt {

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
