// Offscreen frames checked pixel by pixel: axes and origins, each primitive and widget kind, fonts.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <functional>

#include "platform/keyboard.h"
#include "platform/render.h"
#include "platform/sdl/ui_events.h"
#include "platform/sdl/window.h"
#include "platform/ui.h"
#include "platform/ui_list.h"
#include "render/scene_helpers.h"

namespace vt {
namespace {

using namespace vt::testing;

std::filesystem::path outDir() {
    const auto dir = std::filesystem::path(VT_BINARY_DIR) / "render_shots";
    std::filesystem::create_directories(dir);
    return dir;
}

// A captured frame read back from its PNG, addressed like the screen: origin bottom-left.
class Shot {
public:
    explicit Shot(const std::string& path) {
        SDL_Surface* raw = IMG_Load(path.c_str());
        if (raw) {
            s_ = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
            SDL_FreeSurface(raw);
        }
    }
    ~Shot() {
        if (s_) SDL_FreeSurface(s_);
    }
    bool ok() const { return s_ != nullptr; }
    int w() const { return s_->w; }
    int h() const { return s_->h; }
    SDL_Color at(int x, int y) const {
        const auto* p = static_cast<const Uint8*>(s_->pixels) + (h() - 1 - y) * s_->pitch + x * 4;
        return SDL_Color{p[0], p[1], p[2], p[3]};
    }
    // Centre and bounds of the pixels that pass the test, inside an optional region.
    struct Blob {
        int count = 0;
        float cx = 0, cy = 0;
        int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
    };
    Blob find(const std::function<bool(SDL_Color)>& pred, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1) const {
        if (x1 < 0) x1 = w();
        if (y1 < 0) y1 = h();
        Blob b;
        double sx = 0, sy = 0;
        for (int y = std::max(0, y0); y < std::min(h(), y1); ++y)
            for (int x = std::max(0, x0); x < std::min(w(), x1); ++x)
                if (pred(at(x, y))) {
                    ++b.count;
                    sx += x;
                    sy += y;
                    b.minX = std::min(b.minX, x);
                    b.maxX = std::max(b.maxX, x);
                    b.minY = std::min(b.minY, y);
                    b.maxY = std::max(b.maxY, y);
                }
        if (b.count) {
            b.cx = static_cast<float>(sx / b.count);
            b.cy = static_cast<float>(sy / b.count);
        }
        return b;
    }

private:
    SDL_Surface* s_ = nullptr;
};

bool near(SDL_Color c, int r, int g, int b, int tol = 40) {
    return std::abs(c.r - r) <= tol && std::abs(c.g - g) <= tol && std::abs(c.b - b) <= tol;
}
auto isColor(int r, int g, int b, int tol = 40) {
    return [=](SDL_Color c) { return near(c, r, g, b, tol); };
}

class RenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        Engine::reset();
        ui::resetState();
        Keyboard::close();
    }
    void TearDown() override {
        window_.reset();
        Engine::reset();
    }
    void open(int w, int h, const std::filesystem::path& assets = {}) {
        sdl::WindowOptions o;
        o.width = w;
        o.height = h;
        o.videoDriver = "offscreen";
        o.assetDir = assets;
        o.maxFps = 0;
        std::string error;
        window_ = sdl::Window::open(o, &error);
        ASSERT_TRUE(window_) << error;
    }
    // Runs frames and captures the last one.
    std::string shoot(const std::string& name, int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            window_->pollEvents();
            window_->frame(1.0f / 60.0f);
        }
        const std::string path = (outDir() / name).string();
        EXPECT_TRUE(sdl::captureScreen(path));
        return path;
    }
    std::unique_ptr<sdl::Window> window_;
};

// ---- orientation ---------------------------------------------------------------------------------------

struct OrientationCase {
    const char* name;
    int w, h;
    bool satellite;
};

class OrientationTest : public RenderTest, public ::testing::WithParamInterface<OrientationCase> {};

// +x must show to the right of the storm and +z above it, in landscape, portrait and the top-down view;
// a rectangle anchored bottom-left must show bottom-left. A mirrored axis or an unflipped y fails here.
TEST_P(OrientationTest, AxesAndScreenOriginShowWhereTheGameExpects) {
    const auto& c = GetParam();
    open(c.w, c.h);
    const Vector3 storm{20.0f, 0.0f, -7.0f};
    makeMatchCamera(storm, c.satellite);
    addMesh(engine().createObject("storm"), MeshRenderer::Mesh::Disc, Vector3{1.2f}, Color{1, 1, 1, 1}, "Vortane")
        .transform().setPosition(storm);
    GameObject& east = engine().createObject("east");
    addMesh(east, MeshRenderer::Mesh::Box, Vector3{0.8f}, Color{1, 0, 0, 1});
    east.transform().setPosition(storm + Vector3{3, 0, 0});
    GameObject& north = engine().createObject("north");
    addMesh(north, MeshRenderer::Mesh::Box, Vector3{0.8f}, Color{0, 1, 0, 1});
    north.transform().setPosition(storm + Vector3{0, 0, 3});
    GameObject& canvas = makeCanvas();
    makeRect(canvas, "corner", Vector2{0, 0}, Vector2{0, 0}, Vector2{10, 10}, Vector2{60, 40})
        .addComponent<Image>()
        .color = Color{1, 0, 1, 1};

    Shot shot(shoot(std::string("orientation_") + c.name + ".png"));
    ASSERT_TRUE(shot.ok());
    const auto white = shot.find(isColor(255, 255, 255, 10));
    const auto red = shot.find([](SDL_Color p) { return p.r > 100 && p.g < 40 && p.b < 40; });
    const auto green = shot.find([](SDL_Color p) { return p.g > 100 && p.r < 40 && p.b < 40; });
    const auto magenta = shot.find(isColor(255, 0, 255, 10));
    ASSERT_GT(white.count, 20);
    ASSERT_GT(red.count, 20);
    ASSERT_GT(green.count, 20);
    EXPECT_GT(red.cx, white.cx + 10) << "+x is not to the right";
    EXPECT_LT(std::abs(red.cy - white.cy), std::abs(red.cx - white.cx)) << "+x moved vertically";
    EXPECT_GT(green.cy, white.cy + 10) << "+z is not above";
    EXPECT_LT(std::abs(green.cx - white.cx), 8.0f) << "+z moved sideways";
    // The storm sits at the screen point the game computes for it.
    const Vector3 p = worldToScreenPoint(*engine().mainCamera(), storm);
    EXPECT_NEAR(white.cx, p.x, 4.0f);
    EXPECT_NEAR(white.cy, p.y, 4.0f);
    EXPECT_EQ(magenta.count, 60 * 40);
    EXPECT_EQ(magenta.minX, 10);
    EXPECT_EQ(magenta.minY, 10);
    // Nothing else is drawn at the top-right: the sea.
    EXPECT_TRUE(near(shot.at(c.w - 3, c.h - 3), 26, 92, 168, 3));
}

