/*
 * Links the advert kit's events to the player's coins and to the advert buttons. The owning
 * NewAdsManager subscribes in start; when the kit reports a rewarded advert completed,
 * OnCoinRewardEarned raises the local balance and passes the increment to Fire. RewardAd asks the
 * manager for an advert and updates its own button without waiting for an outcome. The flags
 * owner_ and subscribed_ decide what a dying instance has to undo.
 */
#include "menu/new_ads_manager.h"

#include "account/fire.h"
#include "common/user.h"
#include "platform/ads.h"
#include "platform/log.h"
#include "platform/ui.h"

void NewAdsManager::awake() {
    if (NewAdsManager* live = instance_.get(); live && live != this) {
        // owner_ stays false on the copy, so its start and onDestroy leave the live instance's
        // listeners alone.
        vt::engine().destroy(&gameObject());
        return;
    }
    instance_ = this;
    owner_ = true;
    gameObject().dontDestroyOnLoad();
}

void NewAdsManager::start() {
    if (!owner_) return;
    // Scene loads are listened to for the banners, and there are none.
    vt::engine().sceneLoaded.remove(sceneListener_);
    sceneListener_ = vt::engine().sceneLoaded.add([](const std::string&) {});
    vt::AdvertKit& kit = vt::adverts();
    kit.initialize(DATA_PROCESSING_OPTION);
    const vt::Ref<NewAdsManager> self(this);
    listeners_[0] = kit.interstitialLoaded.add([] {});
    listeners_[1] = kit.interstitialFailedToLoad.add([](int, const std::string&) {});
    listeners_[2] = kit.rewardedLoaded.add([] {});
    listeners_[3] = kit.rewardedFailedToLoad.add([](int, const std::string&) {});
    listeners_[4] = kit.rewardedCompleted.add([self] {
        if (NewAdsManager* m = self.get()) m->OnCoinRewardEarned(COIN_REWARD);
    });
    listeners_[5] = kit.rewardedClosed.add([] {});
    // Slots 0 to 5 pair with the removals in onDestroy, so a new event needs a line in both
    // places.
    subscribed_ = true;
}

void NewAdsManager::onDestroy() {
    if (!owner_) return;
    vt::engine().sceneLoaded.remove(sceneListener_);
    if (subscribed_) {
        vt::AdvertKit& kit = vt::adverts();
        kit.interstitialLoaded.remove(listeners_[0]);
        kit.interstitialFailedToLoad.remove(listeners_[1]);
        kit.rewardedLoaded.remove(listeners_[2]);
        kit.rewardedFailedToLoad.remove(listeners_[3]);
        kit.rewardedCompleted.remove(listeners_[4]);
        kit.rewardedClosed.remove(listeners_[5]);
    }
    if (instance_.get() == this) instance_.reset();
}

void NewAdsManager::ShowRewarded() { vt::adverts().showRewarded(); }

void NewAdsManager::ShowInterstitial() { vt::adverts().showInterstitial(); }

void NewAdsManager::ChangeAppReturnState() {
    isAppReturnEnable = !isAppReturnEnable;
    vt::adverts().setAppReturnAdverts(isAppReturnEnable);
}

void NewAdsManager::OnCoinRewardEarned(int reward) {
    UserData& record = User::loggedIn();
    // The same amount is added in two places: 250 coins become 350 here, while Fire gets the
    // increment of 100 and not the new total.
    record.setCoins(record.Coins() + reward);
    // Only a signed-in player's profile takes the increment.
    Fire::IncrementCoins(reward);
    vt::log("player earned a rewarded ad coin reward worth " + std::to_string(reward));
}

void RewardAd::awake() { button = gameObject().getComponent<vt::Button>(); }

void RewardAd::update() {
    if (!windReward) return;
    // Worked out anew each frame, so the button opens again once the bonus is back at 0.
    const bool granted = NewAdsManager::WindSpeedBonus != 0;
    if (vt::Button* b = button.get()) b->interactable = !granted;
    if (vt::GameObject* g = rewardGranted.get()) g->setActive(granted);
}

void RewardAd::ShowAd() {
    if (!coinReward) return;
    if (NewAdsManager* manager = NewAdsManager::Instance()) manager->ShowRewarded();
    // The button locks at the press, with or without a manager; the coins themselves come later
    // through rewardedCompleted.
    if (vt::Button* b = button.get()) b->interactable = false;
    if (vt::GameObject* g = rewardGranted.get()) g->setActive(true);
}
