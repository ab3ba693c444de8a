/*
 * Sets up one match, ranks its storms and returns to the title when the connection is lost. Waking
 * measures the map, takes the wind, loads the player's totals and applies the configured limits
 * before the surroundings are initialised, so that order matters. Start then subscribes to the
 * session and launches the routines, and onDestroy takes those subscriptions back. ActiveRunner is
 * shared with the rest of the program and is emptied before the runner is shut down.
 */
#include "match/main_manager.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "common/bl_utils.h"
#include "common/globle_declaration.h"
#include "common/localization_manager.h"
#include "common/scene_ids.h"
#include "common/user.h"
#include "menu/main_menu_buttons.h"
#include "menu/menu_net.h"
#include "platform/app.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/random.h"
#include "platform/ui.h"
#include "session/session_networking.h"
#include "storm/extra_attack_button.h"
#include "storm/fps_display.h"
#include "storm/symact_update.h"
#include "storm/vorl_update.h"

using namespace std::chrono_literals;

// Both bounds fall on midnight UTC at the start of the given day.
const std::chrono::sys_seconds MainManager::SeasonStart{std::chrono::sys_days{2026y / 5 / 1}};
const std::chrono::sys_seconds MainManager::SeasonEnd{std::chrono::sys_days{2026y / 12 / 1}};

namespace {

// Null stands for a missing canvas as well as a missing child, so callers need only one check.
vt::Transform* mainCanvasChild(const std::string& path) {
    vt::GameObject* canvas = vt::engine().find("/MainCanvas");
    return canvas ? canvas->transform().find(path) : nullptr;
}

void setText(vt::GameObject* object, const std::string& text) {
    if (!object) return;
    if (auto* label = object->getComponent<vt::Text>()) label->text = text;
}

// A whole number, blanks around it allowed; anything else counts as 0.
int wholeNumberOr0(const std::string& raw) {
    // from_chars does not skip blanks, so they are trimmed by hand. Only spaces and tabs count; a
    // trailing line break makes the result 0.
    const auto first = raw.find_first_not_of(" \t");
    if (first == std::string::npos) return 0;
    const auto last = raw.find_last_not_of(" \t");
    int value = 0;
    const char* begin = raw.data() + first;
    const char* end = raw.data() + last + 1;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    // The parse must also have reached the end, or "12ab" would pass as 12. A number too large for
    // an int sets the error code and gives 0 as well.
    return (ec == std::errc{} && ptr == end) ? value : 0;
}

// The speed of a listed storm, or nothing when the entry is gone or carries no storm.
std::optional<float> stormSpeed(const vt::Ref<vt::GameObject>& entry) {
    vt::GameObject* object = entry.get();
    if (!object) return std::nullopt;
    const auto* storm = object->getComponent<VorlUpdate>();
    // Not-a-number compares false with everything, which would break the consistent order
    // std::sort needs, so it counts as having no speed.
    if (!storm || std::isnan(storm->windSpeed)) return std::nullopt;
    return storm->windSpeed;
}

}  // namespace

// The manager sits on the main camera's object, so null means there is no camera or it belongs to
// a scene without a match.
MainManager* MainManager::ofMainCamera() {
    vt::Camera* camera = vt::engine().mainCamera();
    return camera ? camera->gameObject().getComponent<MainManager>() : nullptr;
}

// ---- properties ------------------------------------------------------------------------------------

int MainManager::coinNum() const { return User::loggedIn().Coins(); }

// No copy of the coins is kept here; reading and writing both go straight to the logged-in user.
void MainManager::setCoinNum(int value) { User::loggedIn().setCoins(value); }

void MainManager::setRoundWinds(float value) {
    // The value can only rise. Not-a-number is ignored too, as the comparison is then false.
    if (value > roundWinds) roundWinds = value;
}

// ---- set-up ----------------------------------------------------------------------------------------

