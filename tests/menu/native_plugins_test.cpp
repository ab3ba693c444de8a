// The phone builds' native plug-in calls: the boxing of their arguments, one open and release per call,
// failures that reach the caller, and the advert crash guard with its preference.
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "common/log_capture.h"
#include "fakes/fake_native_bridge.h"
#include "menu/native_plugins.h"
#include "platform/prefs.h"

namespace {

// The in-memory store, counting the saves that write it out.
class CountingPrefs : public vt::Preferences {
public:
    int saves = 0;
    bool hasKey(const std::string& k) const override { return store_->hasKey(k); }
    int getInt(const std::string& k, int f) const override { return store_->getInt(k, f); }
    float getFloat(const std::string& k, float f) const override { return store_->getFloat(k, f); }
    std::string getString(const std::string& k, const std::string& f) const override { return store_->getString(k, f); }
    void setInt(const std::string& k, int v) override { store_->setInt(k, v); }
    void setFloat(const std::string& k, float v) override { store_->setFloat(k, v); }
    void setString(const std::string& k, const std::string& v) override { store_->setString(k, v); }
    void deleteKey(const std::string& k) override { store_->deleteKey(k); }
    void deleteAll() override { store_->deleteAll(); }
    // Not forwarded: the setters reach store_ at once, so reads see a value before it is saved.
    // The counter is therefore the only sign that a caller asked for the save.
    void save() override { ++saves; }

private:
    std::unique_ptr<vt::Preferences> store_ = vt::makeMemoryPreferences();
};

// Each test gets a new counting store and a fake bridge, to which it adds the native classes it
// needs. Both are handed over to the platform and borrowed through prefs_ and bridge_. A test that
// installs another bridge must not use bridge_ afterwards.
class NativePluginsTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto store = std::make_unique<CountingPrefs>();
        prefs_ = store.get();
        vt::installPreferences(std::move(store));
        auto bridge = std::make_unique<vt::FakeNativeBridge>();
        bridge_ = bridge.get();
        vt::installNativeBridge(std::move(bridge));
    }
    void TearDown() override {
        // The desktop has no guard class, so installing it there forgets the one a test installed.
        vt::installNativeBridge(nullptr);
        AdCrashGuardBridge::InstallGuard();
        // Replaced last, so the counting store is still installed while the guard call above runs.
        vt::installPreferences(nullptr);
    }
    static vt::NativeReply answer(vt::NativeValue value) { return vt::NativeReply{std::move(value), ""}; }
    // The value stays default-constructed; the tests expect the error text to come back, or be
    // logged, word for word.
    static vt::NativeReply failure(const std::string& error) { return vt::NativeReply{{}, error}; }
    // Reads the preference directly, because ShouldSuppressAds() may ask the native side and write
    // the preference itself.
    bool suppressed() const { return vt::prefs().getInt(AdCrashGuardBridge::PREF_KEY) == 1; }

    LogCapture log_;
    CountingPrefs* prefs_ = nullptr;
    vt::FakeNativeBridge* bridge_ = nullptr;
};

TEST_F(NativePluginsTest, GetJavaObjectBoxesEachKindAsTheNativeSideTakesIt) {
    // Only the primitives name a java.lang wrapper. The 64-bit case uses 2^40, which does not fit
    // in 32 bits, so a value narrowed to an Integer would show up. 1.5 and 2.25 are exact in a
    // float, so comparing them with equality is sound.
    const struct {
        vt::NativeValue value;
        vt::NativeArgument boxed;
    } cases[] = {
        {std::monostate{}, {"", std::monostate{}}},
        {std::string("2026_score"), {"", std::string("2026_score")}},
        {std::string(), {"", std::string()}},
        {char16_t{u'\u00e9'}, {"java.lang.Character", char16_t{u'\u00e9'}}},
        {true, {"java.lang.Boolean", true}},
        {false, {"java.lang.Boolean", false}},
        {int32_t{-7}, {"java.lang.Integer", int32_t{-7}}},
        {int64_t{1} << 40, {"java.lang.Long", int64_t{1} << 40}},
        {1.5f, {"java.lang.Float", 1.5f}},
        {2.25, {"java.lang.Float", 2.25f}},  // a double travels as a Float too
        {vt::NativeObject{42}, {"", vt::NativeObject{42}}},
    };
    for (const auto& c : cases) {
        // Traces the variant's alternative rather than the row, so true and false report the same
        // number.
        SCOPED_TRACE(c.value.index());
        EXPECT_EQ(AndroidPluginFunc::getJavaObject(c.value), c.boxed);
    }
}

