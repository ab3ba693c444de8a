// The match world drawn through the offscreen window from straight above a land area's east edge: the
// coast wanders but stays by the land's edge, a beach lies between the sea and the grass, the sea moves
// while the land stands still, buildings show their own roof colours and cast shadows, and a ground
// copy lying on top of another does not draw its see-through shores twice.
#include <SDL.h>
#include <SDL_image.h>

#include <cstdlib>
#include <filesystem>

#include "match/match_fixture.h"
#include "match/world_objects.h"
#include "platform/render.h"
#include "platform/sdl/window.h"
#include "storm/camera_follow.h"
#include "render/offscreen_window.h"

namespace {

using vt::Vector3;

// Land area 4 spans x -15..15 and z 6..26; its east edge is the coast under the camera.
constexpr float EDGE_X = 15.0f;
const Vector3 LOOK_AT{15.0f, 0.0f, 16.0f};

struct Rgb {
    int r, g, b;
};

struct Picture {
    int w = 0, h = 0;
    std::vector<Rgb> px;
    Rgb at(int x, int y) const { return px[static_cast<size_t>(y * w + x)]; }
};

bool water(Rgb c) { return c.b > c.g + 10 && c.b > c.r + 40; }
bool sand(Rgb c) { return c.r > 170 && c.g > 140 && c.b < 170 && c.r > c.b + 40; }
int brightness(Rgb c) { return c.r + c.g + c.b; }

class WorldLookRenderTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        auto o = vt::testing::offscreenWindowOptions();
        o.fixedStep = true;
        vt::testing::openOffscreenWindow(window_, o);
        loadMatch();
        vt::engine().find("/MainCanvas")->setActive(false);
        camera_ = vt::engine().mainCamera();
        camera_->getComponent<CameraFollow>()->setEnabled(false);
        lookFrom(12.0f);
    }
    void TearDown() override {
        window_.reset();
        GameFixture::TearDown();
    }
    // Straight down on a point from this height, north up the screen.
    void lookFrom(float height, const Vector3& at = LOOK_AT) {
        camera_->transform().setPosition(at + Vector3{0.0f, height, 0.0f});
        camera_->transform().setEulerAngles(Vector3{90.0f, 0.0f, 0.0f});
    }
    Picture capture(const std::string& name) {
        const vt::testing::Capture c = vt::testing::captureFrame(*window_, name);
        Picture p;
        p.w = c.w;
        p.h = c.h;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) p.px.push_back(Rgb{c.at(x, y)[0], c.at(x, y)[1], c.at(x, y)[2]});
        return p;
    }
    // Screen pixel (SDL's top-left origin) of a point on the ground.
    std::pair<int, int> pixelOf(const Vector3& world) const {
        const Vector3 s = vt::worldToScreenPoint(*camera_, world);
        return {static_cast<int>(s.x), vt::Screen::height() - 1 - static_cast<int>(s.y)};
    }
    float pixelsPerUnit() const { return static_cast<float>(pixelOf(LOOK_AT + Vector3{1, 0, 0}).first - pixelOf(LOOK_AT).first); }

    CityBlockUpdate& block(const Vector3& at, int cityKind) {
        vt::GameObject* o = vt::engine().instantiate("pre_city_block", at, vt::math::IDENTITY);
        auto* b = o->getComponent<CityBlockUpdate>();
        b->initBlock(cityKind);
        return *b;
    }

    std::unique_ptr<vt::sdl::Window> window_;
    vt::Camera* camera_ = nullptr;
};

TEST_F(WorldLookRenderTest, TheCoastWandersAlongTheLandsEdgeWithABeachBetweenSeaAndGrass) {
    const Picture p = capture("world_coast.png");
    ASSERT_GT(p.w, 0);
    const float unit = pixelsPerUnit();
    const int edge = pixelOf(Vector3{EDGE_X, 0, 0}).first;
    int lo = p.w, hi = -1, rows = 0, beached = 0;
    // Rows across the straight part of the edge, away from the corners.
    for (int y = std::max(0, pixelOf(Vector3{0, 0, 22}).second); y < std::min(p.h, pixelOf(Vector3{0, 0, 10}).second); y += 2) {
        int x = std::min(p.w - 1, edge + static_cast<int>(1.5f * unit));
        while (x > edge - 2 * unit && water(p.at(x, y))) --x;  // in from the sea to the first dry pixel
        ++rows;
        lo = std::min(lo, x);
        hi = std::max(hi, x);
        int sandy = 0;
        for (int k = 0; k < static_cast<int>(unit) && x - k >= 0; ++k) sandy += sand(p.at(x - k, y)) ? 1 : 0;
        if (sandy >= 3) ++beached;
    }
    ASSERT_GT(rows, 50);
    EXPECT_GE(hi - lo, static_cast<int>(0.25f * unit)) << "the waterline runs straight, from x " << lo << " to " << hi;
    EXPECT_GE(lo, edge - static_cast<int>(0.6f * unit)) << "the coast strays too far onto the land";
    EXPECT_LE(hi, edge + static_cast<int>(0.6f * unit)) << "the coast strays too far out to sea";
    EXPECT_GE(beached, rows * 9 / 10) << "rows with a beach at the waterline";
}

