#pragma once
// Native classes of the phone builds: a class of the platform side opened by its name, and its static
// methods called with boxed arguments. The desktop has no native classes: every open fails with a
// message that says so, which reaches the caller like any other failure of a native call.
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace vt {

// An object that already lives on the native side; it travels as it is.
struct NativeObject {
    uint64_t handle = 0;
    bool operator==(const NativeObject&) const = default;
};

// A value crossing to or from the native side. A char is one UTF-16 unit, as the native side counts.
using NativeValue = std::variant<std::monostate, std::string, char16_t, bool, int32_t, int64_t, float, double, NativeObject>;

// An argument of a native call: the value and the native class it is boxed in ("" when it travels as
// it is: none, a string or a native object).
struct NativeArgument {
    std::string boxedAs;
    NativeValue value;
    bool operator==(const NativeArgument&) const = default;
};

// What a call gave back: the method's return value (none for a void method), or why it failed.
struct NativeReply {
    NativeValue value;
    std::string error;
    bool ok() const { return error.empty(); }
};

class NativeClass {
public:
    virtual ~NativeClass() = default;
    virtual NativeReply callStatic(const std::string& method, const std::vector<NativeArgument>& arguments) = 0;
};

class NativeBridge {
public:
    virtual ~NativeBridge() = default;
    // The class, or nullptr with the reason in `error`. Dropping the pointer releases the class.
    virtual std::shared_ptr<NativeClass> open(const std::string& className, std::string* error) = 0;
};

// The process's bridge; the desktop's until another is installed.
NativeBridge& nativeBridge();
void installNativeBridge(std::unique_ptr<NativeBridge> bridge);
std::unique_ptr<NativeBridge> makeDesktopNativeBridge();

}  // namespace vt
