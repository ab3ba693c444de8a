#pragma once
// The game's one connection to the advertising kit: a rewarded advert watched to the end pays 100 coins.
// One instance survives scene loads; a second copy destroys itself.
#include "platform/engine.h"

namespace vt {
class Button;
}

class NewAdsManager : public vt::Component {
public:
    static NewAdsManager* Instance() { return instance_.get(); }
    // A speed bonus for the next storm; read and cleared by the storm at its start. Nothing sets it.
    static inline int WindSpeedBonus = 0;
    static constexpr int COIN_REWARD = 100;
    static constexpr const char* DATA_PROCESSING_OPTION = "LDU";

    bool isAppReturnEnable = false;

    void ShowRewarded();
    void ShowInterstitial();
    void ChangeAppReturnState();
    void OnCoinRewardEarned(int reward);

protected:
    void awake() override;
    void start() override;
    void onDestroy() override;

private:
    static inline vt::Ref<NewAdsManager> instance_;
    bool owner_ = false;
    bool subscribed_ = false;
    uint64_t sceneListener_ = 0;
    uint64_t listeners_[6] = {};
};

// An advert button: a coin button asks for a rewarded advert once; a wind button shows whether a wind
// bonus is waiting.
class RewardAd : public vt::Component {
public:
    bool coinReward = false;
    bool windReward = false;
    vt::Ref<vt::Button> button;
    vt::Ref<vt::GameObject> rewardGranted;

    void ShowAd();

protected:
    void awake() override;
    void update() override;
};

// A panel's banner hooks; there are no banner adverts, so both do nothing.
class BannerToggleAfterDeath : public vt::Component {
public:
    void StartBanners() {}
};
