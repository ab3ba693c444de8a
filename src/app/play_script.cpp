/*
 * Turns a script text into a list of steps and plays them against the running game, a frame at a
 * time. PlayScript::parse rejects bad steps up front, so run can use the arguments without
 * checking their form again. On each frame, observe first records what the game shows, then follow
 * sets the autopilot's goal, and then run is called for the current step until one is not done
 * yet. Many waits only read what observe stored (spawned storm, popup, moves, peak of living
 * storms), so that order matters. A step that spans several frames keeps its progress in members
 * and is simply asked again on the next frame.
 */
#include "app/play_script.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <utility>

#include "account/fire.h"
#include "app/local_start.h"
#include "app/skill_pilot.h"
#include "common/globle_declaration.h"
#include "common/user.h"
#include "match/hud_widgets.h"
#include "match/main_button_click.h"
#include "match/main_manager.h"
#include "net/relay_runner.h"
#include "platform/auth.h"
#include "platform/engine.h"
#include "platform/keyboard.h"
#include "platform/log.h"
#include "platform/net.h"
#include "platform/ui.h"
#include "menu/leaderboard_screen.h"
#include "session/session_networking.h"
#include "session/survivor_queue_manager.h"
#include "storm/vorl_update.h"

namespace {

// TITLE is compared with the active scene's name; the others are object paths looked up in the
// scene.
const char* const TITLE = "game_title";
const char* const MENU = "/menu_canvas";
const char* const GUEST_BUTTON = "/menu_canvas/Panel_login/Panel/Button_guest";
const char* const PLAY_BUTTON = "/menu_canvas/Middle Buttons/Button_play";
const char* const SOLO_NEW_BUTTON = "/menu_canvas/Panel_soloStart/Button_new";
const char* const ROOM_INPUT = "/menu_canvas/Panel_mode/InputField_room";
const char* const POPUP = "/menu_canvas/Panel_disconnected";
const char* const GAME_OVER = "/MainCanvas/Panel_gameover";
const char* const CONTINUE_BUTTON = "/MainCanvas/Panel_gameover/Button_continue";
const char* const EXIT_BUTTON = "/MainCanvas/Panel_gameover/Button_exit";
const char* const CHAT_BUTTON = "/MainCanvas/Button_chat";
const char* const RANK_BUTTON = "/menu_canvas/Button_rank";
const char* const BOARD_SCREEN = "/menu_canvas/Panel_leaderboards";

// The keys are the arguments of "mode", the values the button names under Panel_mode. parse
// refuses a key that is not here, so the at() in run cannot throw.
const std::map<std::string, std::string> MODE_BUTTONS = {
    {"live", "Button_online"},     {"offline", "Button_offline"}, {"party", "Button_party"},
    {"survivor", "Button_survivor"}, {"solo", "Button_solo"},
};

// Commands and whether they take an argument.
const std::map<std::string, bool> COMMANDS = {
    {"guest", false},  {"mode", true},     {"room", true},  {"play", false},    {"players", true},
    {"moving", true},  {"autopilot", false}, {"land", false}, {"gameover", false}, {"continue", false},
    {"exit", false},   {"scene", true},    {"popup", false}, {"tip", true},      {"measure", true},
    {"shot", true},    {"wait", true},     {"quit", false}, {"tutorial", false}, {"timeout", true},
    {"ingame", false}, {"alive", true},    {"rejoin", false}, {"boards", false}, {"chat", true},
    {"heard", true},   {"mute", false},   {"press", true},   {"at", true},      {"idle", false},
    {"coins", false},  {"turn", true},    {"label", true},  {"type", true},    {"drag", true},
    {"release", false}, {"skills", false}, {"follow", false}, {"logged", true},
    {"collect", true},  {"shown", true},
};

// How far from the other storm a following storm keeps, so that it watches without fighting, and how
// close a stronger bot may come before it is fled.
constexpr float FOLLOW_GAP = 2.5f, FOLLOW_DANGER = 6.0f;

// Blank text returns early because substr would throw on a start of npos. For " wait 5 " first is
// 1 and the last kept character is at 6, so 6 characters are taken: "wait 5".
std::string trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\n");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\n") - first + 1);
}

// Fire::auth goes first when it is set, otherwise the engine's own service is asked; with no
// service at all nobody counts as signed in.
bool signedIn() {
    vt::AuthService* service = Fire::auth ? Fire::auth : vt::auth();
    return service && service->currentUser().has_value();
}