INSTANTIATE_TEST_SUITE_P(Poses, OrientationTest,
                         ::testing::Values(OrientationCase{"landscape", 640, 360, false},
                                           OrientationCase{"portrait", 360, 640, false},
                                           OrientationCase{"satellite", 640, 360, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- every primitive and widget kind -------------------------------------------------------------------

// A 2x2 checker of red and yellow, written as the asset "tiles/checker".
std::filesystem::path writeAssets() {
    const auto dir = std::filesystem::temp_directory_path() / ("vt_render_assets_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "tiles");
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_RGBA32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const bool red = ((x / 32) + (y / 32)) % 2 == 0;
            static_cast<Uint32*>(s->pixels)[y * (s->pitch / 4) + x] =
                SDL_MapRGBA(s->format, 255, red ? 0 : 255, 0, 255);
        }
    IMG_SavePNG(s, (dir / "tiles/checker.png").string().c_str());
    // A frame: a red band of 8 pixels round a white middle.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const bool band = x < 8 || y < 8 || x >= 56 || y >= 56;
            static_cast<Uint32*>(s->pixels)[y * (s->pitch / 4) + x] = SDL_MapRGBA(s->format, 255, band ? 0 : 255, band ? 0 : 255, 255);
        }
    IMG_SavePNG(s, (dir / "tiles/frame.png").string().c_str());
    SDL_FreeSurface(s);
    return dir;
}

TEST_F(RenderTest, SceneWithEveryPrimitiveAndWidgetShowsEachWhereItBelongs) {
    const auto assets = writeAssets();
    open(960, 540, assets);
    makeMatchCamera(Vector3{0.0f});
    Camera& cam = *engine().mainCamera();

    // Ground: one quad per tile, a textured one and one whose texture is missing (flat colour).
    GameObject& tileA = engine().createObject("tile_a");
    addMesh(tileA, MeshRenderer::Mesh::Quad, Vector3{4, 0, 4}, Color{1, 1, 1, 1}, "Earth").texture = "tiles/checker";
    tileA.transform().setPosition(Vector3{-6, 0, -3.5f});
    GameObject& tileB = engine().createObject("tile_b");
    addMesh(tileB, MeshRenderer::Mesh::Quad, Vector3{4, 0, 4}, Color{0.2f, 0.7f, 0.2f, 1}, "Earth").texture =
        "tiles/none";
    tileB.transform().setPosition(Vector3{6, 0, 2});
    // A block on the ground, drawn above the ground layer.
    GameObject& block = engine().createObject("block");
    addMesh(block, MeshRenderer::Mesh::Box, Vector3{1, 1, 1}, Color{0.9f, 0.5f, 0.1f, 1});
    block.transform().setPosition(Vector3{6, 0.5f, 2});
    // Particles, orange, prewarmed so they are there in the first frame.
    GameObject& fx = engine().createObject("fx");
    fx.transform().setPosition(Vector3{-3, 0, -1});
    auto& ps = fx.addComponent<ParticleSystem>();
    ps.startColorMin = ps.startColorMax = Color{1, 0.5f, 0, 1};
    ps.startSizeMin = ps.startSizeMax = 0.6f;
    ps.startSpeedMin = ps.startSpeedMax = 0.2f;
    ps.fadeOut = false;
    ps.emissionRate = 40;
    ps.shapeRadius = 0.3f;
    ps.simulate(1.0f);
    // A mark line, magenta to cyan.
    GameObject& lineObj = engine().createObject("line");
    auto& line = lineObj.addComponent<LineRenderer>();
    line.sortingLayer = "MarkLine";
    line.setPositions({Vector3{0, 0, 2.5f}, Vector3{4, 0, 2.5f}});
    line.startWidth = line.endWidth = 0.3f;
    line.startColor = Color{1, 0, 1, 1};
    line.endColor = Color{0, 1, 1, 1};
    line.numCapVertices = 6;

    GameObject& canvas = makeCanvas();
    GameObject& panel = makeRect(canvas, "panel", Vector2{0, 1}, Vector2{0, 1}, Vector2{10, -10}, Vector2{420, 250});
    panel.addComponent<Image>().color = Color{1, 1, 1, 1};
    GameObject& label = makeRect(panel, "label", Vector2{0, 1}, Vector2{0, 1}, Vector2{10, -10}, Vector2{300, 40});
    auto& labelText = label.addComponent<Text>();
    labelText.text = "Score 123";
    labelText.color = Color{0, 0, 0, 1};
    labelText.align = Text::Align::Left;
    GameObject& tagged = makeRect(panel, "tagged", Vector2{0, 1}, Vector2{0, 1}, Vector2{10, -60}, Vector2{300, 40});
    auto& taggedText = tagged.addComponent<Text>();
    taggedText.text = "<color=#FF0000FF>Red</color> Blue";
    taggedText.color = Color{0, 0, 1, 1};
    taggedText.align = Text::Align::Left;
    GameObject& cjk = makeRect(panel, "cjk", Vector2{0, 1}, Vector2{0, 1}, Vector2{10, -110}, Vector2{300, 40});
    auto& cjkText = cjk.addComponent<Text>();
    cjkText.text = "中文 日本語 🏆";
    cjkText.color = Color{0, 0, 0, 1};
    cjkText.align = Text::Align::Left;
    GameObject& toggle = makeRect(panel, "toggle", Vector2{0, 1}, Vector2{0, 1}, Vector2{10, -160}, Vector2{30, 30});
    toggle.addComponent<Toggle>().setIsOnWithoutNotify(true);
    GameObject& field = makeRect(panel, "field", Vector2{0, 1}, Vector2{0, 1}, Vector2{60, -160}, Vector2{200, 30});
    field.addComponent<Image>().color = Color{0.9f, 0.9f, 0.9f, 1};
    auto& fieldComp = field.addComponent<InputField>();
    fieldComp.password = true;
    fieldComp.setTextWithoutNotify("secret");
    GameObject& button = makeRect(panel, "button", Vector2{0, 1}, Vector2{0, 1}, Vector2{280, -160}, Vector2{120, 40});
    button.addComponent<Image>().color = Color{1, 1, 1, 1};
    button.addComponent<Button>().normalColor = Color{0.2f, 0.4f, 1.0f, 1};
    auto& outlined = makeRect(panel, "outlined", Vector2{0, 1}, Vector2{0, 1}, Vector2{10, -205}, Vector2{200, 40})
                         .addComponent<Text>();
    outlined.text = "Outlined";
    outlined.color = Color{1, 1, 1, 1};
    outlined.gameObject().addComponent<Outline>().effectColor = Color{0, 0, 0, 1};
    outlined.gameObject().getComponent<Outline>()->effectDistance = Vector2{2, -2};

    // A scroll view at the bottom right with six rows of 40 in a 100-high viewport.
    Resources::registerTemplate("row", [](Engine& e) -> GameObject& {
        GameObject& r = e.createObject("row");
        r.addComponent<RectTransform>();
        r.addComponent<Image>().color = Color{0.5f, 0.0f, 0.5f, 1};
        return r;
    });
    GameObject& view = makeRect(canvas, "view", Vector2{1, 0}, Vector2{1, 0}, Vector2{-10, 10}, Vector2{200, 100});
    view.addComponent<Image>().color = Color{0.1f, 0.1f, 0.1f, 1};
    GameObject& content = makeRect(view, "content", Vector2{0.5f, 1}, Vector2{0.5f, 1}, Vector2{0, 0}, Vector2{180, 0});
    auto& list = content.addComponent<VerticalList>();
    list.rowTemplate = "row";
    list.rowHeight = 40;
    list.spacing = 10;
    for (int i = 0; i < 6; ++i) list.addRow();
    auto& scroll = view.addComponent<ScrollView>();
    scroll.content = Ref<RectTransform>{content.getComponent<RectTransform>()};

    Shot shot(shoot("scene.png", 2));
    ASSERT_TRUE(shot.ok());
    const int H = shot.h();

    // Sea where nothing is.
    EXPECT_TRUE(near(shot.at(480, 520), 26, 92, 168, 3));
    // Textured tile shows its checker, the missing texture its flat colour, the block lies on top of its tile.
    const Vector3 a = worldToScreenPoint(cam, Vector3{-6 - 1, 0, -3.5f + 1});  // a red quarter of the checker
    const Vector3 b = worldToScreenPoint(cam, Vector3{-6 + 1, 0, -3.5f + 1});  // a yellow quarter
    EXPECT_TRUE(near(shot.at(int(a.x), int(a.y)), 255, 0, 0)) << "checker red";
    EXPECT_TRUE(near(shot.at(int(b.x), int(b.y)), 255, 255, 0)) << "checker yellow";
    const Vector3 flat = worldToScreenPoint(cam, Vector3{6 - 1.5f, 0, 2 - 1.5f});
    EXPECT_TRUE(near(shot.at(int(flat.x), int(flat.y)), 51, 178, 51, 10)) << "placeholder colour";
    const Vector3 top = worldToScreenPoint(cam, Vector3{6, 1, 2});
    const SDL_Color blockPx = shot.at(int(top.x), int(top.y) - 2);
    EXPECT_GT(blockPx.r, 150);
    EXPECT_LT(blockPx.b, 60);
    // Particles around their emitter.
    const Vector3 fxp = worldToScreenPoint(cam, Vector3{-3, 0.2f, -1});
    const auto orange = shot.find(isColor(255, 128, 0, 40), int(fxp.x) - 60, int(fxp.y) - 60, int(fxp.x) + 60,
                                  int(fxp.y) + 60);
    EXPECT_GT(orange.count, 30);
    // The line: magenta at its start, cyan at its end, blended between.
    const Vector3 l0 = worldToScreenPoint(cam, Vector3{0.1f, 0, 2.5f});
    const Vector3 l1 = worldToScreenPoint(cam, Vector3{3.9f, 0, 2.5f});
    EXPECT_TRUE(near(shot.at(int(l0.x), int(l0.y)), 255, 0, 255, 30));
    EXPECT_TRUE(near(shot.at(int(l1.x), int(l1.y)), 0, 255, 255, 30));

    // Text lies inside its rectangle: dark ink inside the label's rect (panel at top-left).
    Vector2 mn, mx;
    label.getComponent<RectTransform>()->worldRect(mn, mx);
    const auto ink = shot.find([](SDL_Color p) { return p.r < 80 && p.g < 80 && p.b < 80; }, int(mn.x), int(mn.y),
                               int(mx.x) + 1, int(mx.y) + 1);
    ASSERT_GT(ink.count, 50);
    EXPECT_GE(ink.minX, int(mn.x));
    EXPECT_LE(ink.maxX, int(mx.x));
    const auto inkAll = shot.find([](SDL_Color p) { return p.r < 80 && p.g < 80 && p.b < 80; }, int(mn.x) - 20,
                                  int(mn.y) - 5, int(mx.x) + 20, int(mx.y) + 5);
    EXPECT_EQ(inkAll.count, ink.count) << "ink outside the label's rectangle";
    // Its measured width is what the layout uses.
    EXPECT_LE(float(ink.maxX - ink.minX + 1), sdl::measureText("Score 123", 24).x + 1.0f);
    EXPECT_GE(float(ink.maxX - ink.minX + 1), sdl::measureText("Score 123", 24).x - 8.0f);

    // The colour tag: red letters, then blue ones, and no tag text drawn.
    tagged.getComponent<RectTransform>()->worldRect(mn, mx);
    const auto red = shot.find([](SDL_Color p) { return p.r > 180 && p.g < 80 && p.b < 80; }, int(mn.x), int(mn.y),
                               int(mx.x), int(mx.y));
    const auto blue = shot.find([](SDL_Color p) { return p.b > 180 && p.r < 80 && p.g < 80; }, int(mn.x), int(mn.y),
                                int(mx.x), int(mx.y));
    ASSERT_GT(red.count, 20);
    ASSERT_GT(blue.count, 20);
    EXPECT_LT(red.maxX, blue.minX);
    // The ink spans the measured width less the side bearings of the first and last letters.
    const float taggedWidth = sdl::measureText(taggedText.text, 24).x;
    EXPECT_LE(float(blue.maxX - red.minX + 1), taggedWidth + 1.0f);
    EXPECT_GE(float(blue.maxX - red.minX + 1), taggedWidth - 8.0f);
    EXPECT_LT(sdl::measureText(taggedText.text, 24).x, sdl::measureText(taggedText.text, 24, false).x);
    // Other markup is shown as typed, and a colour tag that is not a colour stays text too.
    for (const char* typed : {"<b>bold</b>", "<size=40>x</size>", "<color=#GG0000>x</color>", "<color=#FF0000"})
        EXPECT_EQ(sdl::measureText(typed, 24).x, sdl::measureText(typed, 24, false).x) << typed;

    // The CJK line is inked across its width (boxes would be hollow frames: few pixels per glyph).
    cjk.getComponent<RectTransform>()->worldRect(mn, mx);
    const auto cjkInk = shot.find([](SDL_Color p) { return p.r < 100 && p.g < 100 && p.b < 100; }, int(mn.x),
                                  int(mn.y), int(mx.x), int(mx.y));
    EXPECT_GT(cjkInk.count, 300);

    // Toggle on: a filled square in its box.
    toggle.getComponent<RectTransform>()->worldRect(mn, mx);
    EXPECT_TRUE(near(shot.at(int((mn.x + mx.x) / 2), int((mn.y + mx.y) / 2)), 38, 38, 38, 20));
    // Password field: six stars, not the text.
    field.getComponent<RectTransform>()->worldRect(mn, mx);
    const auto stars = shot.find([](SDL_Color p) { return p.r < 80; }, int(mn.x), int(mn.y), int(mx.x), int(mx.y));
    EXPECT_GT(stars.count, 10);
    EXPECT_LT(stars.maxX - stars.minX, int(sdl::measureText("secret", 17, false).x) + 4);
    // Button in its normal colour.
    button.getComponent<RectTransform>()->worldRect(mn, mx);
    EXPECT_TRUE(near(shot.at(int(mn.x) + 3, int(mn.y) + 3), 51, 102, 255, 4));
    // Outline: dark pixels around white letters.
    outlined.gameObject().getComponent<RectTransform>()->worldRect(mn, mx);
    const auto whiteInk = shot.find(isColor(255, 255, 255, 10), int(mn.x), int(mn.y), int(mx.x), int(mx.y));
    const auto darkInk = shot.find(isColor(0, 0, 0, 30), int(mn.x), int(mn.y), int(mx.x), int(mx.y));
    EXPECT_GT(darkInk.count, 40);
    EXPECT_GT(whiteInk.count, 1000);  // the white panel behind plus the letters

    // Scroll view: rows show inside the viewport and nowhere below or above it.
    view.getComponent<RectTransform>()->worldRect(mn, mx);
    const auto rows = shot.find(isColor(128, 0, 128, 4));
    ASSERT_GT(rows.count, 100);
    EXPECT_GE(rows.minY, int(mn.y));
    EXPECT_LE(rows.maxY, int(mx.y));
    EXPECT_GE(rows.minX, int(mn.x));
    (void)H;
    std::filesystem::remove_all(assets);
}

// A round texture (opaque disc, clear corners) and a white alpha mask, written as assets.
void writeShapes(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir / "shapes");
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_RGBA32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const float dx = x + 0.5f - 32, dy = y + 0.5f - 32;
            const bool in = dx * dx + dy * dy < 30 * 30;
            static_cast<Uint32*>(s->pixels)[y * (s->pitch / 4) + x] = SDL_MapRGBA(s->format, 255, 255, 255, in ? 255 : 0);
        }
    IMG_SavePNG(s, (dir / "shapes/round.png").string().c_str());
    SDL_FreeSurface(s);
}

