/*
 * Gives each storm test a fresh engine, fresh services and known static values, then a scene the
 * storm code can find its objects in by path. A test first picks a runner with useSinglePlayer or
 * useFake, which puts it in MainManager::ActiveRunner, and only then spawns storms through it.
 * Remote storms are driven by raw state words: RemoteState is encoded at the property offsets of
 * VorlUpdate, the transform's words are appended, and the fake runner injects the result. TearDown
 * lets go of the runner before it resets the engine and clears the hooks that point into the test.
 */
#pragma once
// A small match scene for storm tests: the three ground copies (200 wide), the match manager on the main
// camera (its world routines switched off), the HUD objects the storm reads, the storm templates, and a
// runner (single-player or the scriptable fake) that the test picks.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/audio_fx.h"
#include "common/globle_declaration.h"
#include "common/user.h"
#include "fakes/fake_app.h"
#include "fakes/fake_network_runner.h"
#include "fakes/recording_audio.h"
#include "match/main_manager.h"
#include "menu/menu_net.h"
#include "platform/app.h"
#include "platform/audio.h"
#include "platform/docs.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/net.h"
#include "platform/prefs.h"
#include "platform/random.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "scenes/match_scene.h"
#include "storm/robot_update.h"
#include "storm/storm_templates.h"
#include "storm/vorl_update.h"

// Every networked value of a storm, as the game writes and reads it.
struct StormValues {
    float windSpeed = 0.0f;
    vt::Color myColor{0.0f};
    std::string displayName;
    int symType = 0, symLevel = 0;
    bool isFighting = false;
    vt::Vector3 netPosition{0.0f};
    float netScaleX = 0.0f;
    vt::Vector3 vorlProperty{0.0f};
    std::string pID;
    int curSkin = 0;  // read only: nothing writes it
    bool isAlive = false;
};
// Assigns through the storm's properties, as game code does. curSkin is left out, so a value set
// there in v has no effect.
inline void writeValues(VorlUpdate& s, const StormValues& v) {
    s.windSpeed = v.windSpeed;
    s.myColor = v.myColor;
    s.displayName = v.displayName;
    // The property holds 8 bits, so the cast wraps: 256 would be stored as 0.
    s.symType = static_cast<uint8_t>(v.symType);
    s.symLevel = static_cast<uint8_t>(v.symLevel);
    s.isFighting = v.isFighting;
    s.netPosition = v.netPosition;
    s.netScaleX = v.netScaleX;
    s.vorlProperty = v.vorlProperty;
    s.pID = v.pID;
    s.IsAlive = v.isAlive;
}
inline StormValues readValues(const VorlUpdate& s) {
    // The values are matched by position, so their order must be that of the fields in
    // StormValues. Swapping two neighbours of the same type, such as symType and symLevel, would
    // still compile.
    return StormValues{s.windSpeed,       s.myColor,   s.displayName,  s.symType, s.symLevel, s.isFighting,
                       s.netPosition,     s.netScaleX, s.vorlProperty, s.pID,     s.curSkin,   s.IsAlive};
}

