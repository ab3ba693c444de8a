#pragma once
// The advertising kit: rewarded and interstitial adverts and their events. Phones mediate real advert
// networks; the desktop stand-in shows a test advert panel that plays for a few seconds and pays out,
// or pays nothing when the player closes it first.
#include <memory>
#include <string>

#include "platform/event.h"

namespace vt {

class AdvertKit {
public:
    virtual ~AdvertKit() = default;
    // Builds the mediation manager; the one extra is an advert network's data-processing option.
    virtual void initialize(const std::string& dataProcessingOption) = 0;
    virtual void showRewarded() = 0;
    virtual void showInterstitial() = 0;
    virtual void setAppReturnAdverts(bool enabled) = 0;

    // Raised on the main thread.
    Event<> interstitialLoaded;
    Event<int, const std::string&> interstitialFailedToLoad;  // error code, message
    Event<> rewardedLoaded;
    Event<int, const std::string&> rewardedFailedToLoad;
    Event<> rewardedCompleted;  // watched to the end: the reward is due
    Event<> rewardedClosed;
};

// The process's kit; the desktop stand-in until another is installed.
AdvertKit& adverts();
void installAdverts(std::unique_ptr<AdvertKit> kit);
// The test advert: a panel over everything that counts down `seconds` of real time and can be closed.
std::unique_ptr<AdvertKit> makeDesktopAdverts(float seconds = 5.0f);

}  // namespace vt
