/*
 * Each test starts from the state SetUp leaves: the engine and platform services are replaced
 * first, then the game's statics are reset. A test then usually loads texts and the match scene
 * through the helpers, which work on that same engine. The platform layer owns the fakes, and the
 * fixture watches them through raw pointers and a list of captured log lines.
 */
#pragma once
// A fresh engine, in-memory preferences, a scripted application and a recording audio device for each
// test, with the process-wide game statics put back to their start values.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/audio_fx.h"
#include "common/globle_declaration.h"
#include "common/localization_manager.h"
#include "common/user.h"
#include "fakes/fake_app.h"
#include "fakes/recording_audio.h"
#include "match/main_manager.h"
#include "menu/main_menu_buttons.h"
#include "menu/menu_net.h"
#include "platform/app.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/random.h"
#include "scenes/match_scene.h"

class GameFixture : public ::testing::Test {
protected:
    void SetUp() override {
        vt::Engine::reset();
        vt::Resources::clear();
        vt::installPreferences(vt::makeMemoryPreferences());
        auto application = std::make_unique<vt::FakeApplication>();
        // The pointer is taken before the move, because the unique_ptr is empty afterwards;
        // application_ and audio_ only observe and never delete.
        application_ = application.get();
        vt::installApplication(std::move(application));
        auto device = std::make_unique<vt::RecordingAudio>();
        audio_ = device.get();
        vt::installAudio(std::move(device));
        vt::Random::seed(1234);
        logLines_.clear();
        // The sink captures this, so TearDown has to replace it before the fixture is destroyed.
        vt::setLogSink([this](vt::LogLevel, const std::string& line) { logLines_.push_back(line); }, true);

        User::loggedIn() = UserData(0);
        MainManager::ActiveRunner.reset();
        MainManager::disconnected = false;
        MenuNet::VorlMode = 1;
        MenuNet::configDict.clear();
        AudioFX::soundMuted = false;
        MainMenuButtons::OnAuthenticatedCallback = nullptr;
        GlobleDeclaration::vorlMode = VorlMode::None;
        AudioFX::mute(false);
        LocalizationManager::streamingAssetsPath = std::filesystem::path(VT_SOURCE_DIR) / "data";
    }

    void TearDown() override {
        // The static shares ownership of the runner, so without this reset a test's fake would
        // live on after it.
        MainManager::ActiveRunner.reset();
        vt::Engine::reset();
        vt::setLogSink({});
    }

    // The services that outlive scenes, with the given language loaded.
    LocalizationManager& makeLocalization(const std::string& languageFile = "English.json") {
        LocalizationManager* texts = nullptr;
        vt::engine().build([&] {
            texts = &vt::engine().createObject("Services").addComponent<LocalizationManager>();
        });
        texts->LoadLocalizedText(languageFile);
        return *texts;
    }

    // Registers and loads the match scene; the set-up runs inside.
    MainManager& loadMatch() {
        scenes::registerMatchScene(vt::engine());
        // EXPECT is used because ASSERT can only return from a void function, and this one returns
        // a reference.
        EXPECT_TRUE(vt::engine().loadSceneNow(scenes::MATCH_SCENE_NAME));
        MainManager* manager = MainManager::ofMainCamera();
        EXPECT_NE(manager, nullptr);
        return *manager;
    }

    // Searches the lines since SetUp, so a message from an earlier step of the same test also
    // matches.
    bool logged(const std::string& part) const {
        for (const auto& line : logLines_)
            if (line.find(part) != std::string::npos) return true;
        return false;
    }

    vt::FakeApplication* application_ = nullptr;
    vt::RecordingAudio* audio_ = nullptr;
    std::vector<std::string> logLines_;
};
