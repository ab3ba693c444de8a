#pragma once
// A scripted player for end-to-end runs: it presses the title menu's and the match's real buttons in
// order and prints what the game shows as "e2e ..." lines that a test reads. Steps are separated by ';':
//
//   guest            sign in as a guest on the sign-in screen (skipped when someone is signed in)
//   mode M           press a mode button: live, offline, party, survivor, solo
//   room NAME        type the party room name
//   play             press Play (and New storm on the Solo panel); waits for the local storm
//   players N        wait until the session has N players
//   moving N         wait until N other players' storms have each been seen moving three times
//   autopilot        steer the local storm by the simple script of headless runs
//   skills           the autopilot, and use every skill on the round of headless runs' --skills
//   follow           the autopilot keeps the local storm beside the strongest other player's storm
//   land             let the autopilot head for land, which ends the match
//   collect N        let the autopilot head for coins until the match has credited N coins
//   tutorial         close the first-play tutorial panel
//   gameover         wait for the game-over board
//   continue         press Continue on the game-over board
//   exit             press Exit on the game-over board (the match's way home)
//   scene NAME       wait until that scene is active
//   popup            wait until the title scene shows the disconnect popup
//   tip TEXT         wait until that tip has been shown
//   logged TEXT      wait until the game logs a line that holds TEXT
//   ingame           wait until the Survivor match has restarted and the local storm is in it
//   alive N          wait until N human storms live in the match, after more were seen in it
//   turn N           head for land once at most N human storms live (done at once when the match is over)
//   rejoin           rejoin the last session by name, as a friend's join would (through the late-join gate)
//   boards           open the title menu's board screen and print its columns
//   chat TEXT        send a chat line from the local storm
//   heard TEXT       wait until the chat box shows a line that holds TEXT
//   mute             mute every other player of the session in chat
//   measure S        count the relay bytes for S seconds and print the rates
//   shot FILE        a screenshot of the next frame (windowed runs)
//   press PATH       press the button at that scene path once it is shown
//   label PATH=TEXT  wait until the text on that shown object (or the first one inside it) reads TEXT
//   type PATH=TEXT   put TEXT in the shown input field at PATH and end the edit, as typing and Return do
//   drag X,Y X2,Y2   hold the left mouse button down at window pixel X,Y (from the bottom-left), then move
//                    the pointer to X2,Y2 and keep holding
//   release          let go of the left mouse button
//   shown PATH       wait until the object at that scene path is shown
//   at MS            wait until the wall clock reaches MS milliseconds since the epoch (games side by side)
//   idle             wait until the menu's loading screen is gone (a sale or sign-in has ended)
//   coins            print the balance as "e2e coins N"
//   wait S           wait S seconds
//   timeout S        the budget of every later wait (30 s at first)
//   quit             end the run
//
// Every wait gives up after `timeoutSeconds` with an "e2e fail" line and the run ends with code 3.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vt {
class NetworkRunner;
}

class PlayScript {
public:
    struct Step {
        std::string command;
        std::string argument;
    };

    // nullopt (and the reason) for an unknown command or a missing argument.
    static std::optional<PlayScript> parse(const std::string& text, std::string* error);

    // Takes screenshots for "shot"; without one the step fails.
    std::function<bool(const std::string& path)> screenshot;
    float timeoutSeconds = 30.0f;

    // Runs before each frame: prints what changed and advances the steps. False once the script has
    // finished or failed.
    bool frame();
    bool failed() const { return failed_; }
    bool finished() const { return next_ >= steps_.size() || failed_ || quit_; }

    // Called with every tip the match shows.
    void noteTip(const std::string& text);

private:
    using Clock = std::chrono::steady_clock;
    double now() const;
    void observe();
    // True when the current step is done.
    bool run(const Step& step);
    void fail(const std::string& why);

    std::vector<Step> steps_;
    size_t next_ = 0;
    bool stepStarted_ = false;
    Clock::time_point stepStart_{};
    Clock::time_point origin_ = Clock::now();
    bool failed_ = false;
    bool quit_ = false;

    // What was printed last, so only changes print.
    std::string scene_;
    std::string session_;
    size_t players_ = 0;
    bool popupShown_ = false;
    int bots_ = -1;
    int frameCount_ = 0;
    std::set<std::string> tips_;
    // Per other player's storm: the last position and when it last changed.
    struct Seen {
        float x = 0.0f, z = 0.0f;
        double changedAt = -1.0;  // on the monotonic clock
        int moves = 0;
    };
    std::map<unsigned, Seen> remote_;
    bool localSpawned_ = false;
    double playAt_ = -1.0;
    // measure
    uint64_t rxStart_ = 0, txStart_ = 0;
    bool shotRequested_ = false;
    // Survivor and chat
    std::string queueText_;
    std::string boardTitle_;
    bool boardShown_ = false;
    int coinsBefore_ = 0;
    int peakAlive_ = 0;
    uint64_t matchKey_ = 0;                       // the match (its camera's handle) the peak belongs to
    std::weak_ptr<vt::NetworkRunner> playRunner_;  // the runner the play step ended in
    std::string chatTop_;
    std::set<uint64_t> labelsSeen_;
    bool dragPressed_ = false;
    void observeSurvivor();
    void observeChat();
    // follow and logged
    bool following_ = false;
    std::shared_ptr<std::vector<std::string>> logLines_;
    void follow();
};