// The lookup includes inactive objects and the activity is asked afterwards, so a missing object
// and a hidden one both give false.
bool activeAt(const char* path) {
    const vt::GameObject* object = vt::engine().findIncludingInactive(path);
    return object && object->activeInHierarchy();
}

// Presses a button the way a tap does: only an active, interactable one reacts.
bool press(const char* path) {
    // A missing object, one without a button and a disabled button all give the same false, so a
    // step that returns press() just tries again on the next frame.
    vt::GameObject* object = vt::engine().find(path);
    vt::Button* button = object ? object->getComponent<vt::Button>() : nullptr;
    if (!button || !button->interactable) return false;
    button->click();
    return true;
}

// The pilot lives on the match camera and is made on first use. Later steps get the same one, so a
// flag such as forceLand that one step sets is still set for the next.
MatchAutopilot& autopilotOf(MainManager& manager) {
    vt::GameObject& camera = manager.gameObject();
    MatchAutopilot* pilot = camera.getComponent<MatchAutopilot>();
    return pilot ? *pilot : camera.addComponent<MatchAutopilot>();
}

// Asked afresh at each use and not kept, since the session can change its runner between matches;
// callers must expect null.
vt::NetworkRunner* currentRunner() {
    SessionNetworking* session = SessionNetworking::Instance();
    return session ? session->runner() : nullptr;
}

std::string textAt(const vt::GameObject* object) {
    const vt::Text* t = object ? object->getComponent<vt::Text>() : nullptr;
    return t ? t->text : std::string();
}

// One line of output: line breaks shown as " | ".
std::string oneLine(std::string text) {
    // The search resumes at the replacement, which holds no line break itself, so the loop moves
    // on: "a\nb" becomes "a | b".
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at)) text.replace(at, 1, " | ");
    return text;
}

// Text that is no number gives -1, so parse needs only one test, below zero, to refuse both "x"
// and "-1".
double number(const std::string& s) {
    try {
        return std::stod(s);
    } catch (...) {
        return -1.0;
    }
}

// "X,Y X2,Y2" of a drag: the two points, or nothing when the text is not four numbers.
std::optional<std::pair<vt::Vector2, vt::Vector2>> dragPoints(const std::string& s) {
    // The trailing %c catches leftovers: "10,20 30,40" fills exactly 4 fields, "10,20 30" only 3
    // and "10,20 30,40 x" 5, and only 4 is accepted.
    float v[4];
    char tail = 0;
    if (std::sscanf(s.c_str(), "%f,%f %f,%f %c", &v[0], &v[1], &v[2], &v[3], &tail) != 4) return std::nullopt;
    return std::pair{vt::Vector2{v[0], v[1]}, vt::Vector2{v[2], v[3]}};
}

}  // namespace

// Stops at the first bad step and gives no script at all. Empty parts are skipped, so a trailing
// ';' does no harm, and a text without steps gives a script that is finished at once. An argument
// cannot hold a ';'.
std::optional<PlayScript> PlayScript::parse(const std::string& text, std::string* error) {
    PlayScript script;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ';')) {
        part = trim(part);
        if (part.empty()) continue;
        // Only the first space splits, so an argument may hold spaces: "chat hello all" gives
        // "chat" and "hello all". Without a space, npos as the length takes the whole part as the
        // command.
        const auto space = part.find(' ');
        Step step{part.substr(0, space), space == std::string::npos ? std::string() : trim(part.substr(space + 1))};
        const auto known = COMMANDS.find(step.command);
        // Writes the reason only when the caller asked for one; the nullopt it returns becomes
        // parse's own result.
        const auto bad = [&](const std::string& why) {
            if (error) *error = "script step \"" + part + "\": " + why;
            return std::nullopt;
        };
        if (known == COMMANDS.end()) return bad("unknown command");
        if (known->second && step.argument.empty()) return bad("needs an argument");
        if (!known->second && !step.argument.empty()) return bad("takes no argument");
        if (step.command == "mode" && !MODE_BUTTONS.count(step.argument)) return bad("unknown mode");
        // Lets run split at the first '=' without testing for npos. TEXT may therefore hold more
        // '=' signs, but PATH may not.
        if ((step.command == "label" || step.command == "type") && step.argument.find('=') == std::string::npos)
            return bad("needs PATH=TEXT");
        // run dereferences the result of dragPoints unchecked and relies on this test.
        if (step.command == "drag" && !dragPoints(step.argument)) return bad("needs X,Y X2,Y2");
        // A command whose argument run passes to number() belongs in this list; run casts some of
        // the results to size_t, where a negative value would make no sense.
        if ((step.command == "wait" || step.command == "measure" || step.command == "at" || step.command == "players" || step.command == "moving" ||
             step.command == "timeout" || step.command == "alive" || step.command == "turn" || step.command == "collect") &&
            number(step.argument) < 0.0)
            return bad("needs a number");
        script.steps_.push_back(std::move(step));
    }
    return script;
}