// The software renderer's shortcuts (screen-aligned copies from a scaled cache, round textures drawn as
// squares, particles blended by hand) must show what the general triangle path shows: the checker the
// right way up under the top-down camera, a round disc with clear corners, particles in their colour.
// Sprites of less than a pixel: a charge bar nearly empty, a widget popping up from nothing. Each covers the
// pixels its edges round to, no more; the software renderer's own scaled copy truncated such a size to 0,
// drew nothing and read far outside the texture, which crashed the game now and then.
TEST_F(RenderTest, SpritesOfLessThanAPixelCoverThePixelsTheyRoundTo) {
    const auto assets = writeAssets();
    open(320, 180, assets);
    makeMatchCamera(Vector3{0.0f});
    GameObject& canvas = makeCanvas();
    for (int i = 0; i < 20; ++i) {
        const float x = 5.0f + static_cast<float>(i * 15);
        // Across a pixel's middle, 10 pixels tall, drawn a tenth full: one column.
        GameObject& bar = makeRect(canvas, "bar" + std::to_string(i), Vector2{0, 0}, Vector2{0, 0},
                                   Vector2{x + 0.3f, 20.0f}, Vector2{7.0f, 10.0f});
        auto& img = bar.addComponent<Image>();
        img.sprite = "tiles/checker";
        img.fillAmount = 0.1f;
        // Starting past a pixel's edge and ending before its middle: nothing.
        makeRect(canvas, "dot" + std::to_string(i), Vector2{0, 0}, Vector2{0, 0}, Vector2{x + 0.05f, 100.05f},
                 Vector2{0.3f, 0.3f})
            .addComponent<Image>()
            .sprite = "tiles/checker";
    }
    Shot shot(shoot("subpixel_sprites.png"));
    ASSERT_TRUE(shot.ok());
    const auto checker = [](SDL_Color p) { return p.r > 200 && p.b < 40; };
    const auto bars = shot.find(checker, 0, 0, 320, 60);
    EXPECT_EQ(bars.count, 20 * 10) << "each nearly empty bar fills one column";
    EXPECT_EQ(bars.maxX - bars.minX, 19 * 15);
    EXPECT_EQ(shot.find(checker, 0, 60, 320, 180).count, 0) << "a sprite that rounds to no pixel left a mark";
    std::filesystem::remove_all(assets);
}

