// Pictures of the skills in a real match scene through the offscreen SDL driver: a missile blast, a Fire
// attack, a storm hiding as another player sees it, and a mark line. Set VT_SHOT_DIR to keep them
// elsewhere than build/render_shots.
#include <cstdlib>
#include <filesystem>

#include <SDL.h>
#include <SDL_image.h>

#include "fakes/fake_network_runner.h"
#include "match/match_fixture.h"
#include "match/missile_update.h"
#include "platform/keyboard.h"
#include "platform/net.h"
#include "platform/render.h"
#include "scenes/world_templates.h"
#include "platform/sdl/window.h"
#include "storm/camera_follow.h"
#include "storm/storm_templates.h"
#include "storm/vorl_attack.h"
#include "storm/vorl_update.h"

namespace {

// Safe to call for every picture: create_directories makes missing parents and accepts a folder
// that exists. If the folder cannot be made it throws.
std::filesystem::path shotDir() {
    const char* env = std::getenv("VT_SHOT_DIR");
    const auto dir = env ? std::filesystem::path(env) : std::filesystem::path(VT_BINARY_DIR) / "render_shots";
    std::filesystem::create_directories(dir);
    return dir;
}

// Share of the picture's pixels for which the test holds.
template <class Test>
float share(const std::string& path, Test test) {
    // An unreadable picture counts as a share of 0, so the callers' lower bounds fail instead of
    // passing by accident.
    SDL_Surface* raw = IMG_Load(path.c_str());
    if (!raw) return 0.0f;
    // RGBA32 fixes the byte order to R, G, B, A on any machine, which is what lets p[0], p[1] and
    // p[2] be read as the channels whatever format the file had.
    SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(raw);
    int hits = 0;
    const auto* px = static_cast<const uint8_t*>(s->pixels);
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x) {
            // Rows are stepped by pitch, in bytes, because SDL may pad a row beyond w * 4.
            const uint8_t* p = px + y * s->pitch + x * 4;
            if (test(p[0], p[1], p[2])) ++hits;
        }
    const float total = static_cast<float>(s->w * s->h);
    SDL_FreeSurface(s);
    return static_cast<float>(hits) / total;
}

