#pragma once
// The two guided introductions: the title menu's (sign in, then buy a first symbol) and the Solo match's
// (earn more than 24 coins and reach 200 mph, then a reward for a player without symbols).
#include <vector>

#include "platform/engine.h"

class MainManager;

class Tutorial : public vt::Component {
public:
    static constexpr const char* PREF_SOLO_TUTORIAL = "SOLO_MODE_TUTORIAL";

    vt::Ref<vt::GameObject> tutorial;
    std::vector<vt::Ref<vt::GameObject>> steps;  // 0 asks to sign in, 1 follows it
    int currentStep = 0;
    bool hasNotPlayed = true;
    int totalUpgrades = 0;
    int soloModeTutorial = 0;
    vt::Ref<vt::GameObject> rightButtonsUI;
    vt::Ref<vt::GameObject> loadingPanel;
    vt::Ref<vt::GameObject> symbolTutorial;
    vt::Ref<vt::GameObject> finalTutorial;

    void DoStep(int step);
    void SkipTutorial();
    void FirstLogIn();

protected:
    void start() override;
    void update() override;
};

class TutorialSoloMode : public vt::Component {
public:
    static constexpr int COIN_STEP = 24;  // more than this many counted coins
    static constexpr float WIND_STEP = 200.0f;
    static constexpr int REWARD = 500;

    vt::Ref<MainManager> mainManager;
    int coinsEarned = 0;
    vt::Ref<vt::GameObject> tutorialAllButLast;
    vt::Ref<vt::GameObject> coinTutorialStepUI, windTutorialStepUI, finalTutorialStepUI;
    bool soloModeTutorialDone = false;
    bool coinsStepDone = false, windStepDone = false;
    int totalUpgrades = 0;

    void CheckCoinsEarned();
    void CompleteCoinTutorialStep();
    void CompleteWindTutorialStep();
    void CheckBothDone();

protected:
    void start() override;
};