TEST_F(NativePluginsTest, EachPluginCallOpensTheClassCallsOneMethodAndReleasesIt) {
    vt::FakeNativeClass& plugin = bridge_->add(AndroidPluginFunc::CLASS_NAME);
    // The one call here that has to be given a reply: its wrapper insists on a boolean, while the
    // others accept what the fake answers by default.
    plugin.replies["didReceiveAdBanner"] = answer(true);
    const vt::NativeArgument yes{"java.lang.Boolean", true}, no{"java.lang.Boolean", false};
    // Each row pairs a wrapper with the native method and the boxed arguments it must produce, in
    // order. For reportScore the number comes first, as an Integer, and the board's name second.
    const struct {
        std::function<vt::NativeReply()> call;
        std::string method;
        std::vector<vt::NativeArgument> arguments;
    } cases[] = {
        {[] { return AndroidPluginFunc::initAds("banner-1", "inst-2", true); }, "initAds",
         {{"", std::string("banner-1")}, {"", std::string("inst-2")}, yes}},
        {[] { return AndroidPluginFunc::loadAdBanner(); }, "loadAdBanner", {}},
        {[] { return AndroidPluginFunc::didReceiveAdBanner(); }, "didReceiveAdBanner", {}},
        {[] { return AndroidPluginFunc::showAdBanner(false); }, "showAdBanner", {no}},
        {[] { return AndroidPluginFunc::loadAdInterstitial(); }, "loadAdInterstitial", {}},
        {[] { return AndroidPluginFunc::showAdInterstitial(); }, "showAdInterstitial", {}},
        {[] { return AndroidPluginFunc::showLeaderboard("2026_kills"); }, "showLeaderboard", {{"", std::string("2026_kills")}}},
        {[] { return AndroidPluginFunc::reportScore(5300, "2026_score"); }, "reportScore",
         {{"java.lang.Integer", int32_t{5300}}, {"", std::string("2026_score")}}},
        {[] { return AndroidPluginFunc::gamePause(true); }, "gamePause", {yes}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        // Read before the call, so the check is on the difference: one open for each wrapper,
        // whatever earlier rows did.
        const int opens = bridge_->opens;
        const vt::NativeReply reply = c.call();
        EXPECT_TRUE(reply.ok()) << reply.error;
        EXPECT_EQ(bridge_->opens, opens + 1);
        // Stops the test here, since back() on an empty list is undefined.
        ASSERT_FALSE(plugin.calls.empty());
        EXPECT_EQ(plugin.calls.back().method, c.method);
        EXPECT_EQ(plugin.calls.back().arguments, c.arguments);
        // The fake's own map holds one reference. A wrapper that kept its handle after returning
        // would make this 2.
        EXPECT_EQ(bridge_->classes[AndroidPluginFunc::CLASS_NAME].use_count(), 1) << "the class was not released";
    }
    // back() above sees just the last call, so a wrapper that made two would pass there. Nine rows
    // must leave nine recorded calls.
    EXPECT_EQ(plugin.calls.size(), std::size(cases));
    // Comes after the size check because it adds a call of its own. It shows that the boolean
    // passes through, not merely that the call succeeds.
    EXPECT_EQ(AndroidPluginFunc::didReceiveAdBanner().value, vt::NativeValue(true));
}

TEST_F(NativePluginsTest, PluginFailuresReachTheCaller) {
    // The desktop has no native classes: the call fails and says why.
    vt::installNativeBridge(vt::makeDesktopNativeBridge());
    const vt::NativeReply desktop = AndroidPluginFunc::gamePause(true);
    EXPECT_FALSE(desktop.ok());
    EXPECT_EQ(desktop.error,
              "no native class com.brelonapp.Vortane.PluginFunc on this desktop: native classes exist only in the phone builds");
    EXPECT_FALSE(AndroidPluginFunc::didReceiveAdBanner().ok());

    auto bridge = std::make_unique<vt::FakeNativeBridge>();
    // The reference stays good after the move below, which hands over the pointer and leaves the
    // bridge object where it is.
    vt::FakeNativeClass& plugin = bridge->add(AndroidPluginFunc::CLASS_NAME);
    vt::installNativeBridge(std::move(bridge));
    plugin.replies["showAdInterstitial"] = failure("no interstitial loaded");
    // An Integer 1 is not taken for true: the wrapper turns a reply of the wrong type into an
    // error.
    plugin.replies["didReceiveAdBanner"] = answer(int32_t{1});
    EXPECT_EQ(AndroidPluginFunc::showAdInterstitial().error, "no interstitial loaded");
    EXPECT_EQ(AndroidPluginFunc::didReceiveAdBanner().error, "didReceiveAdBanner answered no boolean");
}

TEST_F(NativePluginsTest, OnTheDesktopTheGuardWarnsAndOnlyThePreferenceSuppressesAdverts) {
    vt::installNativeBridge(vt::makeDesktopNativeBridge());
    // A failed install is logged and goes no further, so the menu can make this call on any
    // platform.
    AdCrashGuardBridge::InstallGuard();
    EXPECT_TRUE(log_.contains("[AdCrashGuard] Failed to install: no native class com.brelonapp.Vortane.AdCrashGuard on this desktop"));
    EXPECT_FALSE(AdCrashGuardBridge::ShouldSuppressAds());
    vt::prefs().setInt(AdCrashGuardBridge::PREF_KEY, 1);
    // No guard is installed here, so the stored 1 is enough by itself.
    EXPECT_TRUE(AdCrashGuardBridge::ShouldSuppressAds());
    AdCrashGuardBridge::ClearSuppression();
    EXPECT_FALSE(vt::prefs().hasKey(AdCrashGuardBridge::PREF_KEY));
    // The setInt above was not followed by a save, so this one belongs to ClearSuppression(),
    // which removes the key rather than storing 0.
    EXPECT_EQ(prefs_->saves, 1);
    EXPECT_FALSE(AdCrashGuardBridge::ShouldSuppressAds());
}

TEST_F(NativePluginsTest, ACrashTheNativeSideSawSuppressesAdvertsUntilCleared) {
    vt::FakeNativeClass& guard = bridge_->add(AdCrashGuardBridge::CLASS_NAME);
    guard.replies["wasAdCrashDetected"] = answer(false);
    AdCrashGuardBridge::InstallGuard();
    EXPECT_TRUE(log_.contains("[AdCrashGuard] Installed native crash interceptor."));
    EXPECT_FALSE(AdCrashGuardBridge::ShouldSuppressAds());
    // A negative answer stores nothing, which is why the next check asks the native side again and
    // can see the crash.
    EXPECT_FALSE(vt::prefs().hasKey(AdCrashGuardBridge::PREF_KEY));

    guard.replies["wasAdCrashDetected"] = answer(true);
    EXPECT_TRUE(AdCrashGuardBridge::ShouldSuppressAds());
    EXPECT_TRUE(suppressed());
    EXPECT_EQ(prefs_->saves, 1) << "the preference is saved at once";
    EXPECT_TRUE(log_.contains("[AdCrashGuard] HW bitmap crash detected \u2014 ads permanently suppressed for this device."));
    // From now on the preference answers; the native side is not asked again.
    guard.replies["wasAdCrashDetected"] = answer(false);
    // Counted before the check so that an extra native call would show, even though its answer is
    // now false.
    const size_t asked = guard.calls.size();
    EXPECT_TRUE(AdCrashGuardBridge::ShouldSuppressAds());
    EXPECT_EQ(guard.calls.size(), asked);

    AdCrashGuardBridge::ClearSuppression();
    EXPECT_FALSE(vt::prefs().hasKey(AdCrashGuardBridge::PREF_KEY));
    // One save for storing the suppression and one for clearing it.
    EXPECT_EQ(prefs_->saves, 2);
    EXPECT_EQ(guard.calls.back().method, "reset");
    // With the key gone the native side is asked again, and it has answered false since the reply
    // was changed above.
    EXPECT_FALSE(AdCrashGuardBridge::ShouldSuppressAds());
    std::vector<std::string> methods;
    for (const auto& call : guard.calls) methods.push_back(call.method);
    // Three checks for four ShouldSuppressAds() calls: the one made while the preference was set
    // is missing from the list.
    EXPECT_EQ(methods, (std::vector<std::string>{"install", "wasAdCrashDetected", "wasAdCrashDetected", "reset", "wasAdCrashDetected"}));
}

TEST_F(NativePluginsTest, AFailedInstallOrCheckLeavesAdvertsOn) {
    vt::FakeNativeClass& guard = bridge_->add(AdCrashGuardBridge::CLASS_NAME);
    guard.replies["install"] = failure("interceptor refused");
    // Set to true on purpose: if the guard were still asked after its failed install, adverts
    // would be suppressed and the next check would fail.
    guard.replies["wasAdCrashDetected"] = answer(true);
    AdCrashGuardBridge::InstallGuard();
    EXPECT_TRUE(log_.contains("[AdCrashGuard] Failed to install: interceptor refused"));
    EXPECT_FALSE(AdCrashGuardBridge::ShouldSuppressAds()) << "a guard that failed to install is forgotten";
    EXPECT_EQ(guard.calls.size(), 1u);

    // Without the scripted failure the install succeeds, so the checks in the loop do reach the
    // guard.
    guard.replies.erase("install");
    AdCrashGuardBridge::InstallGuard();
    // Two ways for a check to go wrong: the call itself fails, or it succeeds with a string where
    // a boolean is due. Neither may store the preference, since that would turn adverts off for
    // good.
    for (const vt::NativeReply& bad : {failure("bridge gone"), answer(std::string("yes"))}) {
        guard.replies["wasAdCrashDetected"] = bad;
        EXPECT_FALSE(AdCrashGuardBridge::ShouldSuppressAds());
        EXPECT_FALSE(vt::prefs().hasKey(AdCrashGuardBridge::PREF_KEY));
    }
    EXPECT_TRUE(log_.contains("[AdCrashGuard] Check failed: bridge gone"));
    EXPECT_TRUE(log_.contains("[AdCrashGuard] Check failed: wasAdCrashDetected answered no boolean"));

    // A reset that fails on the native side still clears the preference.
    vt::prefs().setInt(AdCrashGuardBridge::PREF_KEY, 1);
    // The preference must go even so, or a native error would leave the player's suppression in
    // place.
    guard.replies["reset"] = failure("no reset");
    AdCrashGuardBridge::ClearSuppression();
    EXPECT_FALSE(vt::prefs().hasKey(AdCrashGuardBridge::PREF_KEY));
}

}  // namespace