// Draws a Live match on a fake network, with player 1 as the local side and player 2 as the remote
// one. A test calls startWith() first to load the scene and spawn its storm, then moves the game
// on with frames() or seconds(). Each shoot() draws one more frame.
class SkillsRenderTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        // SDL reads this variable when it starts audio, so it has to be set before the window is
        // opened.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        vt::Keyboard::close();
        AudioFX::soundMuted = true;
        makeLocalization();
        fake = std::make_shared<vt::FakeNetworkRunner>();
        fake->connected = true;
        fake->players = {{1, "uid-local"}, {2, "uid-remote"}};
        MainManager::ActiveRunner = fake;
        // The mode lives in two statics, one an int and one the enum; both are set so that they
        // agree when the match loads.
        MenuNet::VorlMode = static_cast<int>(VorlMode::Live);
        GlobleDeclaration::vorlMode = VorlMode::Live;
        vt::sdl::WindowOptions o;
        o.width = 1280;
        o.height = 720;
        o.videoDriver = "offscreen";
        o.assetDir = std::filesystem::path(VT_BINARY_DIR) / "assets";
        o.maxFps = 0;
        std::string error;
        window_ = vt::sdl::Window::open(o, &error);
        ASSERT_TRUE(window_) << error;
        scenes::loadAssets(o.assetDir);
    }
    // Drops the scene while the window is still open, and leaves the base fixture for last. The
    // `fake` member keeps the runner alive throughout, since only the manager's reference to it is
    // cleared here.
    void TearDown() override {
        MainManager::ActiveRunner.reset();
        vt::Engine::reset();
        window_.reset();
        GameFixture::TearDown();
    }
    // Takes 0 for no symbol or 1 to 9 for one owned at 2; the list has ten entries, so a larger
    // number would index past its end. The user is prepared before loadMatch(), so the match
    // starts with these values.
    VorlUpdate& startWith(int symbol) {
        User::loggedIn().symbols.assign(10, 0);
        if (symbol > 0) User::loggedIn().symbols[static_cast<size_t>(symbol)] = 2;
        User::loggedIn().curSymbol = symbol;
        loadMatch();
        vt::NetworkObject* o = fake->spawn(storm_templates::PLAYER_STORM, vt::Vector3{-20.0f, 0.3f, -2.0f}, vt::math::IDENTITY,
                                           vt::SpawnOptions{.inputAuthority = 1});
        VorlUpdate& s = *o->getComponent<VorlUpdate>();
        vt::engine().mainCamera()->getComponent<CameraFollow>()->MyVorl = &s.gameObject();
        frames(2);
        if (auto* tutorial = vt::engine().find("/MainCanvas/Panel_tutorial")) tutorial->setActive(false);
        // Set after the first two frames, so nothing that runs in them can overwrite it.
        s.setWindSpeed(160.0f);
        return s;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            window_->pollEvents();
            window_->frame(1.0f / 60.0f);
        }
    }
    // Cuts off part frames: 2.2 s gives 132 frames, 0.01 s gives none.
    void seconds(float s) { frames(static_cast<int>(s * 60.0f)); }
    std::string shoot(const std::string& name) {
        const std::string path = (shotDir() / name).string();
        // ASSERT needs a void function, so a failed capture is recorded with EXPECT and the path
        // is returned all the same.
        EXPECT_TRUE(window_->frame(1.0f / 60.0f, path));
        return path;
    }

    std::shared_ptr<vt::FakeNetworkRunner> fake;
    std::unique_ptr<vt::sdl::Window> window_;
};

// For example (255, 140, 40) counts, while white fails on green and blue, and pure red fails on
// green.
bool orange(uint8_t r, uint8_t g, uint8_t b) { return r > 200 && g > 60 && g < 200 && b < 90; }

TEST_F(SkillsRenderTest, AMissileBlast) {
    VorlUpdate& s = startWith(0);
    s.invulnerable = false;
    const vt::Vector3 at = s.transform().position();
    vt::NetworkObject* o = fake->spawn(MissileUpdate::TEMPLATE, at + vt::Vector3{6.0f, -0.3f, 0.0f}, vt::math::IDENTITY,
                                       vt::SpawnOptions{.masterOwned = true});
    ASSERT_NE(o, nullptr);
    MissileUpdate& m = *o->getComponent<MissileUpdate>();
    seconds(2.2f);
    // Puts the storm two units from wherever the missile is by now, and adds back the 0.3 of
    // height taken off at the spawn.
    s.transform().setPosition(m.transform().position() + vt::Vector3{-2.0f, 0.3f, 0.0f});
    // Waits for at most 600 frames, so a missile that never finishes fails the next line instead
    // of hanging the test.
    for (int i = 0; i < 600 && !m.updateFinish; ++i) frames(1);
    ASSERT_TRUE(m.updateFinish);
    frames(12);
    // On a 1280x720 picture this asks for at least 277 orange pixels out of 921600.
    EXPECT_GT(share(shoot("missile_blast.png"), orange), 0.0003f);
}

TEST_F(SkillsRenderTest, AFireAttack) {
    VorlUpdate& s = startWith(4);
    s.moveDirection = vt::Vector3{1.0f, 0.0f, 0.0f};
    ASSERT_TRUE(s.skillSymact());
    seconds(0.8f);
    s.ExtraSymbolAttack();
    seconds(0.35f);
    // Makes sure an attack exists just before the shot, so the orange share is not measured on a
    // scene without one.
    ASSERT_NE(vt::engine().findObjectOfType<VorlAttack>(), nullptr);
    EXPECT_GT(share(shoot("fire_attack.png"), orange), 0.0005f);
}