class StormFixture : public ::testing::Test {
protected:
    // The engine, the services and the game's statics outlive a test, so each is put back here.
    // Some tests also call SetUp and TearDown in their own body to start over, so neither may
    // count on running just once.
    void SetUp() override {
        vt::Engine::reset();
        // Has to come before the templates and assets are registered below, or it would wipe them.
        vt::Resources::clear();
        vt::installPreferences(vt::makeMemoryPreferences());
        auto application = std::make_unique<vt::FakeApplication>();
        // The plain pointer is taken before the move, since the unique_ptr is empty afterwards. It
        // owns nothing and is good only while this application stays installed.
        application_ = application.get();
        vt::installApplication(std::move(application));
        vt::installAudio(std::make_unique<vt::RecordingAudio>());
        vt::installDocs(nullptr);
        // A fixed seed makes random choices the same in every run.
        vt::Random::seed(99);
        logLines.clear();
        // The sink captures this fixture, so TearDown must replace it before the fixture is gone.
        vt::setLogSink([this](vt::LogLevel, const std::string& line) { logLines.push_back(line); }, true);

        User::loggedIn() = UserData(0);
        User::loggedIn().displayName = "Tester";
        User::loggedIn().userid = "uid-local";
        MainManager::ActiveRunner.reset();
        MainManager::FAR_FROM_ME_DIST_VORL = 30.0f;
        MenuNet::VorlMode = static_cast<int>(VorlMode::Offline);
        GlobleDeclaration::vorlMode = VorlMode::Offline;
        // Tests that count sounds switch this off themselves, after SetUp.
        AudioFX::soundMuted = true;
        VorlUpdate::survivorMatchStarted = nullptr;

        registerStormTemplates();
        vt::Resources::registerTemplate("pre_label_score", [](vt::Engine& e) -> vt::GameObject& {
            vt::GameObject& o = e.createObject("label_score");
            o.addComponent<vt::Text>();
            return o;
        });
        // "vor_0" and "vor_21" exist so that only the skin-number range can refuse them.
        for (const char* t : {"vor_0", "vor_1", "vor_2", "vor_8", "vor_21", "gal_1"}) vt::Resources::registerAsset(t);
        // Comes last, so that the components it adds find the statics, templates and assets above
        // in place.
        buildScene();
    }

    void TearDown() override {
        // ActiveRunner and the fixture's own pointer share the runner, so both must be dropped
        // before it can be destroyed, and that is done while the engine still has its objects.
        MainManager::ActiveRunner.reset();
        single.reset();
        fake.reset();
        vt::Engine::reset();
        vt::installDocs(nullptr);
        VorlUpdate::survivorMatchStarted = nullptr;
        vt::setLogSink({});
    }

    // The names and the nesting matter as much as the components: objects are looked up by full
    // path, such as "/MainCanvas/Panel_hud/Text_mph", so a renamed or moved object would no longer
    // be found.
    void buildScene() {
        vt::engine().build([&] {
            auto& e = vt::engine();
            for (const char* name : {"earth", "earth_west", "earth_east"}) {
                vt::GameObject& g = e.createObject(name);
                g.addComponent<vt::MeshRenderer>().setMesh(vt::MeshRenderer::Mesh::Quad, vt::Vector3{200.0f, 0.0f, 80.0f});
            }
            vt::GameObject& canvas = e.createObject("MainCanvas");
            canvas.addComponent<vt::Canvas>();
            vt::GameObject& hud = e.createObject("Panel_hud", &canvas);
            hud.addComponent<vt::RectTransform>().sizeDelta = vt::Vector2{300.0f, 40.0f};
            hud.addComponent<vt::Image>();
            for (const char* name : {"Text_mph", "Text_cat", "Text_name"}) e.createObject(name, &hud).addComponent<vt::Text>();
            e.createObject("Image_indc", &hud).addComponent<vt::RectTransform>();
            e.createObject("Name_layer", &canvas);
            for (const char* name : {"Image_property_r", "Image_property_g", "Image_property_b"}) {
                vt::GameObject& bar = e.createObject(name, &canvas);
                bar.addComponent<vt::Image>();
                e.createObject("fill", &bar).addComponent<vt::RectTransform>();
            }
            scenes::buildJoystick(canvas);  // the match scene's own

            // The camera and its manager come after the ground and the canvas, because the finds
            // below need those objects to exist already.
            vt::GameObject& cam = e.createObject("Main Camera");
            cam.setTag("MainCamera");
            cam.transform().setPosition(vt::Vector3{0.0f, 12.0f, -4.3f});
            cam.transform().setEulerAngles(vt::Vector3{68.0f, 0.0f, 0.0f});
            cam.addComponent<vt::Camera>();
            auto& mm = cam.addComponent<MainManager>();
            mm.earth = e.find("/earth");
            mm.earthWest = e.find("/earth_west");
            mm.earthEast = e.find("/earth_east");
            mm.preLabelName = storm_templates::NAME_LABEL;
            mm.preVorlRobot = storm_templates::BOT_STORM;
            mm.preLabelScore = "pre_label_score";
            mm.imagePropertyR = e.find("/MainCanvas/Image_property_r");
            mm.imagePropertyG = e.find("/MainCanvas/Image_property_g");
            mm.imagePropertyB = e.find("/MainCanvas/Image_property_b");
            manager_ = &mm;
        });
        // The world population is not part of these tests.
        manager_->setEnabled(false);
    }

