// Scoring, coins, game over and the survivor outcome. The survivor watcher waits for the survivor queue.
#include <cmath>
#include <string>

#include "account/fire.h"
#include "common/audio_fx.h"
#include "common/globle_declaration.h"
#include "common/user.h"
#include "match/hud_widgets.h"
#include "match/main_manager.h"
#include "menu/main_menu_buttons.h"
#include "storm/robot_update.h"
#include "menu/menu_net.h"
#include "menu/tutorials.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/ui.h"
#include "storm/symact_update.h"

namespace {

const vt::Color COIN_YELLOW{1.0f, 0.92156863f, 0.015686275f, 1.0f};

// A missing object or one without a Text is skipped, so callers can pass references that a scene
// leaves unset.
void setText(const vt::Ref<vt::GameObject>& object, const std::string& text) {
    if (auto* label = object ? object->getComponent<vt::Text>() : nullptr) label->text = text;
}

// Looks the canvas up with inactive objects included, because the board may still be hidden when
// it is needed. An empty path returns the panel itself, which GameOver uses to switch it on.
vt::Transform* gameOverChild(const std::string& path) {
    vt::GameObject* canvas = vt::engine().findIncludingInactive("/MainCanvas");
    vt::Transform* panel = canvas ? canvas->transform().find("Panel_gameover") : nullptr;
    if (!panel) return nullptr;
    return path.empty() ? panel : panel->find(path);
}

void setBoardText(const std::string& path, const std::string& text) {
    vt::Transform* at = gameOverChild(path);
    if (auto* label = at ? at->gameObject().getComponent<vt::Text>() : nullptr) label->text = text;
}

// A bot is recognised only by its RobotUpdate component; any other storm counts as human.
bool isBot(const vt::GameObject& object) {
    return object.getComponent<RobotUpdate>() != nullptr;
}

}  // namespace

void MainManager::addScore(int val) {
    scoreNum += val;
    roundScore += val;
    setText(textScore, std::to_string(scoreNum));
    vt::prefs().setInt("vorl_prefs_score", scoreNum);
    User::loggedIn().totalScore = scoreNum;
    // Until the baseline is known, matchScoreValue holds this match's points alone and would be
    // reported as the whole value. The baseline callback sends the points held back here.
    if (_leaderboardBaselineFetched) MainMenuButtons::ReportScoreLeaderboard(matchScoreValue());
}

void MainManager::addKilled(int val) {
    killedNum += val;
    roundKilled += val;
    // A single-player kill still raises both counters in memory, but is neither saved nor reported
    // at this point. Without an active runner the kill is treated as an online one.
    if (ActiveRunner && ActiveRunner->isSinglePlayer()) return;
    vt::prefs().setInt(PREF_TOTAL_KILLED, killedNum);
    MainMenuButtons::ReportKillLeaderboard(killedNum);
}

void MainManager::addCoin(int val) {
    // Only credits are scaled, first by the multiplier and then by two: 10 coins with a multiplier
    // of 3 become 60. A charge such as -20 passes through unchanged and lowers coinsEarned as
    // well. Everything below uses the scaled value.
    if (val > 0 && coinMultiplier > 1) val *= coinMultiplier;
    if (val > 0) val *= 2;
    coinsEarned += val;
    setCoinNum(coinNum() + val);
    setText(textCoin, std::to_string(coinNum()));
    if (val > 0) {
        // Without a local storm the label has nowhere to rise from; the credit stands.
        // Named: GCC 12 at -O3 warns falsely (-Wrestrict) on "+" + a temporary string.
        const std::string amount = std::to_string(val);
        if (mineVorl) spawnLabel(mineVorl->transform().position(), "+" + amount + " Coins", COIN_YELLOW);
        if (vt::engine().activeSceneName() == "game_solo" && tutorialSoloMode)
            if (auto* tutorial = tutorialSoloMode->getComponent<TutorialSoloMode>()) {
                // The tutorial counts the amount after scaling, the same number the label shows.
                tutorial->coinsEarned += val;
                tutorial->CheckCoinsEarned();
            }
    }
    Fire::IncrementCoins(val);
}

void MainManager::spawnLabel(const vt::Vector3& worldPosition, const std::string& text, const vt::Color& color) {
    vt::GameObject* label = vt::engine().instantiate(preLabelScore, worldPosition, vt::math::IDENTITY);
    if (!label) return;
    if (auto* t = label->getComponentInChildren<vt::Text>(true)) t->text = text;
    if (auto* update = label->getComponent<LabelScoreUpdate>()) update->setTextColor(color);
}