TEST_F(WorldLookRenderTest, TheSeaMovesWhileTheLandStandsStill) {
    const Picture a = capture("world_sea_a.png");
    for (int i = 0; i < 30; ++i) window_->frame(1.0f / 60.0f);
    const Picture b = capture("world_sea_b.png");
    ASSERT_EQ(a.px.size(), b.px.size());
    const float unit = pixelsPerUnit();
    const auto changed = [&](int x0, int x1) {
        int n = 0, all = 0;
        for (int y = 0; y < a.h; y += 3)
            for (int x = x0; x < x1; x += 3, ++all)
                n += std::abs(brightness(a.at(x, y)) - brightness(b.at(x, y))) > 12 ? 1 : 0;
        return static_cast<double>(n) / std::max(1, all);
    };
    const int edge = pixelOf(Vector3{EDGE_X, 0, 0}).first;
    EXPECT_GT(changed(edge + static_cast<int>(3 * unit), a.w), 0.05) << "share of sea pixels that changed";
    EXPECT_EQ(changed(0, edge - static_cast<int>(2 * unit)), 0.0) << "share of land pixels that changed";
}

TEST_F(WorldLookRenderTest, BuildingsShowTheirRoofColoursAndCastShadows) {
    vt::Random::seed(5);  // neither block draws an accent material
    const Vector3 concrete{10.0f, 0.0f, 16.0f}, sandstone{11.5f, 0.0f, 16.0f};
    CityBlockUpdate& a = block(concrete, 0);
    CityBlockUpdate& b = block(sandstone, 1);
    ASSERT_NE(vt::materialOf(*a.getComponent<vt::MeshRenderer>()).color, vt::materialOf(*b.getComponent<vt::MeshRenderer>()).color);
    lookFrom(8.0f, concrete);
    const Picture with = capture("world_blocks.png");
    const auto roofOf = [&](CityBlockUpdate& block) {
        const vt::Bounds box = block.getComponent<vt::MeshRenderer>()->bounds();
        return pixelOf(box.center + Vector3{0.0f, box.size.y * 0.5f, 0.0f});
    };
    const auto [ax, ay] = roofOf(a);
    const auto [bx, by] = roofOf(b);
    const Rgb ra = with.at(ax, ay), rb = with.at(bx, by);
    EXPECT_GT(std::abs(ra.r - rb.r) + std::abs(ra.g - rb.g) + std::abs(ra.b - rb.b), 40) << "the two roofs look alike";

    // Just past the roof's north-west corner lies its shadow (the sun stands south-east); without the
    // building the ground there is lighter.
    const vt::Bounds roof = a.getComponent<vt::MeshRenderer>()->bounds();
    const Vector3 shade = concrete + Vector3{-roof.size.x * 0.5f - 0.03f, 0.0f, roof.size.z * 0.5f + 0.03f};
    const auto [sx, sy] = pixelOf(shade);
    a.getComponent<vt::MeshRenderer>()->setEnabled(false);
    const Picture without = capture("world_blocks_without.png");
    EXPECT_LT(brightness(with.at(sx, sy)), brightness(without.at(sx, sy)) * 85 / 100) << "no shadow beside the building";
}

TEST_F(WorldLookRenderTest, CopiesOnTopOfEachOtherDrawTheShoreOnce) {
    // All three ground copies start on the main one; the shore's shallow water must look as it does
    // with the spares moved away.
    const Picture stacked = capture("world_copies_stacked.png");
    vt::engine().find("/earth_west")->transform().setPosition(Vector3{-200.0f, 0, 0});
    vt::engine().find("/earth_east")->transform().setPosition(Vector3{200.0f, 0, 0});
    const Picture apart = capture("world_copies_apart.png");
    const auto [x, y] = pixelOf(Vector3{EDGE_X + 0.9f, 0, 16.0f});
    const Rgb s = stacked.at(x, y), a = apart.at(x, y);
    EXPECT_LE(std::abs(s.r - a.r) + std::abs(s.g - a.g) + std::abs(s.b - a.b), 6);
}

}  // namespace