// Seconds since the script object was made, on the steady clock, so a change of the system time
// does not disturb it.
double PlayScript::now() const { return std::chrono::duration<double>(Clock::now() - origin_).count(); }

// Needs a current step, since it names steps_[next_]. Setting failed_ makes finished() true, so no
// later step runs.
void PlayScript::fail(const std::string& why) {
    const Step& step = steps_[next_];
    std::cout << "e2e fail " << step.command << (step.argument.empty() ? "" : " " + step.argument) << ": " << why
              << std::endl;
    failed_ = true;
}

// Tips are kept for the whole script, so a "tip" step also passes when its tip came before the
// step began. A repeated tip prints again but is stored once.
void PlayScript::noteTip(const std::string& text) {
    tips_.insert(text);
    std::cout << "e2e tip " << text << std::endl;
}

// Each block compares with what was seen last and prints only on a change. Everything after the
// camera check needs a running match.
void PlayScript::observe() {
    ++frameCount_;
    const std::string& scene = vt::engine().activeSceneName();
    if (scene != scene_) {
        scene_ = scene;
        std::cout << "e2e scene " << scene << std::endl;
    }
    // The popup counts only in the title scene. The flag keeps the current state, so "popup"
    // passes only while it is up, and the line prints again when it comes back.
    const bool popup = scene == TITLE && activeAt(POPUP);
    if (popup && !popupShown_) std::cout << "e2e popup disconnect shown" << std::endl;
    popupShown_ = popup;

    vt::NetworkRunner* runner = currentRunner();
    // Outside a session the name is empty and the count 0, the same as the starting values, so
    // "session none" prints only after a session was left.
    const auto info = runner && runner->isInSession() ? runner->sessionInfo() : std::nullopt;
    const std::string session = info ? info->name : std::string();
    const size_t players = info ? runner->activePlayers().size() : 0;
    if (session != session_ || players != players_) {
        session_ = session;
        players_ = players;
        if (session.empty()) std::cout << "e2e session none" << std::endl;
        else std::cout << "e2e session " << session << " players " << players << std::endl;
    }

    MainManager* manager = MainManager::ofMainCamera();
    if (!manager) {
        // Leaving the match forgets the other storms and their move counts. The -1 matches no real
        // count, so the next match prints its bots even when there are 0.
        remote_.clear();
        bots_ = -1;
        return;
    }
    // Empty references in the list are not counted.
    const int bots = static_cast<int>(
        std::count_if(manager->vorlBots.begin(), manager->vorlBots.end(), [](const auto& b) { return bool(b); }));
    if (bots != bots_) {
        bots_ = bots;
        std::cout << "e2e bots " << bots << std::endl;
    }
    // Stays set until the next "play" clears it. The time is printed only while a play step is
    // waiting, which playAt_ at 0 or above marks.
    if (!localSpawned_ && manager->mineVorl) {
        localSpawned_ = true;
        if (playAt_ >= 0.0) {
            std::printf("e2e local-storm spawned %.0f ms after play\n", (now() - playAt_) * 1000.0);
            std::fflush(stdout);
        }
    }
    // Positions carry the machine's monotonic clock, so the games' lines can be laid side by side.
    const double t = std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
    // Positions print on every 6th frame to keep the output small, while the moves below are
    // counted on every frame.
    const bool report = frameCount_ % 6 == 0;
    if (report)
        if (vt::GameObject* mine = manager->mineVorl.get())
            if (const vt::NetworkObject* net = mine->getComponent<vt::NetworkObject>()) {
                const vt::Vector3 p = mine->transform().position();
                std::printf("e2e local-storm %u pos %.3f %.3f t %.3f\n", net->id(), p.x, p.z, t);
            }
    // Other players' storms: networked, driven by another player's input.
    const vt::PlayerRef local = runner ? runner->localPlayer() : vt::NO_PLAYER;
    // Leaves out the own storm, storms without a network object and those whose input belongs to
    // nobody or to the local player.
    for (const auto& ref : manager->vorlList) {
        vt::GameObject* storm = ref.get();
        if (!storm || storm == manager->mineVorl.get()) continue;
        const vt::NetworkObject* net = storm->getComponent<vt::NetworkObject>();
        if (!net || net->inputAuthority() == vt::NO_PLAYER || net->inputAuthority() == local) continue;
        const vt::Vector3 p = storm->transform().position();
        Seen& seen = remote_[net->id()];
        // The first sight only stores the position, as changedAt is still -1. A storm seen at x 0,
        // 1, 1 and 2 with z unchanged has 2 moves.
        if (seen.changedAt < 0.0 || p.x != seen.x || p.z != seen.z) {
            if (seen.changedAt >= 0.0) ++seen.moves;
            seen.x = p.x;
            seen.z = p.z;
            seen.changedAt = t;
        }
        if (report) std::printf("e2e remote-storm %u pos %.3f %.3f t %.3f\n", net->id(), p.x, p.z, t);
    }
    // C output to a pipe is held back in a buffer, so without the flush a waiting reader would get
    // the positions late.
    if (report) std::fflush(stdout);
    observeSurvivor();
    observeChat();
}