void MainManager::awake() {
    disconnected = false;
    vorlList.clear();
    scoreNum = 0;
    killedNum = 0;
    isGameOver = false;

    measureMap();
    WindyDirection = windFromSession(ActiveRunner.get());
    // A default that applyConfigOverride may replace, so it has to be set before that call.
    MAX_MYCLOUDS = 26;

    landBC.clear();
    if (vt::GameObject* ground = earth.get())
        for (auto* box : ground->getComponentsInChildren<vt::BoxCollider>(true)) landBC.emplace_back(box);
    // Placements pick among the third and later boxes; with fewer there is no land to place on.
    if (landBC.size() < static_cast<size_t>(MIN_LAND_BOXES))
        vt::logError("[MainManager] the ground holds " + std::to_string(landBC.size()) + " land boxes, at least " +
                     std::to_string(MIN_LAND_BOXES) + " are needed; nothing is placed on land");

    needReConnect = false;
    roundScore = 0;
    roundKilled = 0;
    roundWinds = 0.0f;

    // A stored coin value that fails its check is reset to 1 with a fresh code.
    if (!BLUtils::checkCCode()) {
        auto& store = vt::prefs();
        // Value and code are written as a pair, since checkCCode looks at both; a new value with
        // the old code would fail again.
        store.setInt(BLUtils::PREF_COIN, 1);
        store.setString(BLUtils::PREF_CODE, BLUtils::genCCode(1));
        store.save();
    }

    setCoinNum(User::loggedIn().Coins());
    // The stored totals replace the zeros set at the top, while roundScore and roundKilled stay at
    // 0 and count this round alone.
    scoreNum = User::loggedIn().totalScore;
    _sessionStartPlayerScore = scoreNum;
    killedNum = vt::prefs().getInt(PREF_TOTAL_KILLED, 0);
    bigBossWinds = -1.0f;

    if (vt::app().isDebugBuild())
        if (auto* overlay = getComponent<FPSDisplay>()) overlay->setEnabled(true);

    if (vt::Transform* gameOver = mainCanvasChild("Panel_gameover")) {
        if (vt::Transform* title = gameOver->find("Text_gameover")) gameOverText = title->gameObject().getComponent<vt::Text>();
        if (vt::Transform* label = gameOver->find("Panel_board/Text_pluscoinssv")) coinTextObj = &label->gameObject();
        if (vt::Transform* icon = gameOver->find("Panel_board/Image_coinsv")) coinIconObj = &icon->gameObject();
    }

    // Runs before InitEnviroment, so the surroundings are set up with the final limits.
    applyConfigOverride();

    // Read before the tutorial marks itself as seen in the preferences, so the field still tells a
    // first match afterwards. With nothing stored the default 1 means a first play.
    isFirstPlay = vt::prefs().getInt(PREF_FIRST_PLAY, 1) != 0;
    isFirstPlayLand = vt::prefs().getInt(PREF_FIRST_PLAY_LAND, 1) != 0;

    setHudTexts();
    SymbolIconSetup();
    if (isFirstPlay) showFirstPlayTutorial();
    hideKeyTips();

    // A runner that is neither connected nor single-player skips this step.
    if (ActiveRunner && (ActiveRunner->isConnected() || ActiveRunner->isSinglePlayer())) InitEnviroment();
}

void MainManager::measureMap() {
    const vt::Renderer* renderer = earth ? earth->getComponent<vt::Renderer>() : nullptr;
    if (!renderer) vt::logError("[MainManager] the ground has no renderer; the map has no size");
    // Without a renderer the size is zero, and so are the half and quarter widths derived from it.
    // A ground 800 wide gives 400 and 200.
    EarthSize = renderer ? renderer->bounds().size : vt::Vector3{0.0f};
    LimitEarthHeight = 40.0f;
    HalfEarthWidth = EarthSize.x / 2.0f;
    QuarterEarthWidth = EarthSize.x / 4.0f;
}