// A sliced sprite keeps its band at its own width on any rectangle, and a button's face takes the colour
// of its state: as it is, under the mouse, held down, and not pressable.
TEST_F(RenderTest, SlicedFacesKeepTheirBandAndButtonsShowTheirState) {
    const auto assets = writeAssets();
    open(400, 300, assets);
    GameObject& canvas = makeCanvas();
    const auto face = [&](const std::string& name, Vector2 at, Vector2 size) -> GameObject& {
        GameObject& o = makeRect(canvas, name, Vector2{0, 0}, Vector2{0, 0}, at, size);
        auto& image = o.addComponent<Image>();
        image.sprite = "tiles/frame";
        image.sliceBorder = 8.0f;
        return o;
    };
    face("wide", Vector2{10, 200}, Vector2{240, 60});
    const auto button = [&](const std::string& name, float x) -> Button& {
        Button& b = face(name, Vector2{x, 40}, Vector2{80, 60}).addComponent<Button>();
        b.normalColor = Color{0.2f, 0.4f, 0.8f, 1.0f};
        b.hoverColor = Color{0.3f, 0.6f, 1.0f, 1.0f};
        b.pressedColor = Color{0.1f, 0.2f, 0.4f, 1.0f};
        b.disabledColor = Color{0.5f, 0.5f, 0.5f, 1.0f};
        return b;
    };
    button("normal", 10);
    button("other", 110);
    button("disabled", 210).interactable = false;
    const auto mouse = [](Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        e.motion.x = e.button.x = x;
        e.motion.y = e.button.y = y;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.motion.windowID = e.button.windowID = 1;
        SDL_PushEvent(&e);
    };
    // Over "other" (its middle at 150, 70 from the bottom-left: window y 230).
    mouse(SDL_MOUSEMOTION, 150, 230);
    Shot hovered(shoot("sliced_hover.png", 2));
    ASSERT_TRUE(hovered.ok());
    // The band is 8 pixels at both ends of the wide face, not stretched with it; the middle is the sprite's.
    const auto red = hovered.find(isColor(255, 0, 0, 10), 0, 230, 400, 231);
    EXPECT_EQ(red.count, 16);
    EXPECT_EQ(red.minX, 10);
    EXPECT_EQ(red.maxX, 249);
    EXPECT_TRUE(near(hovered.at(130, 230), 255, 255, 255, 4));
    // Each face's middle is tinted by its button's state; its band by the same tint.
    EXPECT_TRUE(near(hovered.at(50, 70), 51, 102, 204, 4)) << "normal";
    EXPECT_TRUE(near(hovered.at(150, 70), 77, 153, 255, 4)) << "under the mouse";
    EXPECT_TRUE(near(hovered.at(250, 70), 128, 128, 128, 4)) << "not pressable";
    EXPECT_TRUE(near(hovered.at(112, 70), 77, 0, 0, 4)) << "the band takes the tint";
    mouse(SDL_MOUSEBUTTONDOWN, 150, 230);
    Shot held(shoot("sliced_pressed.png"));
    EXPECT_TRUE(near(held.at(150, 70), 26, 51, 102, 4)) << "held down";
    mouse(SDL_MOUSEBUTTONUP, 150, 230);
    mouse(SDL_MOUSEMOTION, 390, 290);
    Shot left(shoot("sliced_left.png", 2));
    EXPECT_TRUE(near(left.at(150, 70), 51, 102, 204, 4)) << "the mouse has moved away";
    std::filesystem::remove_all(assets);
}

