/*
 * Checks how a lobby id is fetched through the fake functions client and what happens when no
 * usable one comes back. The fixture installs the client, then adds the manager and counts its
 * ready events in raised. A fetch first puts the fallback in place, and its answer arrives when
 * the main thread's queue is drained, so tests look at the id before and after the drain. The last
 * test drives the same fetch through the sign-in event, with the answer held back to make the
 * loading state visible.
 */
#include "boot_fixture.h"
#include "fakes/fake_auth.h"
#include "fakes/fake_functions.h"
#include "platform/functions.h"

namespace {

class LobbyIdFetch : public BootFixture {
protected:
    vt::FakeFunctionsClient* client = nullptr;
    LobbyIdManager* manager = nullptr;
    int raised = 0;
    bool lastArgument = false;

    void SetUp() override {
        BootFixture::SetUp();
        auto fake = std::make_unique<vt::FakeFunctionsClient>();
        // A borrowed pointer for scripting answers; the installed unique_ptr carries the
        // ownership.
        client = fake.get();
        vt::installFunctions(std::move(fake));
        manager = &vt::engine().createObject("Fire").addComponent<LobbyIdManager>();
        LobbyIdManager::OnLobbyIdReady.add([this](bool ok) { ++raised, lastArgument = ok; });
    }
};

TEST_F(LobbyIdFetch, EveryOutcomeEndsWithOneReadyEventAndAUsableName) {
    struct Case {
        const char* name;
        std::function<void(vt::FakeFunctionsClient&)> script;
        std::string expected;
    };
    const std::string fallback = LobbyIdManager::DEFAULT_FALLBACK_LOBBY_ID;
    const std::vector<Case> cases = {
        {"a name", [](auto& c) { c.results["getPhData"] = {{"id", "lobbyA"}}; }, "lobbyA"},
        {"other entries ignored", [](auto& c) { c.results["getPhData"] = {{"id", "lobbyB"}, {"n", 5}}; }, "lobbyB"},
        {"no id", [](auto& c) { c.results["getPhData"] = vt::Json::object(); }, fallback},
        {"id not a string", [](auto& c) { c.results["getPhData"] = {{"id", 7}}; }, fallback},
        {"empty id", [](auto& c) { c.results["getPhData"] = {{"id", ""}}; }, fallback},
        {"not a map", [](auto& c) { c.results["getPhData"] = "lobbyC"; }, fallback},
        {"faulted", [](auto& c) { c.script.failOps["getPhData"] = "internal error"; }, fallback},
        {"cancelled", [](auto& c) { c.script.cancelAll = true; }, fallback},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Results and script are both reset, because all cases share one client and a leftover
        // failure or hold would decide the next case.
        client->results.clear();
        client->script = {};
        c.script(*client);
        raised = 0;
        // A value that is neither the fallback nor an expected id shows that FetchLobbyId itself
        // puts the fallback in place before the answer arrives.
        manager->setLobbyId("previous");
        manager->FetchLobbyId();
        EXPECT_EQ(manager->lobbyId(), fallback) << "the fallback stands while the fetch runs";
        vt::MainThread::drain();
        // The second drain runs work queued by the first, and would also expose a second ready
        // event, as raised must still be 1.
        vt::MainThread::drain();
        EXPECT_EQ(manager->lobbyId(), c.expected);
        EXPECT_EQ(raised, 1);
        // The argument is true for failed and cancelled fetches too, so listeners learn that a
        // name is usable, not that the fetch succeeded.
        EXPECT_TRUE(lastArgument);
    }
}

TEST_F(LobbyIdFetch, NoClientAndTheFallbackSetting) {
    LobbyIdManager::fallbackLobbyId = "lanparty";
    client->script.failAll = true;
    manager->FetchLobbyId();
    vt::MainThread::drain();
    EXPECT_EQ(manager->lobbyId(), "lanparty");
    EXPECT_EQ(raised, 1);

    // With no client at all the fetch still ends in a ready event. The count is not reset here, so
    // it goes from 1 to 2.
    vt::installFunctions(nullptr);
    manager->FetchLobbyId();
    vt::MainThread::drain();
    EXPECT_EQ(manager->lobbyId(), "lanparty");
    EXPECT_EQ(raised, 2);
}

TEST_F(LobbyIdFetch, ASignInFetchesBehindTheLoadingScreenASignOutDoesNot) {
    auto fakeAuth = std::make_unique<vt::FakeAuthService>();
    vt::FakeAuthService* auth = fakeAuth.get();
    vt::installAuth(std::move(fakeAuth));
    std::vector<bool> loading;
    LobbyIdManager::ActiveLoadingScreen = [&](bool on) { loading.push_back(on); };
    client->results["getPhData"] = {{"id", "lobbyA"}};
    // Holding the answer keeps the fetch pending until release(), so the loading screen can be
    // seen on before it is seen off.
    client->script.holdAll = true;

    User::LogInChanged.invoke();  // nobody signed in
    EXPECT_TRUE(client->script.calls.empty());

    auth->user = vt::AuthUser{"u1", "", "", true};
    User::LogInChanged.invoke();
    EXPECT_EQ(client->script.calls.size(), 1u);
    EXPECT_EQ(loading, std::vector<bool>{true});
    client->script.release();
    vt::MainThread::drain();
    EXPECT_EQ(loading, (std::vector<bool>{true, false}));
    EXPECT_EQ(manager->lobbyId(), "lobbyA");
    EXPECT_EQ(raised, 1);

    // A fetch that ends after its component is gone still reports.
    User::LogInChanged.invoke();
    // holdAll is still set, so this second fetch is pending when the object goes. The frame in
    // between lets the destruction take effect before the answer is released.
    vt::engine().destroy(&manager->gameObject());
    vt::engine().runFrame(1.0f / 60.0f);
    client->script.release();
    vt::MainThread::drain();
    EXPECT_EQ(raised, 2);
}

}  // namespace
