// Frame cost of a busy match, drawn by the software renderer at 1280x720 offscreen: 35 storms with
// their wave and property particles, 200 city blocks with their shadows, 100 drops, 26 clouds, the
// match's own ground (land, shores and the moving sea), a mark line and a HUD of about 50 widgets on the
// game's rounded faces, all in view of the satellite camera. The same world under the follow camera, over
// a coast, is the frame a player sees most.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <random>

#include "platform/render.h"
#include "platform/sdl/window.h"
#include "platform/ui.h"
#include "render/scene_helpers.h"
#include "scenes/ui_style.h"
#include "scenes/world_ground.h"

namespace {

using namespace vt;
using namespace vt::testing;

// Draws a busy match into an offscreen window and reports the average cost and amount of drawing
// per frame. The benchmark opens the window, has buildMatch fill the shared engine, draws ten
// frames untimed and then measures frame by frame. Positions, sizes and colours come from this one
// generator through frand, so the look of the scene depends on the order of the calls. The
// environment can limit the scene to some of its parts, choose the asset directory and ask for a
// screenshot at the end.
std::minstd_rand rng(7);
// The distribution is built anew for each call and keeps nothing between calls; the generator is
// the only state. Expects a <= b.
float frand(float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); }

ParticleSystem& particles(GameObject& parent, const std::string& layer, int order, Color c0, Color c1, float rate,
                          int maxParticles, float sizeMin, float sizeMax) {
    GameObject& o = engine().createObject("ps", &parent);
    auto& ps = o.addComponent<ParticleSystem>();
    ps.sortingLayer = layer;
    ps.sortingOrder = order;
    ps.startColorMin = c0;
    ps.startColorMax = c1;
    ps.emissionRate = rate;
    ps.maxParticles = maxParticles;
    ps.startSizeMin = sizeMin;
    ps.startSizeMax = sizeMax;
    ps.startLifetimeMin = 1.0f;
    ps.startLifetimeMax = 2.0f;
    ps.startSpeedMin = 0.4f;
    ps.startSpeedMax = 1.2f;
    ps.shapeRadius = 0.8f;
    ps.texture = "world/particle";
    ps.simulate(2.0f);
    return ps;
}

// VT_BENCH_PARTS picks parts of the scene (letters: g ground and sea, b blocks, d drops, c clouds, s storms,
// p their particles, l line, h HUD) to see what a frame's cost is made of; all by default.
bool part(char c) {
    // Without the variable every part is on; with "gs" only the ground and the storm bodies pass
    // the test.
    const char* parts = std::getenv("VT_BENCH_PARTS");
    return !parts || std::strchr(parts, c);
}

