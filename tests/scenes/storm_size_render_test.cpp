// How big the player's storm is drawn: through the offscreen window under the follow camera's pose, the
// pixels the storm changes must span what its wave particles make it at that wind (their start size,
// emitter radius and speed) and no more.
#include <SDL.h>
#include <SDL_image.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/sdl/window.h"
#include "storm/storm_fixture.h"
#include "storm/vorl_controls.h"
#include "render/offscreen_window.h"

namespace {

class StormSizeRenderTest : public StormFixture {
protected:
    void SetUp() override {
        StormFixture::SetUp();
        auto o = vt::testing::offscreenWindowOptions();
        o.fixedStep = true;
        vt::testing::openOffscreenWindow(window_, o);
        // A plain sea under the storm, so every changed pixel is the storm's.
        for (const char* ground : {"/earth", "/earth_west", "/earth_east"})
            vt::engine().find(ground)->getComponent<vt::MeshRenderer>()->color = vt::Color{0.09f, 0.27f, 0.48f, 1.0f};
    }
    void TearDown() override {
        window_.reset();
        StormFixture::TearDown();
    }
    struct Picture {
        int w = 0, h = 0;
        std::vector<uint32_t> pixels;
    };
    Picture capture(const std::string& name) {
        const vt::testing::Capture c = vt::testing::captureFrame(*window_, name);
        Picture p{c.w, c.h, {}};
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                uint32_t v;
                std::memcpy(&v, c.at(x, y), 4);
                p.pixels.push_back(v);
            }
        return p;
    }
    // Width in pixels of the region where two pictures differ noticeably.
    static int changedWidth(const Picture& a, const Picture& b) {
        int lo = a.w, hi = -1;
        for (int y = 0; y < a.h; ++y)
            for (int x = 0; x < a.w; ++x) {
                const uint32_t p = a.pixels[static_cast<size_t>(y * a.w + x)], q = b.pixels[static_cast<size_t>(y * b.w + x)];
                int most = 0;
                for (int k = 0; k < 3; ++k) most = std::max(most, std::abs(int((p >> (8 * k)) & 255) - int((q >> (8 * k)) & 255)));
                if (most < 8) continue;
                lo = std::min(lo, x);
                hi = std::max(hi, x);
            }
        return hi < lo ? 0 : hi - lo + 1;
    }
    std::unique_ptr<vt::sdl::Window> window_;
};

TEST_F(StormSizeRenderTest, TheStormIsDrawnAsWideAsItsWaveParticlesMakeIt) {
    useSinglePlayer();
    VorlUpdate& storm = spawnLocal(vt::Vector3{0.0f, 0.3f, 0.0f});
    storm.getComponent<VorlControls>()->setEnabled(false);
    const vt::Camera& camera = *vt::engine().mainCamera();
    const auto pixelsPerUnit = [&] {
        const vt::Vector3 a = vt::worldToScreenPoint(camera, storm.transform().position() - vt::Vector3{0.5f, 0.0f, 0.0f});
        const vt::Vector3 b = vt::worldToScreenPoint(camera, storm.transform().position() + vt::Vector3{0.5f, 0.0f, 0.0f});
        return b.x - a.x;
    };
    struct Case {
        float wind;
        float c;  // the wave particles' factor at that wind's scale
    };
    for (const Case k : {Case{30.0f, 1.0f}, Case{500.0f, (1.6f + 300.0f / 4800.0f * 5.4f - 1.6f) / 5.4f * 2.0f + 3.0f}}) {
        SCOPED_TRACE(k.wind);
        storm.gameObject().setActive(true);
        storm.setWindSpeed(k.wind);
        for (int i = 0; i < 240; ++i) window_->frame(1.0f / 60.0f);  // refit after 2 s, then full of particles
        const Picture with = capture("storm_" + std::to_string(int(k.wind)) + "mph.png");
        storm.gameObject().setActive(false);
        const Picture without = capture("storm_none.png");
        const float drawn = static_cast<float>(changedWidth(with, without)) / pixelsPerUnit();
        // At least one particle's start size across; at most the emitter, the drift of a particle's life
        // and the largest particle on each side.
        const float drift = k.c * 0.4f * 1.8f;
        EXPECT_GE(drawn, k.c * 3.0f * 0.8f) << drawn << " units across";
        EXPECT_LE(drawn, 2.0f * (k.c * 0.4f + drift) + k.c * 4.0f * 1.2f) << drawn << " units across";
    }
}

}  // namespace