vt::Vector3 MainManager::windFromSession(const vt::NetworkRunner* runner) {
    float x = 0.0f;
    float z = 0.0f;
    const auto dirX = runner ? runner->sessionInt("WindDirX") : std::nullopt;
    const auto dirZ = runner ? runner->sessionInt("WindDirZ") : std::nullopt;
    // Both parts must be present; a single one is dropped and the whole direction is drawn at
    // random. Players who read the same session values get the same wind.
    if (dirX && dirZ) {
        x = static_cast<float>(*dirX);
        z = static_cast<float>(*dirZ);
    } else {
        x = vt::Random::range(-1.0f, 1.0f);
        z = vt::Random::range(-1.0f, 1.0f);
    }
    // Only the direction is kept, not the strength: 3 and 4 become 0.6 and 0.8.
    return vt::math::normalized(vt::Vector3{x, 0.0f, z});
}

void MainManager::applyConfigOverride() {
    const auto& config = MenuNet::configDict;
    // An absent or incomplete configuration leaves the limits as they are.
    if (config.size() < 8) return;
    const auto read = [&](const char* key) {
        const auto it = config.find(key);
        // A missing key counts as 0 and still takes its place in the check sum.
        return it == config.end() ? 0 : wholeNumberOr0(it->second);
    };
    // The order is fixed twice over: each position is a weight in the check sum, and the
    // assignments below pick by index.
    const std::array<int, 11> values = {read("zv_mc"),  read("zv_mss"), read("zv_mmc"), read("zv_mmr"),
                                        read("zv_mr"),  read("zv_md"),  read("zv_mct"), read("zv_mp"),
                                        read("zv_mpp"), read("zv_mps"), read("zv_wps")};
    int sn = read("zv_sn");
    // The check value is at least 1, so -1 can never match it.
    if (sn < 1) sn = -1;
    // The check value: a position-weighted sum of the other eleven, folded into 1..999983.
    int64_t sum = 0;
    // Weights start at 1, so values beginning 5, 10 with zeros after them give 5 + 20 = 25 and a
    // check value of 26. The 64-bit sum keeps eleven large values from overflowing.
    for (size_t i = 0; i < values.size(); ++i) sum += static_cast<int64_t>(i + 1) * values[i];
    // The remainder of a negative sum is negative in C++, hence the second round: a sum of -1
    // becomes 999982 and then 999983.
    const int64_t check = ((sum % 999983) + 999983) % 999983 + 1;
    // All or nothing: a mismatch changes no limit at all.
    if (sn != check) return;
    // The five entries not assigned here still matter, because they count in the check sum.
    MAX_MYCLOUDS = values[2];
    MAX_ROBOT = values[4];
    MAX_STUFF_SEA = values[1];
    MAX_DROP = values[5];
    MAX_CITY = values[6];
    MAX_MYROBOT = values[3];
}

void MainManager::setHudTexts() {
    // The two numbers are written before the localisation check, so they show even when the
    // captions cannot be translated.
    setText(textCoin.get(), std::to_string(coinNum()));
    setText(textScore.get(), std::to_string(scoreNum));

    const LocalizationManager* texts = LocalizationManager::instance();
    if (!texts) {
        vt::logWarning("[MainManager] no localisation service; HUD labels keep their scene texts");
        return;
    }
    struct Label {
        const char* path;  // under /MainCanvas
        const char* key;
        bool firstTextInside;
    };
    static const Label LABELS[] = {
        {"Text_coin", "uicoin", false},
        {"Text_score", "uiscore", false},
        {"Panel_hud/Text_cat", "zlv_td", false},
        {"Panel_hud/Text_winds", "hud_winds", false},
        {"Panel_gameover/Button_continue", "btn_continue", true},
        {"Panel_gameover/Button_exit", "btn_exit", true},
        {"Panel_gameover/Panel_board/Text_labwinds", "lab_winds", false},
        {"Panel_gameover/Panel_board/Text_labkilled", "lab_killed", false},
        {"Panel_gameover/Panel_board/Text_labscore", "lab_score", false},
    };
    for (const auto& label : LABELS) {
        vt::Transform* at = mainCanvasChild(label.path);
        vt::Text* text = nullptr;
        // The two buttons carry their caption on an inner object, so the search goes down into the
        // children; the other labels hold the text themselves.
        if (at) text = label.firstTextInside ? at->gameObject().getComponentInChildren<vt::Text>(true)
                                             : at->gameObject().getComponent<vt::Text>();
        if (!text) {
            vt::logWarning(std::string("[MainManager] no label at /MainCanvas/") + label.path);
            // One missing label is only logged, and the remaining ones still get their texts.
            continue;
        }
        text->text = texts->GetLocalizedValue(label.key);
    }
}

