/*
 * Gives the program one replaceable bridge to native classes, falling back to a desktop one that
 * reports every class as missing.
 */
#include "platform/native_bridge.h"

namespace vt {
namespace {

class DesktopNativeBridge : public NativeBridge {
public:
    std::shared_ptr<NativeClass> open(const std::string& className, std::string* error) override {
        if (error) *error = "no native class " + className + " on this desktop: native classes exist only in the phone builds";
        return nullptr;
    }
};

std::unique_ptr<NativeBridge>& installed() {
    static std::unique_ptr<NativeBridge> bridge;
    return bridge;
}

}  // namespace

// The reference lasts only until the next installNativeBridge, which destroys the old bridge.
// Installing null brings the desktop bridge back on the next call here.
NativeBridge& nativeBridge() {
    auto& bridge = installed();
    if (!bridge) bridge = makeDesktopNativeBridge();
    return *bridge;
}

void installNativeBridge(std::unique_ptr<NativeBridge> bridge) { installed() = std::move(bridge); }

std::unique_ptr<NativeBridge> makeDesktopNativeBridge() { return std::make_unique<DesktopNativeBridge>(); }

}  // namespace vt
