/*
 * Carries calls from the game to static methods of native Android classes and brings failures back
 * as replies. An AndroidPluginFunc wrapper goes through callPlugin, which opens the class, boxes
 * the values by type and makes the call. AdCrashGuardBridge instead keeps its class open in guard_
 * and combines it with a stored preference to decide whether adverts stay off. InstallGuard has to
 * run before ShouldSuppressAds, or just the preference is consulted.
 */
#include "menu/native_plugins.h"

#include <initializer_list>
#include <vector>

#include "platform/log.h"
#include "platform/prefs.h"

namespace {

// How each kind of value is boxed for the native side.
struct Boxer {
    vt::NativeArgument operator()(char16_t c) const { return {"java.lang.Character", c}; }
    vt::NativeArgument operator()(bool b) const { return {"java.lang.Boolean", b}; }
    vt::NativeArgument operator()(int32_t i) const { return {"java.lang.Integer", i}; }
    vt::NativeArgument operator()(int64_t l) const { return {"java.lang.Long", l}; }
    vt::NativeArgument operator()(float f) const { return {"java.lang.Float", f}; }
    // A double is narrowed and boxed as Float, the same as a float, so digits beyond float
    // precision are lost.
    vt::NativeArgument operator()(double d) const { return {"java.lang.Float", static_cast<float>(d)}; }
    // None, a string and a native object travel as they are.
    vt::NativeArgument operator()(const auto& other) const { return {"", other}; }
};

vt::NativeReply callStatic(vt::NativeClass& native, const std::string& method, std::initializer_list<vt::NativeValue> values) {
    std::vector<vt::NativeArgument> arguments;
    for (const auto& v : values) arguments.push_back(AndroidPluginFunc::getJavaObject(v));
    return native.callStatic(method, arguments);
}

vt::NativeReply callPlugin(const std::string& method, std::initializer_list<vt::NativeValue> values = {}) {
    std::string error;
    const std::shared_ptr<vt::NativeClass> plugin = vt::nativeBridge().open(AndroidPluginFunc::CLASS_NAME, &error);
    // The class could not be opened: no method runs, and the reply holds an empty value and the
    // reason.
    if (!plugin) return vt::NativeReply{{}, error};
    return callStatic(*plugin, method, values);
}

// A method that has to answer a boolean and answered something else has failed.
vt::NativeReply booleanReply(vt::NativeReply reply, const std::string& method) {
    // An earlier error is kept as it is. After this an ok reply is sure to hold a bool, which
    // std::get<bool> in ShouldSuppressAds relies on.
    if (reply.ok() && !std::holds_alternative<bool>(reply.value)) reply.error = method + " answered no boolean";
    return reply;
}

}  // namespace

vt::NativeReply AndroidPluginFunc::initAds(const std::string& bannerID, const std::string& instID, bool isTest) {
    return callPlugin("initAds", {bannerID, instID, isTest});
}
vt::NativeReply AndroidPluginFunc::loadAdBanner() { return callPlugin("loadAdBanner"); }
vt::NativeReply AndroidPluginFunc::didReceiveAdBanner() {
    return booleanReply(callPlugin("didReceiveAdBanner"), "didReceiveAdBanner");
}
vt::NativeReply AndroidPluginFunc::showAdBanner(bool b) { return callPlugin("showAdBanner", {b}); }
vt::NativeReply AndroidPluginFunc::loadAdInterstitial() { return callPlugin("loadAdInterstitial"); }
vt::NativeReply AndroidPluginFunc::showAdInterstitial() { return callPlugin("showAdInterstitial"); }
vt::NativeReply AndroidPluginFunc::showLeaderboard(const std::string& category) { return callPlugin("showLeaderboard", {category}); }
vt::NativeReply AndroidPluginFunc::reportScore(int score, const std::string& category) {
    return callPlugin("reportScore", {int32_t{score}, category});
}
vt::NativeReply AndroidPluginFunc::gamePause(bool b) { return callPlugin("gamePause", {b}); }

vt::NativeArgument AndroidPluginFunc::getJavaObject(const vt::NativeValue& value) { return std::visit(Boxer{}, value); }

void AdCrashGuardBridge::InstallGuard() {
    std::string error;
    guard_ = vt::nativeBridge().open(CLASS_NAME, &error);
    if (guard_) {
        const vt::NativeReply installed = guard_->callStatic("install", {});
        if (installed.ok()) {
            vt::log("[AdCrashGuard] Installed native crash interceptor.");
            return;
        }
        error = installed.error;
    }
    vt::logWarning("[AdCrashGuard] Failed to install: " + error);
    // A class that opened but did not install is dropped, so ShouldSuppressAds does not question
    // it.
    guard_.reset();
}

bool AdCrashGuardBridge::ShouldSuppressAds() {
    // The stored verdict comes first: once it is 1, no native call is needed, even with no guard
    // installed.
    if (vt::prefs().getInt(PREF_KEY) == 1) return true;
    if (!guard_) return false;
    const vt::NativeReply detected = booleanReply(guard_->callStatic("wasAdCrashDetected", {}), "wasAdCrashDetected");
    if (!detected.ok()) {
        vt::logWarning("[AdCrashGuard] Check failed: " + detected.error);
        // Not being able to ask counts as no crash, so adverts stay on.
        return false;
    }
    if (!std::get<bool>(detected.value)) return false;
    // Saved at once, so later runs get their answer from the preference without asking the guard.
    vt::prefs().setInt(PREF_KEY, 1);
    vt::prefs().save();
    vt::logWarning("[AdCrashGuard] HW bitmap crash detected \u2014 ads permanently suppressed for this device.");
    return true;
}

void AdCrashGuardBridge::ClearSuppression() {
    // With the key gone, the next ShouldSuppressAds goes back to asking the guard, if one is
    // installed.
    vt::prefs().deleteKey(PREF_KEY);
    vt::prefs().save();
    // A failed reset leaves only the native side's own note; the preference is what counts here.
    if (guard_) guard_->callStatic("reset", {});
}