void MainManager::SymbolIconSetup() {
    mainSymbolIndex = User::loggedIn().curSymbol;
    // Zero or less means no symbol. panelSym is then not set here, and the button handler ignores
    // symbol presses while it is empty.
    if (mainSymbolIndex <= 0) return;
    mainSymbolSprite = "symbol/new/sb_" + std::to_string(mainSymbolIndex) + "_w";
    vt::Transform* panel = mainCanvasChild("Panel_sym");
    if (!panel) {
        vt::logWarning("[MainManager] no symbol panel in this scene");
        return;
    }
    panelSym = &panel->gameObject();
    panelSym->setActive(true);
    for (auto* bar : panelSym->getComponentsInChildren<SymactUpdate>(true)) {
        bar->gameObject().setActive(true);
        // Each bar is activated first and then given the symbol index, and the extra attack button
        // below follows the same order.
        bar->initSymact(mainSymbolIndex);
    }
    if (auto* extra = panelSym->getComponentInChildren<ExtraAttackButton>(true)) {
        extra->gameObject().setActive(true);
        extra->initSymact(mainSymbolIndex);
    }
}

void MainManager::showFirstPlayTutorial() {
    const auto show = [](const char* path, bool on) {
        if (vt::Transform* t = mainCanvasChild(path)) t->gameObject().setActive(on);
    };
    // The pictures are arranged before the panel itself is switched on, so it appears already in
    // its final form.
    show("Panel_tutorial/Image_tutorial", true);
    show("Panel_tutorial/Image_tutorial_mac", false);
    show("Panel_tutorial/Image_mouse", false);
    show("Panel_tutorial", true);
    // Marked as seen when shown and not when closed, so leaving the match early does not bring the
    // tutorial back.
    vt::prefs().setInt(PREF_FIRST_PLAY, 0);
    vt::prefs().save();
}

void MainManager::hideKeyTips() {
    const auto hideText = [](vt::GameObject& object) {
        // Only the text is switched off; the object stays active.
        if (auto* text = object.getComponent<vt::Text>()) text->setEnabled(false);
    };
    for (vt::GameObject* tip : vt::engine().findGameObjectsWithTag("TAG_KEYTIP")) hideText(*tip);
    for (const char* path : {"Button_skill_mark_cancel/keytip", "Button_skill_mark_action/keytip", "Panel_sym/keytip"})
        if (vt::Transform* t = mainCanvasChild(path)) hideText(t->gameObject());
}

// ---- start, frames, end ------------------------------------------------------------------------------

void MainManager::start() {
    if (SessionNetworking* session = SessionNetworking::Instance()) {
        // The session is remembered so that onDestroy removes the listeners from the very one they
        // were added to.
        subscribedSession_ = session;
        // The listeners hold a reference that is checked on each call and not a bare pointer, so a
        // late call after this manager has gone does nothing.
        const vt::Ref<MainManager> self(this);
        joinedListener_ = session->OnPlayerJoined.add([self] {
            if (auto* m = self.get()) m->OnOtherPlayerJoined();
        });
        leftListener_ = session->OnPlayerLeft.add([self] {
            if (auto* m = self.get()) m->OnOtherPlayerLeft();
        });
    }

    startRoutine(checkCloud());
    startRoutine(checkStuff());
    startRoutine(checkDrop());
    startRoutine(checkMyclouds());
    startRoutine(checkCity());
    startRoutine(checkMissile());
    if (MenuNet::VorlMode == static_cast<int>(VorlMode::Survivor)) startRoutine(checkSurvivor());
    if (ActiveRunner && ActiveRunner->isSinglePlayer()) startRoutine(checkBoss());

    const vt::Ref<MainManager> self(this);
    // A single static slot that outlives the scene, which is why onDestroy empties it.
    MainMenuButtons::OnAuthenticatedCallback = [self] {
        if (auto* m = self.get()) m->EnsureScoreLeaderboardBaseline();
    };
    // Also called directly, since the sign-in may have finished before the callback was set.
    EnsureScoreLeaderboardBaseline();
    startRoutine(reportLeaderboardsPeriodically());
}