void PlayScript::observeSurvivor() {
    // Only the Survivor scene has the waiting room to read.
    if (GlobleDeclaration::vorlMode != VorlMode::Survivor) return;
    MainManager* manager = MainManager::ofMainCamera();
    if (!manager) return;
    const vt::Handle h = manager->gameObject().handle();
    // Index and generation of the camera's handle together make the key, so a camera that differs
    // in either one starts a new match here. Without the reset below, the peak of an earlier match
    // could satisfy "alive" or "turn" in this one.
    const uint64_t match = uint64_t{h.index} << 32 | h.generation;
    if (match != matchKey_) {
        matchKey_ = match;
        peakAlive_ = 0;
        boardShown_ = false;
        labelsSeen_.clear();
        coinsBefore_ = manager->coinNum();
    }
    // Only the survivor scene has the waiting room.
    const SurvivorQueueUI* room = vt::engine().findObjectOfType<SurvivorQueueUI>(true);
    const std::string status = room && room->statusText ? oneLine(room->statusText->text) : std::string();
    // The countdown prints once a second, not every frame.
    const std::string key = status.rfind("Match Starting in: ", 0) == 0 ? status.substr(0, status.find('.')) : status;
    if (key != queueText_) {
        queueText_ = key;
        if (!status.empty()) std::cout << "e2e queue " << status << std::endl;
    }
    // Keeps the highest count of the match, which lets "alive" and "turn" tell one storm left from
    // one storm that has joined so far.
    peakAlive_ = std::max(peakAlive_, manager->aliveHumanCount());
    for (LabelScoreUpdate* label : vt::engine().findObjectsOfType<LabelScoreUpdate>(false)) {
        const vt::Handle h = label->gameObject().handle();
        // The handle is stored before the text is read, so each label is looked at once, on the
        // first frame it is found.
        if (!labelsSeen_.insert(uint64_t{h.index} << 32 | h.generation).second) continue;
        const vt::Text* text = label->gameObject().getComponentInChildren<vt::Text>(true);
        if (text && text->text.find(" Coins") != std::string::npos) std::cout << "e2e label " << text->text << std::endl;
    }
    const bool board = activeAt(GAME_OVER);
    if (board && !boardShown_) {
        const std::string title = manager->gameOverText ? manager->gameOverText->text : std::string();
        const std::string prize = manager->coinTextObj ? textAt(manager->coinTextObj.get()) : std::string();
        std::cout << "e2e board " << title << " | " << prize << " | " << manager->coinNum() - coinsBefore_ << std::endl;
        std::cout << "e2e me " << User::loggedIn().userid << " name " << User::loggedIn().displayName << " score "
                  << manager->matchScoreValue() << " kills " << manager->killedNum << std::endl;
    }
    boardShown_ = board;
    // Renewed on every frame after the board is handled, so the last number of the board line is
    // the change since the frame before: 120 then 170 prints 50.
    coinsBefore_ = manager->coinNum();
}

// Follows only the first line of the box, so the same line twice in a row prints once. A missing
// or empty box clears the memory, and the same line would then print again.
void PlayScript::observeChat() {
    MainManager* manager = MainManager::ofMainCamera();
    vt::GameObject* box = manager ? manager->chatBox.get() : nullptr;
    vt::Transform* lines = box ? box->transform().find("Text_lines") : nullptr;
    const std::string text = lines ? textAt(&lines->gameObject()) : std::string();
    const std::string top = text.substr(0, text.find('\n'));
    if (top == chatTop_) return;
    chatTop_ = top;
    if (!top.empty()) std::cout << "e2e chat " << top << std::endl;
}