// Gives the whole amount to the first bar that is not full and stops there, so the bars fill one
// after another. When they are all full, or no symbol is chosen, the call does nothing.
void MainManager::heapPower(float num) {
    if (mainSymbolIndex <= 0 || !panelSym) return;
    for (auto* bar : panelSym->getComponentsInChildren<SymactUpdate>(false)) {
        if (bar->isFull) continue;
        bar->addVal(num);
        return;
    }
}

void MainManager::GameOver() {
    vt::Transform* panel = gameOverChild("");
    if (!panel) {
        vt::logError("[MainManager] no game-over board in this scene");
        return;
    }
    panel->gameObject().setActive(true);
    // The speed is cut, not rounded: 87.9 shows as "87 mph".
    setBoardText("Panel_board/Text_valwinds", std::to_string(static_cast<long long>(std::trunc(roundWinds))) + " mph");
    setBoardText("Panel_board/Text_valkilled", std::to_string(roundKilled));
    setBoardText("Panel_board/Text_valscore", std::to_string(roundScore));
    // Saves coinsEarned, so prize coins must be credited before GameOver is called, as
    // TriggerSurvivorWin does.
    OnGameClosed();
    TryReportLeaderboardsSafe("GameOver");
    if (MenuNet::VorlMode == static_cast<int>(VorlMode::Survivor))
        if (vt::Transform* button = gameOverChild("Button_continue")) button->gameObject().setActive(false);
}

int MainManager::aliveHumanCount() const {
    int alive = 0;
    for (const auto& entry : vorlList) {
        const vt::GameObject* object = entry.get();
        const VorlUpdate* storm = VorlUpdate::stormOf(object);
        // isBot dereferences object, so the storm test has to come first.
        if (!storm || isBot(*object)) continue;
        // Another player's storm is over once its owner says so, before its despawn reaches us.
        const bool over = storm->isGameOver || (storm->isSpawned() && !storm->IsAlive.get());
        if (!over) ++alive;
    }
    return alive;
}

void MainManager::OnSurvivorEliminated() {
    if (isGameOver || MenuNet::VorlMode != static_cast<int>(VorlMode::Survivor)) return;
    const int alive = aliveHumanCount();
    // The place is one behind everyone still alive: with two others left it is 3. This relies on
    // the local storm already being marked as over; if it were still counted, the result would be
    // 4.
    const int placement = alive + 1;
    vt::log("[Survivor] Player eliminated. Placement: " + std::to_string(placement) + " (aliveCount: " +
            std::to_string(alive) + ")");
    TriggerSurvivorWin(placement);
}

void MainManager::TriggerSurvivorWin(int place) {
    // Set first, because this flag ends the survivor watcher's loop and the periodic reports and
    // makes OnSurvivorEliminated return, so the outcome is not decided twice.
    isGameOver = true;
    if (coinTextObj) coinTextObj->setActive(true);
    if (coinIconObj) coinIconObj->setActive(true);
    struct Outcome {
        const char* title;
        vt::Color color;
        const char* prizeLabel;  // nullptr keeps the scene's text
        int prize;
    };
    static const Outcome OUTCOMES[] = {
        {"🏆 WINNER! 🏆", COIN_YELLOW, "+100", 100},
        {"2nd Place!", {0.75f, 0.75f, 0.75f, 1.0f}, "+50", 50},
        {"3rd Place!", {0.8f, 0.5f, 0.2f, 1.0f}, "+20", 20},
        {"Eliminated", {1.0f, 1.0f, 1.0f, 1.0f}, nullptr, 0},
    };
    // Places 1 to 3 map to entries 0 to 2; any other value, such as 0 or 7, takes the last entry,
    // "Eliminated", which has no prize.
    const Outcome& outcome = OUTCOMES[place >= 1 && place <= 3 ? place - 1 : 3];
    if (auto* title = gameOverText.get()) {
        title->text = outcome.title;
        title->color = outcome.color;
    }
    if (outcome.prizeLabel) setText(coinTextObj, outcome.prizeLabel);
    // Comes before GameOver, which stores the match's coins. Without a prize there is neither a
    // credit nor a sound.
    if (outcome.prize > 0) {
        addCoin(outcome.prize);
        if (!AudioFX::soundMuted) {
            AudioFX::gotCoinB();
            if (place == 1) AudioFX::playerWin();
        }
    }
    // Counts finished Survivor matches whatever the place, not just wins.
    vt::prefs().setInt("vorl_prefs_survivor", vt::prefs().getInt("vorl_prefs_survivor", 0) + 1);
    GameOver();
    needReConnect = true;
}
