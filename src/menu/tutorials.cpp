/*
 * Drives both tutorials from a stored preference and the sum of the player's symbol levels. The
 * title tutorial picks its panel once in start() and then watches each update for a sign-in that
 * moves it from step 0 to step 1. The Solo tutorial collects two independent achievements in
 * either order; the second one stores the preference, pays the reward to a player without symbols
 * and shows the last panel. The preference written there is what the title tutorial reads at its
 * next start.
 */
#include "menu/tutorials.h"

#include "account/fire.h"
#include "common/user.h"
#include "match/main_manager.h"
#include "menu/main_menu_buttons.h"
#include "menu/shop.h"
#include "platform/auth.h"
#include "platform/log.h"
#include "platform/prefs.h"

namespace {

void setActive(const vt::Ref<vt::GameObject>& object, bool active) {
    if (vt::GameObject* o = object.get()) o->setActive(active);
}

bool hasCurrentUser() {
    vt::AuthService* service = Fire::auth ? Fire::auth : vt::auth();
    return service && service->currentUser().has_value();
}

int totalUpgradesLogged() {
    const int total = shop::totalUpgrades(User::loggedIn().symbols);
    vt::log("Total Upgrades are equal to " + std::to_string(total));
    return total;
}

}  // namespace

// ---- the title tutorial --------------------------------------------------------------------------------

void Tutorial::start() {
    // A panel that is already assigned wins; otherwise the menu's loading screen is used, so
    // update() can tell when loading covers the title.
    if (!loadingPanel)
        if (MainMenuButtons* menu = MainMenuButtons::instance()) loadingPanel = menu->loadingScreen;
    soloModeTutorial = vt::prefs().getInt(PREF_SOLO_TUTORIAL);
    vt::log("Stored tutorial value is " + std::to_string(soloModeTutorial));
    totalUpgrades = totalUpgradesLogged();
    if (soloModeTutorial >= 1) {
        if (totalUpgrades > 0) {
            // Clearing this flag stops update() from calling FirstLogIn and turning a step on
            // again.
            hasNotPlayed = false;
            SkipTutorial();
        }
        return;
    }
    if (soloModeTutorial < 0) return;
    // A player without any symbol level gets the symbol prompt in place of the numbered steps, so
    // step 1 is switched off and the sign-in watch ends.
    if (totalUpgrades == 0) {
        hasNotPlayed = false;
        setActive(symbolTutorial, true);
        if (steps.size() > 1) setActive(steps[1], false);
        return;
    }
    int step = 1;
    if (!hasCurrentUser()) {
        // Without a user the right-hand buttons are hidden until FirstLogIn shows them again, and
        // step 0 comes first. A signed-in player starts at step 1.
        setActive(rightButtonsUI, false);
        step = 0;
    }
    currentStep = step;
    DoStep(step);
}

void Tutorial::update() {
    const vt::GameObject* loading = loadingPanel.get();
    if (hasCurrentUser() && hasNotPlayed && !(loading && loading->activeInHierarchy())) FirstLogIn();
}

void Tutorial::DoStep(int step) {
    if (step >= 0 && step < static_cast<int>(steps.size())) setActive(steps[static_cast<size_t>(step)], true);
}

void Tutorial::SkipTutorial() { setActive(tutorial, false); }

void Tutorial::FirstLogIn() {
    // update() can call this on every pass while a user is signed in. Setting currentStep to 1 at
    // the end makes the later calls return here.
    if (currentStep != 0) return;
    setActive(rightButtonsUI, true);
    if (!steps.empty()) setActive(steps[0], false);
    if (steps.size() > 1) setActive(steps[1], true);
    currentStep = 1;
}

// ---- the Solo tutorial ---------------------------------------------------------------------------------

void TutorialSoloMode::start() {
    totalUpgrades = totalUpgradesLogged();
    // The key's presence counts here, not its value. The tutorial is then over, and its last panel
    // shows just for a player who still has no symbols.
    if (vt::prefs().hasKey(Tutorial::PREF_SOLO_TUTORIAL)) {
        soloModeTutorialDone = true;
        setActive(tutorialAllButLast, false);
        setActive(finalTutorialStepUI, totalUpgrades == 0);
        return;
    }
    vt::log("SOLO_MODE_TUTORIAL is not stored yet: the Solo tutorial runs");
    soloModeTutorialDone = false;
    if (totalUpgrades == 0) {
        vt::Camera* camera = vt::engine().mainCamera();
        mainManager = camera ? camera->gameObject().getComponent<MainManager>() : nullptr;
        coinsEarned = 0;
        coinsStepDone = windStepDone = false;
    }
}

void TutorialSoloMode::CheckCoinsEarned() {
    // The comparison is strict: 24 counted coins are not enough, 25 are. Later calls are harmless
    // because the step below is taken once.
    if (coinsEarned > COIN_STEP) CompleteCoinTutorialStep();
}

void TutorialSoloMode::CompleteCoinTutorialStep() {
    if (coinsStepDone || soloModeTutorialDone) return;
    setActive(coinTutorialStepUI, true);
    coinsStepDone = true;
    CheckBothDone();
}

void TutorialSoloMode::CompleteWindTutorialStep() {
    if (windStepDone || soloModeTutorialDone) return;
    setActive(windTutorialStepUI, true);
    windStepDone = true;
    CheckBothDone();
}

// Both steps call this, so whichever comes second finishes the tutorial, and the first call
// returns here.
void TutorialSoloMode::CheckBothDone() {
    if (!coinsStepDone || !windStepDone || soloModeTutorialDone) return;
    vt::prefs().setInt(Tutorial::PREF_SOLO_TUTORIAL, 1);
    // The preference is saved before the reward is paid, so a later start finds the key and does
    // not pay again.
    vt::prefs().save();
    vt::log("SOLO_MODE_TUTORIAL stored and saved");
    // Done first: the reward goes through addCoin, which counts coins into this tutorial again.
    soloModeTutorialDone = true;
    if (totalUpgrades == 0)
        if (MainManager* manager = mainManager.get()) {
            // The amount logged is the real change of the manager's count, measured around addCoin
            // and not assumed to equal REWARD.
            const int before = manager->coinsEarned;
            manager->addCoin(REWARD);
            vt::log("[Tutorial] Solo tutorial paid " + std::to_string(manager->coinsEarned - before) + " coins");
        }
    setActive(tutorialAllButLast, false);
    setActive(finalTutorialStepUI, true);
}