TEST_F(RenderTest, FastPathsUnderTheSatelliteViewMatchTheGeneralPicture) {
    const auto assets = writeAssets();
    writeShapes(assets);
    open(640, 360, assets);
    makeMatchCamera(Vector3{0.0f}, true);
    Camera& cam = *engine().mainCamera();
    GameObject& tile = engine().createObject("tile");
    addMesh(tile, MeshRenderer::Mesh::Quad, Vector3{8, 0, 8}, Color{1}, "Earth").texture = "tiles/checker";
    tile.transform().setPosition(Vector3{-10, 0, 0});
    GameObject& disc = engine().createObject("disc");
    addMesh(disc, MeshRenderer::Mesh::Disc, Vector3{8}, Color{0, 1, 0, 1}, "Vortane").texture = "shapes/round";
    disc.transform().setPosition(Vector3{10, 0, 0});
    GameObject& fx = engine().createObject("fx");
    fx.transform().setPosition(Vector3{0, 0, -10});
    auto& ps = fx.addComponent<ParticleSystem>();
    ps.texture = "shapes/round";
    ps.startColorMin = ps.startColorMax = Color{1, 0, 1, 1};
    ps.startSizeMin = ps.startSizeMax = 3.0f;
    ps.startSpeedMin = ps.startSpeedMax = 0.0f;
    ps.shapeRadius = 0.0f;
    ps.fadeOut = false;
    ps.simulate(0.5f);

    Shot shot(shoot("fast_paths.png"));
    ASSERT_TRUE(shot.ok());
    auto px = [&](Vector3 w) {
        const Vector3 p = worldToScreenPoint(cam, w);
        return shot.at(int(p.x), int(p.y));
    };
    // Texture top-left (red) lies north-west on the ground; its top-right is yellow.
    EXPECT_TRUE(near(px({-12, 0, 2}), 255, 0, 0, 10));
    EXPECT_TRUE(near(px({-8, 0, 2}), 255, 255, 0, 10));
    EXPECT_TRUE(near(px({-8, 0, -2}), 255, 0, 0, 10));
    EXPECT_TRUE(near(px({10, 0, 0}), 0, 255, 0, 10));
    EXPECT_TRUE(near(px({13.8f, 0, 3.8f}), 26, 92, 168, 3)) << "the round texture's clear corner";
    EXPECT_TRUE(near(px({0, 0, -10}), 255, 0, 255, 10));
    EXPECT_TRUE(near(px({0, 0, -8}), 26, 92, 168, 3)) << "nothing beyond the particle's rim";
    std::filesystem::remove_all(assets);
}