void MainManager::update() {
    // Time in the background or after the game over does not count as play.
    if (!isGameOver && _isForegrounded) _foregroundPlaySeconds += vt::Time::deltaTime();
}

void MainManager::onApplicationPause(bool paused) { _isForegrounded = !paused; }

void MainManager::onDestroy() {
    // The session can be gone before this object; its listeners went with it and there is nothing
    // to remove.
    if (SessionNetworking* session = subscribedSession_.get()) {
        session->OnPlayerJoined.remove(joinedListener_);
        session->OnPlayerLeft.remove(leftListener_);
    }
    subscribedSession_.reset();
    MainMenuButtons::OnAuthenticatedCallback = nullptr;
}

// ---- ranking ---------------------------------------------------------------------------------------

int MainManager::vorlComparerClass(const vt::Ref<vt::GameObject>& a, const vt::Ref<vt::GameObject>& b) {
    const auto speedA = stormSpeed(a);
    const auto speedB = stormSpeed(b);
    // Entries without a speed go behind all others and are equal among themselves, which keeps the
    // order consistent for std::sort. A negative result puts a first.
    if (!speedA || !speedB) return speedA ? -1 : (speedB ? 1 : 0);
    if (*speedA > *speedB) return -1;
    if (*speedA < *speedB) return 1;
    return 0;
}

void MainManager::sortVorlList() {
    // Fastest first. The sort is not stable, so storms of equal speed may swap places from one
    // call to the next.
    std::sort(vorlList.begin(), vorlList.end(),
              [](const auto& a, const auto& b) { return vorlComparerClass(a, b) < 0; });
}

// Gives the place counted from 1, so index 2 returns 3, and 0 when there is no own storm or it is
// not listed. It reorders vorlList, so indexes taken before the call no longer hold.
int MainManager::getMineRank() {
    sortVorlList();
    if (!mineVorl) return 0;
    const auto it = std::find(vorlList.begin(), vorlList.end(), mineVorl);
    return it == vorlList.end() ? 0 : static_cast<int>(it - vorlList.begin()) + 1;
}

// ---- lost connection -------------------------------------------------------------------------------

void MainManager::onShutdown(vt::NetworkRunner& /*runner*/, vt::ShutdownReason reason) {
    // Only the timeouts count as a lost connection. Other reasons are ignored, among them the Ok
    // that handleDisconnect passes when it shuts the runner down itself.
    switch (reason) {
        case vt::ShutdownReason::ServiceTimeout:
        case vt::ShutdownReason::ConnectionTimeout:
        case vt::ShutdownReason::OperationTimeout:
            handleDisconnect();
            break;
        default:
            break;
    }
}

void MainManager::onDisconnectedFromServer(vt::NetworkRunner& /*runner*/) { handleDisconnect(); }

void MainManager::handleDisconnect() {
    // One loss can be reported by both callbacks above; only the first report acts.
    if (disconnectingFromServerFlag) return;
    disconnectingFromServerFlag = true;
    disconnected = true;
    // A failed load is only logged, and the runner is shut down all the same.
    if (!vt::engine().loadScene(scenes::TITLE_SCENE_NAME)) vt::logError("[MainManager] no title scene to return to");
    // Taken out of the static first: the runner's own notification may be what brought us here.
    if (const auto runner = std::exchange(ActiveRunner, nullptr)) runner->shutdown(vt::ShutdownReason::Ok);
}
