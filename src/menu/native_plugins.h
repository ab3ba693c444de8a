#pragma once
// Static wrappers around the phone builds' own native classes: the Android plug-in class (adverts,
// leaderboard, pause), the advert crash guard, the iOS native library and two platform facts. Nothing
// in the game calls them; adverts, boards and sharing go through their platform kits. A failed native
// call comes back to the caller in the reply.
#include <memory>
#include <string>

#include "platform/engine.h"
#include "platform/native_bridge.h"

class AndroidPluginFunc {
public:
    static constexpr const char* CLASS_NAME = "com.brelonapp.Vortane.PluginFunc";

    // Each opens the class, calls one static method and releases the class again.
    static vt::NativeReply initAds(const std::string& bannerID, const std::string& instID, bool isTest);
    static vt::NativeReply loadAdBanner();
    // The reply's value is the boolean the method returned.
    static vt::NativeReply didReceiveAdBanner();
    static vt::NativeReply showAdBanner(bool b);
    static vt::NativeReply loadAdInterstitial();
    static vt::NativeReply showAdInterstitial();
    static vt::NativeReply showLeaderboard(const std::string& category);
    static vt::NativeReply reportScore(int score, const std::string& category);
    static vt::NativeReply gamePause(bool b);

    // Boxes a value the way the native side takes it.
    static vt::NativeArgument getJavaObject(const vt::NativeValue& value);
};

// Remembers on this device that adverts crashed it, so that they stay off from then on.
class AdCrashGuardBridge {
public:
    static constexpr const char* CLASS_NAME = "com.brelonapp.Vortane.AdCrashGuard";
    static constexpr const char* PREF_KEY = "vorl_ad_crash_suppressed";

    static void InstallGuard();
    static bool ShouldSuppressAds();
    static void ClearSuppression();

private:
    static inline std::shared_ptr<vt::NativeClass> guard_;  // none until installed
};

// The iOS native library; its calls have empty bodies in this build.
class NativeLib {
public:
    static constexpr const char* interface_lib = "__Internal";

    static void _initBLUtils() {}
    static void _initAds() {}
    static void _loadAdBanner() {}
    static bool _didReceiveAdBanner() { return false; }
    static void _showAdBanner(bool) {}
    static void _loadAdInterstitial() {}
    static void _showAdInterstitial() {}
    static void _shareGame() {}
    static void _rateGame() {}
    static void _resetBadgeNumber() {}
    static void _rankButtonClick(const std::string&) {}
    static void _reportHighScore(int, const std::string&) {}
    static void OpenURLInExternalWindow(const std::string&) {}
    static void ShowLinks(bool) {}
};

class ThisPlatform {
public:
    static bool IsIphoneX() { return false; }
};

// The phone's tracking-permission prompt; nothing to ask in this build.
class IOSAATController : public vt::Component {
protected:
    void awake() override {}
};
