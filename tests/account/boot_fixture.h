#pragma once
// The boot scene and the title placeholder in a fresh engine, with a fake application, memory
// preferences and a captured log; the game-wide statics the start-up touches are reset around each test.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "account/fire.h"
#include "account/load_main_menu_when_ready.h"
#include "common/user.h"
#include "fakes/fake_app.h"
#include "match/main_manager.h"
#include "platform/app.h"
#include "platform/backend_services.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "scenes/boot_scene.h"
#include "session/lobby_id_manager.h"

struct BootFixture : ::testing::Test {
    // Borrowed: SetUp keeps this pointer and then moves the owning unique_ptr into the installed
    // application.
    vt::FakeApplication* application = nullptr;
    std::vector<std::string> logLines;

    void SetUp() override {
        vt::Engine::reset();
        vt::MainThread::drain();
        auto app = std::make_unique<vt::FakeApplication>();
        app->device = "device-1";
        application = app.get();
        vt::installApplication(std::move(app));
        vt::installPreferences(vt::makeMemoryPreferences());
        vt::setLogSink([this](vt::LogLevel, const std::string& line) { logLines.push_back(line); }, true);
        resetStatics();
        scenes::registerBootScene(vt::engine());
        scenes::registerTitlePlaceholder(vt::engine());
    }
    void TearDown() override {
        vt::Engine::reset();
        vt::MainThread::drain();
        vt::installAuth(nullptr);
        vt::installDocs(nullptr);
        vt::installFunctions(nullptr);
        vt::installDependencyCheck(nullptr);
        resetStatics();
        // The sink captures this fixture, so it has to be replaced before the fixture is
        // destroyed.
        vt::setLogSink({});
    }
    static void resetStatics() {
        Fire::auth = nullptr;
        Fire::database = nullptr;
        Fire::functions = nullptr;
        Fire::BackendReady = false;
        Fire::versionNumber = "2.5.0";
        MainManager::coinMultiplier = 1;
        LobbyIdManager::OnLobbyIdReady.clear();
        LobbyIdManager::ActiveLoadingScreen = nullptr;
        LobbyIdManager::fallbackLobbyId = LobbyIdManager::DEFAULT_FALLBACK_LOBBY_ID;
        User::LogInChanged.clear();
        User::CoinsChange.clear();
        User::loggedIn() = UserData(0);
    }

    // A failed ASSERT here returns from boot() only; the calling test runs on with the failure
    // recorded.
    void boot() { ASSERT_TRUE(vt::engine().loadSceneNow(scenes::BOOT_SCENE_NAME)); }
    // Runs frames (pausing briefly so network answers can arrive) until pred holds.
    bool runUntil(const std::function<bool()>& pred, double seconds = 20.0) {
        // The limit is wall-clock time, while each frame advances the game by a fixed 1/60 s. The
        // condition is tested before the deadline, so one that already holds costs no frame.
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > end) return false;
            vt::engine().runFrame(1.0f / 60.0f);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return true;
    }
    static bool popupShown(const char* path) {
        // Hidden popups are inactive, hence the search that includes them; a popup that does not
        // exist counts as not shown.
        vt::GameObject* popup = vt::engine().findIncludingInactive(path);
        return popup && popup->activeSelf();
    }
    static bool anyPopup() {
        return popupShown(scenes::UPDATE_POPUP) || popupShown(scenes::MAINTENANCE_POPUP) ||
               popupShown(scenes::BAD_CONNECTION_POPUP);
    }
    static bool inTitle() { return vt::engine().activeSceneIndex() == scenes::TITLE_SCENE_INDEX; }
    bool logged(const std::string& text) const {
        for (const auto& l : logLines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
};
