/*
 * Lets tests drive the session manager without a network, by installing fake services and handing
 * it runners through its two static factories. A runner takes its behavior from the next... fields
 * at the moment it is made, so these must be set before the lobby join that creates it; a runner
 * already in use is changed through current(). Lobby joins are answered inside the call, and so
 * are session starts unless they are held. Tests then advance the engine and read what the current
 * runner recorded.
 */
#pragma once
// The game fixture plus the backend fakes and a scripted runner for every runner the session manager
// makes, so tests can answer lobby joins and session starts and play the other peers.
#include <memory>
#include <vector>

#include "account/fire.h"
#include "fakes/fake_auth.h"
#include "fakes/fake_docs.h"
#include "fakes/fake_moderation.h"
#include "fakes/fake_network_runner.h"
#include "match/match_fixture.h"
#include "platform/auth.h"
#include "platform/docs.h"
#include "platform/moderation.h"
#include "platform/net.h"
#include "session/lobby_id_manager.h"
#include "session/session_networking.h"

// A fake runner that answers the lobby join and the session start the way the test says.
class ScriptedRunner : public vt::FakeNetworkRunner {
public:
    bool lobbyOk = true;
    bool startOk = true;
    bool holdStart = false;  // the start's answer waits for answerStart()
    std::vector<std::pair<std::string, vt::AuthValues>> lobbyJoins;
    std::vector<vt::StartGameArgs> starts;
    std::string joinedName = "Live-1";  // the name of the session a fill-room start lands in
    std::optional<std::vector<vt::SessionInfo>> lobbyList;  // the list a lobby join delivers, before its answer

    void joinLobby(const std::string& lobby, const vt::AuthValues& auth,
                   std::function<void(const vt::StartResult&)> done) override {
        lobbyJoins.emplace_back(lobby, auth);
        connected = lobbyOk;
        // The list arrives before the join's answer, so the session manager can already have it
        // when the join completes. A refused join delivers no list.
        if (lobbyOk && lobbyList) {
            sessions = *lobbyList;
            raiseSessionListUpdated();
        }
        done(lobbyOk ? vt::StartResult{true, vt::ShutdownReason::Ok, ""} : vt::StartResult{false, vt::ShutdownReason::CustomAuthenticationFailed, "refused"});
    }
    void startGame(const vt::StartGameArgs& args, std::function<void(const vt::StartResult&)> done) override {
        // Recorded before it is answered, so a start that fails or is held still shows up in
        // starts.
        starts.push_back(args);
        pendingDone_ = std::move(done);
        if (!holdStart) answerStart();
    }
    void answerStart() {
        // The callback is taken out before it is called. A second answerStart then does nothing,
        // and a callback that starts another session can store a new one without losing it.
        auto done = std::exchange(pendingDone_, nullptr);
        if (!done) return;
        if (!startOk) {
            done({false, vt::ShutdownReason::GameNotFound, "no such session"});
            return;
        }
        // The session is filled in before the answer, so the callback can read it. An empty name
        // lands in joinedName, by default "Live-1", while a start for "Friend-1" gets a session of
        // that name. The reference to the last start is not used after the callback, which may add
        // another start and move the vector's elements.
        const auto& args = starts.back();
        session = vt::SessionInfo{args.sessionName.empty() ? joinedName : args.sessionName, 1, args.maxPlayers,
                                  args.isOpen, args.isVisible, args.properties};
        properties = args.properties;
        done({true, vt::ShutdownReason::Ok, ""});
    }

private:
    std::function<void(const vt::StartResult&)> pendingDone_;
};

class SessionFixture : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        auto authService = std::make_unique<vt::FakeAuthService>();
        // The plain pointer is taken before ownership moves to the installed service. It is good
        // only until TearDown installs null.
        auth_ = authService.get();
        vt::installAuth(std::move(authService));
        docs_ = std::make_shared<vt::FakeDocumentStore>();
        vt::installDocs(docs_);
        auto moderation = std::make_unique<vt::FakeModerationService>();
        moderation_ = moderation.get();
        vt::installModeration(std::move(moderation));
        Fire::auth = nullptr;
        Fire::database = nullptr;
        GlobleDeclaration::previousSessionName.clear();
        GlobleDeclaration::sessionName.clear();
        runners_.clear();
        // These hooks are static and capture this fixture, so TearDown must clear them before the
        // fixture is gone.
        SessionNetworking::onlineRunnerFactory = [this] { return makeRunner(false); };
        SessionNetworking::singlePlayerRunnerFactory = [this] { return makeRunner(true); };
        tips_.clear();
        SessionNetworking::showTips = [this](const std::string& text, float) { tips_.push_back(text); };
        vt::engine().registerScene(scenes::TITLE_SCENE_INDEX, scenes::TITLE_SCENE_NAME, [](vt::Engine&) {});
    }
    void TearDown() override {
        SessionNetworking::onlineRunnerFactory = nullptr;
        SessionNetworking::singlePlayerRunnerFactory = nullptr;
        SessionNetworking::showTips = nullptr;
        // The base tears the game down while the runners and the fake services are still there, so
        // objects can use them on their way out. They are released only afterwards.
        GameFixture::TearDown();
        runners_.clear();
        vt::installAuth(nullptr);
        vt::installDocs(nullptr);
        vt::installModeration(nullptr);
    }

    std::shared_ptr<vt::NetworkRunner> makeRunner(bool single) {
        auto runner = std::make_shared<ScriptedRunner>();
        runner->singlePlayer = single;
        // A new runner counts as unconnected until joinLobby sets the flag from lobbyOk.
        runner->connected = false;
        runner->lobbyOk = nextLobbyOk;
        runner->holdStart = nextHoldStart;
        runner->lobbyList = nextLobbyList;
        runners_.push_back(runner);
        return runner;
    }

    void signIn(const std::string& uid = "u1") { auth_->user = vt::AuthUser{uid, "", "Gale-7", true}; }

    // A session manager that survives scene loads, as the title scene makes it.
    SessionNetworking& makeSession() {
        SessionNetworking* made = nullptr;
        vt::engine().build([&] { made = &vt::engine().createObject("SessionNetworking").addComponent<SessionNetworking>(); });
        vt::engine().runFrames(2);
        return *made;
    }

    // Null without a session manager, and also while the manager has no runner, since a
    // dynamic_cast of null gives null.
    ScriptedRunner* current() const {
        SessionNetworking* s = SessionNetworking::Instance();
        return s ? dynamic_cast<ScriptedRunner*>(s->runner()) : nullptr;
    }
    // Runs frames until the predicate holds (at most `frames`).
    bool runUntil(const std::function<bool()>& done, int frames = 600) {
        // The predicate is tested before each frame and once more after the last, so a condition
        // met by the final frame still counts.
        for (int i = 0; i < frames; ++i) {
            if (done()) return true;
            vt::engine().runFrames(1);
        }
        return done();
    }

    bool nextLobbyOk = true;
    bool nextHoldStart = false;  // session starts wait for answerStart()
    std::optional<std::vector<vt::SessionInfo>> nextLobbyList;
    vt::FakeAuthService* auth_ = nullptr;
    std::shared_ptr<vt::FakeDocumentStore> docs_;
    vt::FakeModerationService* moderation_ = nullptr;
    std::vector<std::shared_ptr<ScriptedRunner>> runners_;
    std::vector<std::string> tips_;
};