// Called once a frame for the current step until it returns true. It must not block, and whatever
// a branch does before returning false is done again on the next frame unless a member guards it.
bool PlayScript::run(const Step& step) {
    const std::string& c = step.command;
    const std::string& a = step.argument;
    // Both the scene name and the canvas are needed, so the menu steps wait until the title menu
    // can really be found.
    const bool inTitle = vt::engine().activeSceneName() == TITLE && vt::engine().find(MENU);
    if (c == "guest") {
        if (!inTitle) return false;
        const bool loading = activeAt("/menu_canvas/Panel_loading");
        // Done once signed in and the sign-in's loading is over.
        if (signedIn()) return !loading && !activeAt("/menu_canvas/Panel_login");
        // No press while the loading panel is up, so a sign-in under way is not started again. The
        // step itself ends on a later frame through the check above.
        if (activeAt(GUEST_BUTTON) && !loading) press(GUEST_BUTTON);
        return false;
    }
    if (c == "mode") {
        if (!inTitle) return false;
        const std::string path = std::string(MENU) + "/Panel_mode/" + MODE_BUTTONS.at(a);
        return press(path.c_str());
    }
    if (c == "room") {
        if (!inTitle) return false;
        vt::GameObject* object = vt::engine().find(ROOM_INPUT);
        vt::InputField* field = object ? object->getComponent<vt::InputField>() : nullptr;
        if (!field) return false;
        field->setText(a);
        // The listeners get the text read back from the field, so they see what the field really
        // holds after the set.
        field->onEndEdit.invoke(field->text());
        return true;
    }
    if (c == "play") {
        // playAt_ is also the phase of the step: negative until Play was pressed, then the time of
        // the press. Clearing localSpawned_ there keeps a storm of an earlier match from ending
        // the step. A press at 12.0 s and a spawn at 14.5 s print 2500 ms.
        if (playAt_ < 0.0) {
            if (!inTitle || activeAt("/menu_canvas/Panel_loading")) return false;
            if (!press(PLAY_BUTTON)) return false;
            playAt_ = now();
            localSpawned_ = false;
            return false;
        }
        // Pressed only while the Solo panel shows it; otherwise the step goes straight to waiting
        // for the storm.
        if (activeAt(SOLO_NEW_BUTTON)) press(SOLO_NEW_BUTTON);
        if (localSpawned_) {
            playAt_ = -1.0;
            // Remembered for "ingame", which must tell the restarted match's runner from this one.
            // A weak reference does not keep the old runner alive.
            if (SessionNetworking* session = SessionNetworking::Instance()) playRunner_ = session->weakRunner();
            return true;
        }
        return false;
    }
    if (c == "players") {
        vt::NetworkRunner* runner = currentRunner();
        // The count must match exactly: with 3 players in the session "players 2" keeps waiting.
        return runner && runner->isInSession() && runner->activePlayers().size() == static_cast<size_t>(number(a));
    }
    if (c == "moving") {
        const size_t want = static_cast<size_t>(number(a));
        // Storms stay in remote_ until the match camera is gone, so one that moved three times and
        // then left still counts.
        const size_t moving = static_cast<size_t>(
            std::count_if(remote_.begin(), remote_.end(), [](const auto& entry) { return entry.second.moves >= 3; }));
        return moving >= want;
    }
    if (c == "autopilot" || c == "land" || c == "skills" || c == "follow") {
        MainManager* manager = MainManager::ofMainCamera();
        if (!manager || !manager->mineVorl) return false;
        // All four commands need the pilot, because skills and follow work through it.
        MatchAutopilot& pilot = autopilotOf(*manager);
        if (c == "land") pilot.forceLand = true;
        vt::GameObject& camera = manager->gameObject();
        // A second "skills" in the same match finds the component and adds no other.
        if (c == "skills" && !camera.getComponent<SkillPilot>()) camera.addComponent<SkillPilot>().autopilot = &pilot;
        // Stays on for the rest of the script; follow() does the work each frame and waits by
        // itself while there is no storm or pilot.
        if (c == "follow") following_ = true;
        return true;
    }
    if (c == "collect") {
        MainManager* manager = MainManager::ofMainCamera();
        if (!manager || !manager->mineVorl) return false;
        MatchAutopilot& pilot = autopilotOf(*manager);
        // Set anew on each pass, so the pilot stops seeking coins on the same pass that ends the
        // step. For "collect 50", 40 earned keeps it going and 50 switches it off.
        pilot.seekCoins = manager->coinsEarned < number(a);
        return !pilot.seekCoins;
    }
    if (c == "gameover") return activeAt(GAME_OVER);
    if (c == "tutorial") {
        MainButtonClick* click = MainButtonClick::instance();
        if (!click) return false;
        click->hideTutorial();
        return true;
    }
    if (c == "continue") return press(CONTINUE_BUTTON);
    if (c == "exit") {
        // The board's Exit, or the same handler when the board is not up.
        if (press(EXIT_BUTTON)) return true;
        MainButtonClick* click = MainButtonClick::instance();
        if (!click) return false;
        click->exitGame();
        return true;
    }
    if (c == "ingame") {
        const SurvivorQueueManager* queue = SurvivorQueueManager::find();
        const MainManager* manager = MainManager::ofMainCamera();
        // Once the old runner is gone the lock gives null, and any current runner then counts as a
        // new one.
        const auto played = playRunner_.lock();
        return SurvivorQueueManager::MatchHasStarted && currentRunner() && currentRunner() != played.get() && manager &&
               manager->mineVorl && queue && queue->CurrentState.get() == GameState::InGame;
    }
    if (c == "alive") {
        const MainManager* manager = MainManager::ofMainCamera();
        const int want = static_cast<int>(number(a));
        // The peak must be above N first: for "alive 1" a lone early storm gives peak 1 and waits,
        // while 3 storms of which 2 died pass.
        return manager && peakAlive_ > want && manager->aliveHumanCount() == want;
    }
    if (c == "turn") {
        // Heads for land once at most N storms are left, unless this match is already over for us.
        MainManager* manager = MainManager::ofMainCamera();
        if (!manager || !manager->mineVorl) return false;
        // Tested before the counts, so a storm that has already lost does not leave the step
        // waiting until it times out.
        if (manager->isGameOver) return true;
        // "turn 2" after a peak of 4 waits at 4 and 3 storms and goes at 2 or fewer.
        if (peakAlive_ <= static_cast<int>(number(a)) || manager->aliveHumanCount() > static_cast<int>(number(a))) return false;
        autopilotOf(*manager).forceLand = true;
        return true;
    }
    if (c == "rejoin") {
        SessionNetworking* session = SessionNetworking::Instance();
        if (!inTitle || !session || GlobleDeclaration::previousSessionName.empty()) return false;
        session->StartReconnectToSession(GlobleDeclaration::previousSessionName, false);
        return true;
    }
    if (c == "boards") {
        if (!inTitle) return false;
        vt::GameObject* screenObject = vt::engine().findIncludingInactive(BOARD_SCREEN);
        LeaderboardScreen* screen = screenObject ? screenObject->getComponent<LeaderboardScreen>() : nullptr;
        if (!screen) return false;
        // Opens the screen on one pass and reads it on later ones; nothing prints until every
        // column has replaced its loading text.
        if (!screen->isOpen()) {
            press(RANK_BUTTON);
            return false;
        }
        for (const auto& column : screen->columns)
            if (!column || column->text == LeaderboardScreen::LOADING) return false;
        // Column i belongs to board i, so the loop stops at the shorter of the two lists.
        for (size_t i = 0; i < screen->columns.size() && i < screen->boards.size(); ++i)
            std::cout << "e2e boards " << screen->boards[i] << " " << oneLine(screen->columns[i]->text) << std::endl;
        return true;
    }
    if (c == "chat" || c == "mute") {
        MainManager* manager = MainManager::ofMainCamera();
        VorlUpdate* mine = manager && manager->mineVorl ? manager->mineVorl->getComponent<VorlUpdate>() : nullptr;
        if (!mine) return false;
        if (c == "chat") {
            // The chat button shows the box, then opens the keyboard; Enter sends the line.
            if (vt::Keyboard::isOpen()) {
                vt::Keyboard::type(a);
                vt::Keyboard::submit();
                return true;
            }
            // Repeated each frame until the keyboard is open; only then is the line typed and
            // sent.
            press(CHAT_BUTTON);
            return false;
        }
        // Each other player by the id the relay verified for them, as the player list mutes.
        vt::NetworkRunner* runner = currentRunner();
        int muted = 0;
        for (const auto& ref : manager->vorlList) {
            const vt::NetworkObject* net = ref ? ref->getComponent<vt::NetworkObject>() : nullptr;
            if (!runner || !net || ref == manager->mineVorl) continue;
            // A player for whom the runner has no id is passed over and not counted.
            if (const auto uid = runner->userIdOf(net->stateAuthority())) {
                mine->MutePlayer(*uid);
                ++muted;
            }
        }
        std::cout << "e2e muted " << muted << std::endl;
        // Muting nobody is not done yet, so the step tries again, printing its count each time,
        // until at least one player was muted.
        return muted > 0;
    }
    if (c == "heard") {
        MainManager* manager = MainManager::ofMainCamera();
        vt::GameObject* box = manager ? manager->chatBox.get() : nullptr;
        vt::Transform* lines = box ? box->transform().find("Text_lines") : nullptr;
        return lines && textAt(&lines->gameObject()).find(a) != std::string::npos;
    }
    if (c == "press") return press(a.c_str());
    if (c == "label") {
        // "/a/b=x=y" waits for the text "x=y" at "/a/b".
        const size_t eq = a.find('=');
        const vt::GameObject* object = vt::engine().find(a.substr(0, eq));
        const vt::Text* text = object ? object->getComponentInChildren<vt::Text>() : nullptr;
        return text && text->text == a.substr(eq + 1);
    }
    if (c == "type") {
        const size_t eq = a.find('=');
        vt::GameObject* object = vt::engine().find(a.substr(0, eq));
        vt::InputField* field = object ? object->getComponent<vt::InputField>() : nullptr;
        if (!field || !field->interactable) return false;
        field->setText(a.substr(eq + 1));
        field->onEndEdit.invoke(field->text());
        return true;
    }
    if (c == "drag") {
        // The press lands one frame, the move the next, so the joystick opens where the press was.
        const auto points = *dragPoints(a);
        if (!dragPressed_) {
            vt::Input::setMousePosition(points.first);
            vt::Input::pressMouseButton(0);
            dragPressed_ = true;
            return false;
        }
        vt::Input::setMousePosition(points.second);
        // Ready for the next drag; the mouse button itself stays down until a "release" step.
        dragPressed_ = false;
        return true;
    }
    if (c == "release") {
        vt::Input::releaseMouseButton(0);
        return true;
    }
    if (c == "shown") return activeAt(a.c_str());
    if (c == "at") {
        const auto epoch = std::chrono::system_clock::now().time_since_epoch();
        // A time that has already passed ends the step at once.
        return static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(epoch).count()) >= number(a);
    }
    if (c == "idle") return inTitle && !activeAt("/menu_canvas/Panel_loading");
    if (c == "coins") {
        std::cout << "e2e coins " << User::loggedIn().Coins() << std::endl;
        return true;
    }
    if (c == "scene") return vt::engine().activeSceneName() == a;
    if (c == "popup") return popupShown_;
    if (c == "tip") return tips_.count(a) > 0;
    if (c == "logged") {
        // Lines from the step's start on; the sink goes once the line has come.
        if (!logLines_) {
            // The sink holds its own share of the list and not this object, so a line logged after
            // the script is gone still has somewhere to go.
            logLines_ = std::make_shared<std::vector<std::string>>();
            vt::setLogSink([lines = logLines_](vt::LogLevel, const std::string& line) { lines->push_back(line); });
        }
        const bool seen = std::any_of(logLines_->begin(), logLines_->end(),
                                      [&a](const std::string& line) { return line.find(a) != std::string::npos; });
        if (seen) {
            // The sink goes before the list is dropped, and the empty pointer makes the next
            // "logged" step start with a new list.
            vt::setLogSink({});
            logLines_.reset();
        }
        return seen;
    }
    if (c == "measure") {
        auto* relay = dynamic_cast<vt::RelayRunner*>(currentRunner());
        if (!relay) {
            fail("no relay runner");
            return false;
        }
        const auto traffic = relay->traffic();
        // frame() sets UINT64_MAX at the start of each step to mark that no starting count was
        // taken. The first pass takes it, and the rate is the difference over the time: 1000 to
        // 61000 bytes in 10 s is 6000 bytes/s.
        if (rxStart_ == UINT64_MAX) {
            rxStart_ = traffic.bytesReceived;
            txStart_ = traffic.bytesSent;
            return false;
        }
        const double elapsed = std::chrono::duration<double>(Clock::now() - stepStart_).count();
        if (elapsed < number(a)) return false;
        std::printf("e2e traffic received %.0f bytes/s sent %.0f bytes/s players %zu\n",
                    static_cast<double>(traffic.bytesReceived - rxStart_) / elapsed,
                    static_cast<double>(traffic.bytesSent - txStart_) / elapsed, players_);
        std::fflush(stdout);
        return true;
    }
    if (c == "shot") {
        if (!screenshot) {
            fail("no window to take a screenshot of");
            return false;
        }
        // Taken on the next pass, once the frame after this one's steps is drawn.
        shotRequested_ = !shotRequested_;
        if (shotRequested_) return false;
        if (!screenshot(a)) fail("the screenshot was not written");
        return true;
    }
    if (c == "wait") return std::chrono::duration<double>(Clock::now() - stepStart_).count() >= number(a);
    if (c == "timeout") {
        timeoutSeconds = static_cast<float>(number(a));
        return true;
    }
    if (c == "quit") {
        // Makes finished() true, so steps after "quit" never run.
        quit_ = true;
        return true;
    }
    // A command added to COMMANDS without a branch above would end here and count as done at once.
    return true;
}