// Turning the window from landscape to portrait re-fits the screen: the canvas follows, a rectangle
// anchored top-right stays top-right, the storm stays centred.
TEST_F(RenderTest, WindowTurnedToPortraitRefitsScreenAndCanvas) {
    open(640, 360);
    makeMatchCamera(Vector3{0.0f}, true);
    addMesh(engine().createObject("storm"), MeshRenderer::Mesh::Disc, Vector3{2.0f}, Color{1, 1, 1, 1}, "Vortane");
    GameObject& canvas = makeCanvas();
    makeRect(canvas, "corner", Vector2{1, 1}, Vector2{1, 1}, Vector2{-5, -5}, Vector2{30, 20})
        .addComponent<Image>()
        .color = Color{1, 0, 1, 1};
    shoot("before_turn.png");
    window_->resize(360, 640);
    Shot shot(shoot("after_turn.png"));
    ASSERT_TRUE(shot.ok());
    ASSERT_EQ(shot.w(), 360);
    ASSERT_EQ(shot.h(), 640);
    EXPECT_EQ(Screen::width(), 360);
    const auto magenta = shot.find(isColor(255, 0, 255, 10));
    EXPECT_EQ(magenta.count, 30 * 20);
    EXPECT_EQ(magenta.maxX, 360 - 5 - 1);
    EXPECT_EQ(magenta.maxY, 640 - 5 - 1);
    const auto white = shot.find(isColor(255, 255, 255, 10));
    EXPECT_NEAR(white.cx, 180.0f, 2.0f);
}