// The satellite camera over the middle of the map, or the follow camera over land area 4's east coast.
void buildMatch(bool satellite) {
    rng.seed(7);
    makeMatchCamera(satellite ? Vector3{0.0f} : Vector3{15.0f, 0.0f, 14.0f}, satellite);
    if (part('g')) {
        GameObject* ground = &scenes::buildGround("earth", 0.0f);
        scenes::buildSea(&ground, 1);
    }
    for (int i = 0; i < 200 && part('b'); ++i) {
        GameObject& b = engine().createObject("block");
        const float h = frand(0.5f, 2.0f);
        auto& m = addMesh(b, MeshRenderer::Mesh::Box, Vector3{frand(0.6f, 1.4f), h, frand(0.6f, 1.4f)}, Color{1});
        setMaterial(m, Materials::get("Materials/mat_city_" + std::to_string(i % 5 + 1)));
        m.castShadows = true;
        b.transform().setPosition(Vector3{frand(-44, 44), h * 0.5f, frand(-24, 24)});
    }
    for (int i = 0; i < 100 && part('d'); ++i) {
        GameObject& d = engine().createObject("drop");
        setMaterial(addMesh(d, MeshRenderer::Mesh::Disc, Vector3{0.5f}, Color{1}), Materials::get("Materials/mat_drop_blue"));
        d.transform().setPosition(Vector3{frand(-44, 44), 0.1f, frand(-24, 24)});
    }
    for (int i = 0; i < 26 && part('c'); ++i) {
        GameObject& c = engine().createObject("cloud");
        addMesh(c, MeshRenderer::Mesh::Quad, Vector3{5.5f, 0, 5.5f}, Color{1, 1, 1, 0.8f}, "Cloud").texture =
            "world/cloud";
        c.transform().setPosition(Vector3{frand(-40, 40), 0.2f, frand(-22, 22)});
    }
    for (int i = 0; i < 35 && (part('s') || part('p')); ++i) {
        GameObject& s = engine().createObject("storm");
        const float scale = frand(0.2f, 1.6f);
        s.transform().setPosition(Vector3{frand(-40, 40), 0, frand(-22, 22)});
        s.transform().setLocalScale(Vector3{scale, 1, scale});
        auto& body = addMesh(s, MeshRenderer::Mesh::Disc, Vector3{3.0f}, Color{1, 1, 1, 0.9f}, "Vortane");
        body.texture = "vor_" + std::to_string(i % 20 + 1);
        body.sortingOrder = 5000 - i;
        body.setEnabled(part('s'));
        const Color tint{frand(0.3f, 1), frand(0.3f, 1), frand(0.3f, 1), 0.7f};
        if (!part('p')) continue;
        particles(s, "Vortane", 5000 - i, tint, Color{1, 1, 1, 0.5f}, 24.0f, 60, 0.6f, 1.4f);  // waves
        // Property particles, as at 200 mph and above, with generous maxima.
        particles(s, "VorlPropertyA", 888888 - i, Color{0, 0, 0, 0.5f}, Color{0.2f, 0.2f, 0.2f, 0.5f}, 12.0f, 200,
                  1.0f, 2.0f);
        particles(s, "VorlPropertyB", 888888 - i, tint, tint, 12.0f, 200, 0.4f, 0.8f);
        particles(s, "VorlPropertyC", 888888 - i, tint, Color{1, 1, 1, 0.6f}, 12.0f, 200, 0.6f, 1.2f);
    }
    if (part('l')) {
    GameObject& lineObj = engine().createObject("mark_line");
    auto& line = lineObj.addComponent<LineRenderer>();
    line.sortingLayer = "MarkLine";
    line.setPositions({{-20, 0, -10}, {0, 0, 15}, {20, 0, -10}, {-20, 0, -10}});
    line.startWidth = 0.1f;
    line.endWidth = 0.4f;
    line.numCapVertices = 6;
    line.startColor = Color{1, 0, 0, 1};
    line.endColor = Color{1, 1, 0, 1};
    setMaterial(line, Materials::get("Materials/mat_mark_line"));
    line.color = Color{1};
    }
    if (!part('h')) return;

    // HUD in the game's look: rounded, sliced faces for the counters, the wind panel, the open rank board
    // of seven rows of three, the chat line and six skill buttons with their captions.
    using namespace scenes::ui;
    GameObject& canvas = makeCanvas();
    const auto face = [](GameObject& o, const char* sprite, float slice, Color color) {
        auto& image = o.addComponent<Image>();
        image.sprite = sprite;
        image.sliceBorder = slice;
        image.color = color;
    };
    const auto text = [](GameObject& parent, Vector2 at, Vector2 size, const std::string& s, int fontSize) -> Text& {
        auto& t = makeRect(parent, "Text", {0, 0.5f}, {0, 0.5f}, at, size).addComponent<Text>();
        t.text = s;
        t.fontSize = fontSize;
        t.shrinkToFit = true;
        return t;
    };
    GameObject& counters = makeRect(canvas, "Panel_counters", {0, 1}, {0, 1}, {30, -10}, {240, 80});
    face(counters, PANEL_SPRITE, PANEL_SLICE, panelTint(HUD_PANEL));
    text(counters, {44, 20}, {68, 32}, "Coins", FONT_BODY);
    text(counters, {116, 20}, {112, 32}, "1234", FONT_BUTTON);
    text(counters, {44, -20}, {68, 32}, "Score", FONT_BODY);
    text(counters, {116, -20}, {112, 32}, "56789", FONT_BUTTON);
    GameObject& hud = makeRect(canvas, "Panel_hud", {0.5f, 1}, {0.5f, 1}, {0, -10}, {560, 92});
    face(hud, PANEL_SPRITE, PANEL_SLICE, panelTint(HUD_PANEL));
    const char* hudTexts[] = {"123", "Category 5", "@player"};
    for (int i = 0; i < 3; ++i) text(hud, {10.0f + i * 180.0f, 0}, {170, 40}, hudTexts[i], FONT_HEADING).gameObject().addComponent<Outline>();
    makeRect(hud, "Image_indc", {0, 0}, {0.5f, 0.5f}, {200, 4}, {6, 12}).addComponent<Image>();
    GameObject& rank = makeRect(canvas, "Button_rank", {1, 1}, {1, 1}, {-30, -10}, {180, 168});
    face(rank, PANEL_SPRITE, PANEL_SLICE, panelTint(HUD_PANEL));
    for (int r = 0; r < 7; ++r) {
        GameObject& row = makeRect(rank, "rank_" + std::to_string(r + 1), {0, 1}, {0, 1}, {6, -6.0f - 22.0f * r}, {168, 20});
        row.addComponent<Image>().color = Color{0, 0, 0, 0.24f};
        const std::string cells[] = {std::to_string(r + 1), "storm" + std::to_string(r), std::to_string(300 - r * 17) + " mph"};
        const float x[] = {4, 28, 116}, w[] = {20, 84, 48};
        for (int c = 0; c < 3; ++c) text(row, {x[c], 0}, {w[c], 20}, cells[c], FONT_SMALL);
    }
    face(makeRect(canvas, "Panel_chat", {0, 0}, {0, 0}, {30, 10}, {420, 44}), PANEL_SPRITE, PANEL_SLICE, panelTint(HUD_PANEL));
    for (int b = 0; b < 6; ++b) {
        GameObject& btn = makeRect(canvas, "Button_skill", {1, 0}, {1, 0}, {-30.0f, 10.0f + b * 80.0f}, {90, 64});
        face(btn, BUTTON_SPRITE, BUTTON_SLICE, Color{1});
        btn.addComponent<Button>().normalColor = BUTTON;
        text(btn, {LABEL_PAD_X, 0}, {90 - 2 * LABEL_PAD_X, 56}, "Skill " + std::to_string(b + 1), FONT_BUTTON);
    }
}