// Keeps the autopilot heading for a point beside the strongest other player's storm; each watcher takes
// its own side by its player number (south, east, north, west), so that two watchers never fight. A
// small storm dies on land or next to a stronger bot within seconds: it waits where land lies ahead,
// and leaves the steering to the autopilot (which gets off land and flees) when on land or hunted.
void PlayScript::follow() {
    MainManager* manager = MainManager::ofMainCamera();
    vt::GameObject* mine = manager ? manager->mineVorl.get() : nullptr;
    MatchAutopilot* pilot = manager ? manager->gameObject().getComponent<MatchAutopilot>() : nullptr;
    const VorlUpdate* myStorm = VorlUpdate::stormOf(mine);
    vt::NetworkRunner* runner = currentRunner();
    if (!following_ || !myStorm || !pilot || !runner) return;
    const vt::Vector3 me = mine->transform().position();
    const VorlUpdate* strongest = nullptr;
    bool hunted = false;
    for (const auto& ref : manager->vorlList) {
        const VorlUpdate* other = VorlUpdate::stormOf(ref.get());
        if (!other || other == myStorm) continue;
        // A storm without a network object is treated as a bot and matters only as a danger; the
        // networked ones are the candidates to watch.
        if (!ref->getComponent<vt::NetworkObject>()) {
            const float d = vt::math::distance(ref->transform().position(), me);
            hunted = hunted || (d < FOLLOW_DANGER && other->windSpeed > myStorm->windSpeed);
        } else if (!strongest || other->windSpeed > strongest->windSpeed) {
            strongest = other;
        }
    }
    // Clearing seek gives the steering back to the autopilot's own choice until a later frame sets
    // it again.
    if (!strongest || hunted || local_start::overLand(me)) {
        pilot->seek.reset();
        return;
    }
    // A quarter turn for each player number, modulo 4. Player 5 gives 1, so 90 degrees, where sin
    // is 1 and cos 0, and the point lies 2.5 to the +x side of the storm.
    const float side = static_cast<float>(runner->localPlayer() % 4) * glm::half_pi<float>();
    const vt::Vector3 to = strongest->transform().position() + vt::Vector3{std::sin(side), 0.0f, -std::cos(side)} * FOLLOW_GAP;
    const vt::Vector3 way{to.x - me.x, 0.0f, to.z - me.z};
    // Looks 1.5 units along the way, or at the goal itself when it is within 1 unit, which also
    // avoids normalizing a zero vector.
    const vt::Vector3 ahead = vt::math::magnitude(way) > 1.0f ? me + vt::math::normalized(way) * 1.5f : to;
    // With land within 0.5 of that point the storm's own position becomes the goal, which holds it
    // where it is.
    pilot->seek = local_start::overLand(ahead, 0.5f) ? me : to;
}

bool PlayScript::frame() {
    observe();
    follow();
    // Steps that are done at once follow each other within one frame; the first that is not done
    // ends the pass.
    while (!finished()) {
        const Step& step = steps_[next_];
        if (!stepStarted_) {
            stepStarted_ = true;
            stepStart_ = Clock::now();
            // Set for every step, since two "measure" steps must each take their own starting
            // count.
            rxStart_ = UINT64_MAX;
        }
        if (!run(step)) {
            const double waited = std::chrono::duration<double>(Clock::now() - stepStart_).count();
            // "wait" and "measure" carry their own length, so "wait 60" is not cut off by a budget
            // of 30 s.
            const bool timed = step.command != "wait" && step.command != "measure";
            if (!failed_ && timed && waited > timeoutSeconds)
                fail("timed out after " + std::to_string(static_cast<int>(timeoutSeconds)) + " s");
            // A step that failed by itself ends the script here, and the failed_ test above keeps
            // it from being reported as a timeout as well.
            return !failed_;
        }
        std::cout << "e2e done " << step.command << (step.argument.empty() ? "" : " " + step.argument) << std::endl;
        ++next_;
        stepStarted_ = false;
    }
    return false;
}