// The text line stands in for the phone keyboard: a bar at the bottom with the typed text on it.
TEST_F(RenderTest, OpenTextLineShowsItsTextInABarAtTheBottom) {
    open(480, 320);
    makeMatchCamera(Vector3{0.0f});
    Keyboard::open("hello", nullptr, nullptr);
    Shot shot(shoot("text_line.png"));
    ASSERT_TRUE(shot.ok());
    const auto bar = shot.find(isColor(245, 245, 245, 4));
    ASSERT_GT(bar.count, 480 * 40);
    EXPECT_EQ(bar.minY, 0);
    EXPECT_LE(bar.maxY, 64);
    const auto ink = shot.find([](SDL_Color p) { return p.r < 60; }, 0, 0, 480, 64);
    EXPECT_GT(ink.count, 60);
    EXPECT_LT(ink.minX, 40) << "text starts at the left of the bar";
    // The rest of the screen is dimmed: the sea reads darker than without the line.
    EXPECT_LT(shot.at(240, 300).b, 168 - 40);
    Keyboard::close();
}

// SDL's events arrive in vt::Input with y flipped once: a click at window pixel (x, y) from the top
// is at (x, height - y) from the bottom, reaches the button drawn there, and typed text reaches the
// field it focused.
TEST_F(RenderTest, SdlEventsReachInputAndWidgetsWithYFlippedOnce) {
    open(400, 300);
    GameObject& canvas = makeCanvas();
    GameObject& b = makeRect(canvas, "b", Vector2{0, 0}, Vector2{0, 0}, Vector2{20, 20}, Vector2{60, 40});
    b.addComponent<Image>();
    int clicks = 0;
    b.addComponent<Button>().onClick.add([&] { ++clicks; });
    GameObject& f = makeRect(canvas, "f", Vector2{0, 1}, Vector2{0, 1}, Vector2{20, -20}, Vector2{200, 40});
    auto& field = f.addComponent<InputField>();

    auto push = [](SDL_Event e) { SDL_PushEvent(&e); };
    auto button = [&](Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = x;
        e.button.y = y;
        e.button.windowID = 1;
        push(e);
    };
    auto step = [&] {
        window_->pollEvents();
        window_->frame(1.0f / 60.0f);
    };
    // The button spans 20..80 x 20..60 from the bottom-left: window y 240..280 from the top.
    button(SDL_MOUSEBUTTONDOWN, 50, 260);
    step();
    EXPECT_EQ(Input::mousePosition(), Vector2(50, 40));
    EXPECT_TRUE(UiInput::pointerOverUi());
    button(SDL_MOUSEBUTTONUP, 50, 260);
    step();
    step();
    EXPECT_EQ(clicks, 1);
    // The same point without the flip (window y 40) holds nothing.
    button(SDL_MOUSEBUTTONDOWN, 50, 40);
    step();
    button(SDL_MOUSEBUTTONUP, 50, 40);
    step();
    EXPECT_EQ(clicks, 1);

    // The field spans window y 20..60 from the top.
    button(SDL_MOUSEBUTTONDOWN, 100, 40);
    step();
    button(SDL_MOUSEBUTTONUP, 100, 40);
    step();
    ASSERT_TRUE(field.focused);
    EXPECT_TRUE(SDL_IsTextInputActive());
    SDL_Event t{};
    t.type = SDL_TEXTINPUT;
    std::strcpy(t.text.text, "ok\xC3\xA9");
    push(t);
    step();
    EXPECT_EQ(field.text(), "ok\xC3\xA9");
    SDL_Event k{};
    k.type = SDL_KEYDOWN;
    k.key.keysym.scancode = SDL_SCANCODE_RETURN;
    push(k);
    step();
    EXPECT_FALSE(field.focused);
    step();
    EXPECT_FALSE(SDL_IsTextInputActive());
}

// The frame cap holds a run to at most 60 frames a second.
TEST(RunWindow, FrameRateIsCappedAtSixty) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    Engine::reset();
    sdl::WindowOptions o;
    o.width = 64;
    o.height = 64;
    o.videoDriver = "offscreen";
    o.frames = 13;
    o.audio = false;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(sdl::runWindow(o), 0);
    EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 12.0 / 60.0 - 0.01);
    Engine::reset();
}

// Glyphs that no Latin font has come from the fallback fonts: each renders its own shape, unlike the
// missing-glyph box every unknown character shares.
TEST_F(RenderTest, CjkAndEmojiGlyphsAreRealShapesNotMissingGlyphBoxes) {
    open(400, 200);
    GameObject& canvas = makeCanvas();
    auto glyph = [&](const std::string& text) {
        Engine::reset();
        window_->installHooks();
        GameObject& c = makeCanvas();
        GameObject& bg = makeRect(c, "bg", Vector2{0.5f}, Vector2{0.5f}, Vector2{0}, Vector2{400, 200});
        bg.addComponent<Image>().color = Color{1, 1, 1, 1};
        auto& t = makeRect(bg, "t", Vector2{0.5f}, Vector2{0.5f}, Vector2{0}, Vector2{200, 100}).addComponent<Text>();
        t.text = text;
        t.fontSize = 64;
        t.color = Color{0, 0, 0, 1};
        Shot s(shoot("glyph_" + std::to_string(text.size()) + "_" + std::to_string(static_cast<unsigned char>(text[0])) +
                     std::to_string(static_cast<unsigned char>(text.back())) + ".png"));
        std::vector<bool> mask;
        for (int y = 0; y < s.h(); ++y)
            for (int x = 0; x < s.w(); ++x) mask.push_back(s.at(x, y).r < 128);
        return mask;
    };
    (void)canvas;
    const auto tofu = glyph("\xF3\xBF\xBF\xBD");  // U+FFFFD, a private code point no font draws
    auto differs = [&](const std::vector<bool>& m) {
        int inked = 0, diff = 0;
        for (size_t i = 0; i < m.size(); ++i) {
            inked += m[i];
            diff += m[i] != tofu[i];
        }
        return std::make_pair(inked, diff);
    };
    for (const char* text : {"中", "文", "日", "🏆"}) {
        const auto [inked, diff] = differs(glyph(text));
        EXPECT_GT(inked, 150) << text << " is blank";
        EXPECT_GT(diff, 150) << text << " looks like the missing-glyph box";
    }
    const auto zhong = glyph("中"), wen = glyph("文");
    int diff = 0;
    for (size_t i = 0; i < zhong.size(); ++i) diff += zhong[i] != wen[i];
    EXPECT_GT(diff, 150) << "two different characters render alike";
}