    // Usable only between SetUp and TearDown, as the manager belongs to the engine's scene.
    MainManager& manager() { return *manager_.get(); }

    // The typed pointer is for the tests, ActiveRunner is what the game code uses. Calling this
    // again swaps in a new runner but leaves objects already in the scene alone, so loops destroy
    // their storm themselves.
    void useSinglePlayer() {
        single = std::make_shared<vt::SinglePlayerRunner>();
        MainManager::ActiveRunner = single;
    }
    void useFake() {
        fake = std::make_shared<vt::FakeNetworkRunner>();
        fake->connected = true;
        // Player 1 has the same user id as the user logged in by SetUp, player 2 is the default
        // owner in spawnRemote, and player 3 serves as an outsider.
        fake->players = {{1, "uid-local"}, {2, "uid-remote"}, {3, "uid-third"}};
        MainManager::ActiveRunner = fake;
    }

    // The local storm, spawned by the runner in use and started (one frame).
    VorlUpdate& spawnLocal(const vt::Vector3& at = vt::Vector3{0.0f}) {
        // SetUp leaves ActiveRunner empty, so a runner must have been picked before this line.
        vt::NetworkRunner& runner = *MainManager::ActiveRunner;
        vt::NetworkObject* o = runner.spawn(storm_templates::PLAYER_STORM, at, vt::math::IDENTITY,
                                            vt::SpawnOptions{.inputAuthority = runner.localPlayer()});
        EXPECT_NE(o, nullptr);
        // This frame counts in tests that measure time in frames.
        vt::engine().runFrames(1);
        return *o->gameObject().getComponent<VorlUpdate>();
    }