TEST_F(SkillsRenderTest, AHiddenStormAsAnotherPlayerSeesIt) {
    VorlUpdate& mine = startWith(0);
    const vt::Vector3 at = mine.transform().localPosition() + vt::Vector3{3.0f, 0.0f, 1.0f};
    const VorlUpdate layout;  // for its properties' offsets
    const size_t n = static_cast<size_t>(layout.stateWords());
    // The storm's own words come first, and the transform's block follows from index n.
    std::vector<uint32_t> words(n + vt::NetworkTransform::WORDS, 0u);
    // T is deduced from the property alone, so a plain literal converts to its value type. Writing
    // at the property's own offset keeps the test independent of declaration order.
    const auto put = [&]<class T>(const vt::Networked<T>& property, const typename vt::Networked<T>::Value& v) {
        vt::NetCodec<T>::encode(v, &words[static_cast<size_t>(property.offset())]);
    };
    put(layout.windSpeed, 150.0f);
    put(layout.myColor, vt::Color{1.0f, 0.3f, 1.0f, 1.0f});
    put(layout.displayName, "Hider");
    put(layout.netPosition, at);
    put(layout.netScaleX, 1.0f);
    put(layout.IsAlive, true);
    const auto f = [&](size_t i, float v) { std::memcpy(&words[i], &v, 4); };
    f(n + 3, 1.0f);
    for (size_t i = 7; i < 10; ++i) f(n + i, 1.0f);
    vt::NetworkObject* o = fake->injectRemoteSpawn(storm_templates::PLAYER_STORM, 2, at, vt::math::IDENTITY,
                                                   vt::SpawnOptions{.inputAuthority = 2}, &words);
    ASSERT_NE(o, nullptr);
    fake->injectState(o->id(), words);
    VorlUpdate& theirs = *o->getComponent<VorlUpdate>();
    seconds(0.5f);
    shoot("hidden_storm_before.png");
    // The hide reaches their storm as an RPC instead of a direct call, so the receiving side is
    // what gets tested. The two pictures before the final checks are only for looking at.
    ASSERT_TRUE(fake->injectRpc(o->id(), 0, VorlUpdate::RPC_SKILL_HIDE, 2));
    seconds(1.0f);
    shoot("hidden_storm_blinking.png");
    seconds(1.5f);
    ASSERT_TRUE(theirs.isSkillHide);
    EXPECT_FALSE(theirs.getComponent<vt::MeshRenderer>()->enabled());
    shoot("hidden_storm_seen_by_other.png");
}

TEST_F(SkillsRenderTest, AMarkLine) {
    VorlUpdate& s = startWith(0);
    MainManager& manager = *MainManager::ofMainCamera();
    manager.setCoinNum(50);
    const vt::Vector3 c = s.transform().position();
    // Four corners of a 6 by 5 rectangle around the start, visited in order; the storm is moved
    // before each mark is set.
    for (const vt::Vector3& d : {vt::Vector3{-3, 0, -2}, vt::Vector3{3, 0, -2}, vt::Vector3{3, 0, 3}, vt::Vector3{-3, 0, 3}}) {
        s.transform().setPosition(c + d);
        s.skillMark();
    }
    s.transform().setPosition(c);
    s.skillMarkAction();
    // Ends when the index reaches 4, turns negative or 600 frames have passed; the assertion then
    // accepts only 4.
    for (int i = 0; i < 600 && s.markLineDrawIndex >= 0 && s.markLineDrawIndex < 4; ++i) frames(1);
    ASSERT_EQ(s.markLineDrawIndex, 4);
    const std::string path = shoot("mark_line.png");
    EXPECT_GT(share(path, [](uint8_t r, uint8_t g, uint8_t b) { return r > 180 && g < 120 && b < 120; }), 0.0005f);
}

}  // namespace
