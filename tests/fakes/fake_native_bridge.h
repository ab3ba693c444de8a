#pragma once
// A scripted native side: classes by name that record every static call and answer as the test says.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/native_bridge.h"

namespace vt {

class FakeNativeClass : public NativeClass {
public:
    struct Call {
        std::string method;
        std::vector<NativeArgument> arguments;
    };
    std::vector<Call> calls;
    std::map<std::string, NativeReply> replies;  // by method; any other method answers none

    NativeReply callStatic(const std::string& method, const std::vector<NativeArgument>& arguments) override {
        calls.push_back({method, arguments});
        const auto it = replies.find(method);
        return it == replies.end() ? NativeReply{} : it->second;
    }
};

// Opening a class it does not hold fails with "no class <name>".
class FakeNativeBridge : public NativeBridge {
public:
    std::map<std::string, std::shared_ptr<FakeNativeClass>> classes;
    int opens = 0;

    FakeNativeClass& add(const std::string& name) {
        auto& c = classes[name];
        c = std::make_shared<FakeNativeClass>();
        return *c;
    }
    std::shared_ptr<NativeClass> open(const std::string& className, std::string* error) override {
        ++opens;
        const auto it = classes.find(className);
        if (it != classes.end()) return it->second;
        if (error) *error = "no class " + className;
        return nullptr;
    }
};

}  // namespace vt