    // Another player's storm on the fake runner, with its state block as given.
    struct RemoteState {
        float wind = 100.0f;
        // A storm at exactly zero is never placed, so a test that needs a visible remote storm has
        // to give a position.
        vt::Vector3 position{0.0f};
        float scale = 0.2f;
        vt::Vector3 property{0.0f};
        bool fighting = true;
        // Plain ints, so that a test can also send types and levels that do not exist.
        int symType = 0, symLevel = 0;
        bool alive = true;
    };
    // Builds the storm's block without a live storm. Words that are not set below, such as the one
    // for curSkin, stay 0.
    static std::vector<uint32_t> words(const RemoteState& s) {
        const VorlUpdate layout;  // for its properties' offsets
        std::vector<uint32_t> w(static_cast<size_t>(layout.stateWords()), 0u);
        // T is deduced from the property alone, because the nested Value type takes no part in
        // deduction. That lets a plain literal like "Remote" convert to the property's value type.
        const auto put = [&w]<class T>(const vt::Networked<T>& property, const typename vt::Networked<T>::Value& v) {
            vt::NetCodec<T>::encode(v, &w[static_cast<size_t>(property.offset())]);
        };
        put(layout.windSpeed, s.wind);
        put(layout.myColor, vt::Color{1.0f});
        put(layout.displayName, "Remote");
        // Written as bare words without the codec, so the number arrives exactly as the test gave
        // it.
        w[static_cast<size_t>(layout.symType.offset())] = static_cast<uint32_t>(s.symType);
        w[static_cast<size_t>(layout.symLevel.offset())] = static_cast<uint32_t>(s.symLevel);
        put(layout.isFighting, s.fighting);
        put(layout.netPosition, s.position);
        put(layout.netScaleX, s.scale);
        put(layout.vorlProperty, s.property);
        put(layout.pID, "uid-remote");
        put(layout.IsAlive, s.alive);
        return w;
    }
    // The whole object's words: the storm's block, then the network transform's (at rest).
    static std::vector<uint32_t> objectWords(const RemoteState& s) { return objectWords(words(s)); }
    static std::vector<uint32_t> objectWords(std::vector<uint32_t> w) {
        std::vector<uint32_t> t(vt::NetworkTransform::WORDS, 0u);
        const float one = 1.0f;
        // Copies the bits of 1.0f. A plain assignment would convert it and store the integer 1,
        // which reads back as a tiny float.
        std::memcpy(&t[3], &one, 4);  // rotation w
        for (int i = 7; i < 10; ++i) std::memcpy(&t[static_cast<size_t>(i)], &one, 4);
        // The transform's words go behind the storm's block, so the property offsets, which count
        // from the start of that block, stay valid.
        w.insert(w.end(), t.begin(), t.end());
        return w;
    }
    // Unlike spawnLocal this runs no frame, so a test must run some itself before it looks at
    // anything the storm does in its updates. The same words are used for the spawn and for the
    // update that follows.
    VorlUpdate& spawnRemote(const RemoteState& s, vt::PlayerRef owner = 2) {
        const std::vector<uint32_t> w = objectWords(s);
        vt::NetworkObject* o = fake->injectRemoteSpawn(storm_templates::PLAYER_STORM, owner, s.position,
                                                       vt::math::IDENTITY, vt::SpawnOptions{.inputAuthority = owner}, &w);
        EXPECT_NE(o, nullptr);
        VorlUpdate& storm = *o->gameObject().getComponent<VorlUpdate>();
        // The spawn's own local writes stand until the owner's next update, which follows at once here.
        EXPECT_TRUE(fake->injectState(storm.networkId(), w));
        return storm;
    }
    // Replaces the whole block, not single values: whatever the test leaves at its default in s is
    // sent as that default.
    void setRemoteState(VorlUpdate& storm, const RemoteState& s) {
        EXPECT_TRUE(fake->injectState(storm.networkId(), objectWords(s)));
    }

    // Bots are made by the engine and not by the runner, so they need no owner. The wind is set
    // before the bot's first frame.
    RobotUpdate& makeBot(const vt::Vector3& at, float wind) {
        vt::GameObject* o = vt::engine().instantiate(storm_templates::BOT_STORM, at, vt::math::IDENTITY);
        auto* bot = o->getComponent<RobotUpdate>();
        bot->setWindSpeed(wind);
        return *bot;
    }

    // A touchable object with a trigger of the given tag.
    vt::GameObject& touchable(const std::string& tag, const vt::Vector3& at, float size = 1.0f) {
        // The object is handed out through this captured pointer, as the callback itself returns
        // nothing. The tag serves as the object's name too.
        vt::GameObject* made = nullptr;
        vt::engine().build([&] {
            made = &vt::engine().createObject(tag);
            made->setTag(tag);
            made->transform().setPosition(at);
            made->addComponent<vt::BoxCollider>().size = vt::Vector3{size};
        });
        return *made;
    }

    // Looks for a part of a line in everything logged since SetUp, so a match from earlier in the
    // same test counts as well.
    bool logged(const std::string& part) const {
        for (const auto& l : logLines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }

    std::string hudText(const char* name) {
        vt::GameObject* o = vt::engine().find(std::string("/MainCanvas/Panel_hud/") + name);
        // A missing object gives a text that no HUD value equals, so the comparison fails with a
        // readable message instead of a crash.
        return o ? o->getComponent<vt::Text>()->text : "<none>";
    }

    vt::FakeApplication* application_ = nullptr;
    vt::Ref<MainManager> manager_;
    std::shared_ptr<vt::SinglePlayerRunner> single;
    // Kept with its own type, because the tests need what the plain runner interface lacks:
    // injecting state and calls, and reading what was sent.
    std::shared_ptr<vt::FakeNetworkRunner> fake;
    std::vector<std::string> logLines;
};