void BM_BusyMatchFrame(benchmark::State& state, bool satellite) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    Engine::reset();
    sdl::WindowOptions o;
    o.width = 1280;
    o.height = 720;
    o.videoDriver = "offscreen";
    o.maxFps = 0;
    o.audio = false;
#ifdef VT_DEFAULT_ASSET_DIR
    o.assetDir = VT_DEFAULT_ASSET_DIR;
#endif
    if (const char* dir = std::getenv("VT_ASSET_DIR")) o.assetDir = dir;
    auto window = sdl::Window::open(o);
    if (!window) {
        state.SkipWithError("no window");
        return;
    }
    buildMatch(satellite);
    for (int i = 0; i < 10; ++i) window->frame(1.0f / 60.0f);  // warm the caches
    double primitives = 0, triangles = 0, batches = 0, drawMs = 0, presentMs = 0;
    for (auto _ : state) {
        window->pollEvents();
        window->frame(1.0f / 60.0f);
        const auto s = window->lastStats();
        primitives += s.primitives;
        triangles += s.triangles;
        batches += s.batches;
        drawMs += s.drawMs;
        presentMs += s.presentMs;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["primitives"] = primitives / n;
    state.counters["triangles"] = triangles / n;
    state.counters["batches"] = batches / n;
    state.counters["draw_ms"] = drawMs / n;
    state.counters["present_ms"] = presentMs / n;
    state.counters["objects"] = static_cast<double>(engine().objectCount());
    if (const char* shot = std::getenv("VT_BENCH_SHOT")) sdl::captureScreen(shot);
    window.reset();
    Engine::reset();
}
BENCHMARK_CAPTURE(BM_BusyMatchFrame, satellite, true)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_BusyMatchFrame, follow_camera_on_a_coast, false)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