// The command-line road: frames counted, the last one written, no display needed.
TEST(RunWindow, OffscreenRunWritesTheScreenshotAfterTheGivenFrames) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    Engine::reset();
    const auto path = outDir() / "run_window.png";
    std::filesystem::remove(path);
    sdl::WindowOptions o;
    o.width = 320;
    o.height = 240;
    o.videoDriver = "offscreen";
    o.frames = 5;
    o.screenshot = path.string();
    o.maxFps = 0;
    int started = 0, frames = 0;
    o.onStart = [&] {
        ++started;
        makeMatchCamera(Vector3{0.0f});
    };
    o.onFrame = [&](int) {
        ++frames;
        return true;
    };
    EXPECT_EQ(sdl::runWindow(o), 0);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(frames, 5);
    Shot shot(path.string());
    ASSERT_TRUE(shot.ok());
    EXPECT_EQ(shot.w(), 320);
    EXPECT_TRUE(near(shot.at(160, 120), 26, 92, 168, 3));
    Engine::reset();
}

// A text's preferred width is the width the window draws it with.
TEST_F(RenderTest, PreferredWidthIsMeasuredWithTheRealFonts) {
    open(320, 240);
    GameObject& c = makeCanvas();
    auto& t = makeRect(c, "t", Vector2{0.5f}, Vector2{0.5f}, Vector2{0}, Vector2{100, 30}).addComponent<Text>();
    t.text = "  Wide WWW and narrow iii 中文  ";
    t.fontSize = 20;
    const float measured = sdl::measureText(t.text, 20).x;
    EXPECT_GT(measured, 100.0f);
    EXPECT_FLOAT_EQ(t.preferredWidth(), measured);
}

// Half a second of a quiet 440 Hz tone as a 16-bit mono WAV.
void writeTone(const std::filesystem::path& file) {
    const int rate = 22050, n = rate / 2;
    std::vector<int16_t> pcm(n);
    for (int i = 0; i < n; ++i) pcm[i] = static_cast<int16_t>(3000 * std::sin(i * 2 * 3.14159 * 440 / rate));
    FILE* f = std::fopen(file.string().c_str(), "wb");
    ASSERT_TRUE(f);
    auto u32 = [&](uint32_t v) { std::fwrite(&v, 4, 1, f); };
    auto u16 = [&](uint16_t v) { std::fwrite(&v, 2, 1, f); };
    std::fwrite("RIFF", 1, 4, f);
    u32(36 + n * 2);
    std::fwrite("WAVEfmt ", 1, 8, f);
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    std::fwrite("data", 1, 4, f);
    u32(n * 2);
    std::fwrite(pcm.data(), 2, n, f);
    std::fclose(f);
}

// With SDL's dummy audio driver the mixer device opens; one-shots overlap, music plays and stops,
// and bad values never reach the mixer.
TEST(MixerAudio, DummyDriverPlaysOverlappingOneShotsAndMusic) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SDL_Init(0);
    const auto dir = std::filesystem::temp_directory_path() / ("vt_audio_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "audio");
    writeTone(dir / "audio/tone.wav");
    std::string error;
    auto dev = sdl::makeMixerAudio(dir, &error);
    ASSERT_TRUE(dev) << error;
    for (int i = 0; i < 3; ++i) dev->playOneShot("audio/tone", 0.5f);
    EXPECT_EQ(Mix_Playing(-1), 3) << "one-shots must overlap";
    dev->playOneShot("audio/none", 0.5f);  // a missing clip is skipped
    dev->playOneShot("../audio/tone", 1.0f);  // and a path out of the folder is never opened
    EXPECT_EQ(Mix_Playing(-1), 3);
    dev->playMusic("audio/tone", true, 0.3f);
    EXPECT_TRUE(dev->musicPlaying());
    dev->stopMusic();
    dev->playMusic("audio/none", true, 0.3f);
    EXPECT_FALSE(dev->musicPlaying());
    dev->setMasterVolumeDb(-80.0f);
    EXPECT_FLOAT_EQ(dev->masterVolumeDb(), -80.0f);
    dev->setMasterVolumeDb(std::nanf(""));
    EXPECT_FLOAT_EQ(dev->masterVolumeDb(), 0.0f);
    dev->setMuted(true);
    EXPECT_EQ(Mix_MasterVolume(-1), 0);
    dev->setMuted(false);
    EXPECT_EQ(Mix_MasterVolume(-1), MIX_MAX_VOLUME);
    dev->setMasterVolumeDb(-6.0f);
    EXPECT_NEAR(Mix_MasterVolume(-1), MIX_MAX_VOLUME / 2, 2);
    dev.reset();
    SDL_Quit();
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vt
