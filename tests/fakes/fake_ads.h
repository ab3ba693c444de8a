#pragma once
// A scripted advertising kit: it counts what the game asks for; the test raises the kit's events.
#include <string>
#include <vector>

#include "platform/ads.h"

namespace vt {

class FakeAdverts : public AdvertKit {
public:
    std::vector<std::string> calls;  // "initialize LDU", "rewarded", "interstitial", "appReturn on"

    void initialize(const std::string& option) override { calls.push_back("initialize " + option); }
    void showRewarded() override { calls.push_back("rewarded"); }
    void showInterstitial() override { calls.push_back("interstitial"); }
    void setAppReturnAdverts(bool enabled) override { calls.push_back(std::string("appReturn ") + (enabled ? "on" : "off")); }
    // A rewarded advert watched to the end.
    void complete() {
        rewardedCompleted.invoke();
        rewardedClosed.invoke();
    }
};

}  // namespace vt
