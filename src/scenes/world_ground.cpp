#include "scenes/world_ground.h"

#include <cmath>

#include "match/world_look.h"
#include "platform/render.h"

namespace scenes {
namespace {

using vt::GameObject;
using vt::Vector3;

struct LandArea {
    Vector3 center;
    Vector3 size;
};

// On one ground copy (x -100..100, z -40..40). The polar strips come first.
constexpr LandArea LAND_AREAS[LAND_AREA_COUNT] = {
    {{0.0f, 0.0f, -37.0f}, {200.0f, 1.0f, 6.0f}},  // south polar strip
    {{0.0f, 0.0f, 37.0f}, {200.0f, 1.0f, 6.0f}},   // north polar strip
    {{-62.0f, 0.0f, 14.0f}, {34.0f, 1.0f, 26.0f}},
    {{-48.0f, 0.0f, -14.0f}, {16.0f, 1.0f, 24.0f}},
    {{0.0f, 0.0f, 16.0f}, {30.0f, 1.0f, 20.0f}},
    {{6.0f, 0.0f, -10.0f}, {22.0f, 1.0f, 26.0f}},
    {{52.0f, 0.0f, 16.0f}, {50.0f, 1.0f, 24.0f}},
    {{70.0f, 0.0f, -22.0f}, {18.0f, 1.0f, 10.0f}},
};

constexpr float TILE = 8.0f;
constexpr float SHORE_PIECE = 7.0f;  // about this long along an edge
constexpr int SHORE_KINDS = 4, ICE_SHORE_KINDS = 2, CORNER_KINDS = 2, PATCH_KINDS = 4;
// Patches lie over the land tiles and shores over both, in the same layer.
constexpr int TILE_ORDER = 0, PATCH_ORDER = 1, SHORE_ORDER = 2;
// About one patch of fields, scrub or heath for this much land (square units).
constexpr float LAND_PER_PATCH = 90.0f;

// The look is the same on every copy and in every match: pieces are picked by where they lie.
uint32_t pick(int a, int b, int c) {
    uint32_t h = static_cast<uint32_t>(a) * 73856093u ^ static_cast<uint32_t>(b) * 19349663u ^ static_cast<uint32_t>(c) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return h ^ (h >> 15);
}

void addQuad(GameObject& parent, const Vector3& at, float turnDegrees, float along, float across, const std::string& texture,
             int order) {
    GameObject& piece = vt::engine().createObject("piece", &parent);
    piece.transform().setLocalPosition(at);
    piece.transform().setLocalRotation(vt::math::angleAxis(turnDegrees, Vector3{0.0f, 1.0f, 0.0f}));
    auto& mesh = piece.addComponent<vt::MeshRenderer>();
    mesh.setMesh(vt::MeshRenderer::Mesh::Quad, Vector3{along, 0.0f, across});
    mesh.texture = texture;
    mesh.sortingLayer = "Earth";
    mesh.sortingOrder = order;
}

// Land tiles, meadow or snow stretched to whole tiles of about TILE across.
void addTiles(GameObject& look, int area, bool polar) {
    const LandArea& a = LAND_AREAS[area];
    const int nx = static_cast<int>(std::ceil(a.size.x / TILE)), nz = static_cast<int>(std::ceil(a.size.z / TILE));
    const float w = a.size.x / static_cast<float>(nx), d = a.size.z / static_cast<float>(nz);
    for (int ix = 0; ix < nx; ++ix)
        for (int iz = 0; iz < nz; ++iz) {
            const Vector3 at = a.center + Vector3{(ix + 0.5f) * w - 0.5f * a.size.x, 0.0f, (iz + 0.5f) * d - 0.5f * a.size.z};
            addQuad(look, at, 0.0f, w, d, polar ? "world/snow" : "world/ground", TILE_ORDER);
        }
}

// Fields, scrub and heath at any turn and size, clear of the shores.
void addPatches(GameObject& look, int area) {
    const LandArea& a = LAND_AREAS[area];
    const int count = static_cast<int>(a.size.x * a.size.z / LAND_PER_PATCH);
    const auto unit = [&](int i, int k) { return static_cast<float>(pick(area, i, k) % 1000u) / 1000.0f; };
    for (int i = 0; i < count; ++i) {
        const float size = 4.0f + 5.0f * unit(i, 1);
        const float room = 0.5f * size + SHORE_IN;
        if (a.size.x < 2.0f * room || a.size.z < 2.0f * room) continue;
        const Vector3 at = a.center + Vector3{(unit(i, 2) - 0.5f) * (a.size.x - 2.0f * room), 0.0f,
                                              (unit(i, 3) - 0.5f) * (a.size.z - 2.0f * room)};
        addQuad(look, at, 360.0f * unit(i, 4), size, size, "world/patch_" + std::to_string(pick(area, i, 5) % PATCH_KINDS + 1),
                PATCH_ORDER);
    }
}

// One straight edge of a land area in pieces. `outward` is the edge's turn: 0 faces north, 90 east,
// 180 south, 270 west; the pieces' own x runs along the edge and their top out to sea.
void addShoreEdge(GameObject& look, int area, const Vector3& middle, const Vector3& along, float length, float turnDegrees,
                  bool polar) {
    const int pieces = std::max(1, static_cast<int>(std::lround(length / SHORE_PIECE)));
    const float each = length / static_cast<float>(pieces);
    const Vector3 out = vt::math::angleAxis(turnDegrees, Vector3{0.0f, 1.0f, 0.0f}) * Vector3{0.0f, 0.0f, 1.0f};
    const Vector3 centreLine = middle + out * (0.5f * (SHORE_OUT - SHORE_IN));
    for (int i = 0; i < pieces; ++i) {
        const Vector3 at = centreLine + along * ((i + 0.5f) * each - 0.5f * length);
        const std::string texture =
            polar ? "world/ice_shore_" + std::to_string(pick(area, 1, i) % ICE_SHORE_KINDS + 1)
                  : "world/shore_" + std::to_string(pick(area, static_cast<int>(turnDegrees), i) % SHORE_KINDS + 1);
        addQuad(look, at, turnDegrees, each, SHORE_IN + SHORE_OUT, texture, SHORE_ORDER);
    }
}

// Beaches all round an island: four edges between rounded corners.
void addShores(GameObject& look, int area) {
    const LandArea& a = LAND_AREAS[area];
    const float hx = a.size.x * 0.5f, hz = a.size.z * 0.5f;
    const Vector3 c = a.center;
    struct Edge {
        float turn;
        Vector3 middle, along;
        float length;
    };
    // Each edge's pieces run so that the piece's own x (along) turns with it.
    const Edge edges[4] = {{0.0f, c + Vector3{0, 0, hz}, Vector3{1, 0, 0}, 2.0f * hx - 2.0f * SHORE_IN},
                           {90.0f, c + Vector3{hx, 0, 0}, Vector3{0, 0, -1}, 2.0f * hz - 2.0f * SHORE_IN},
                           {180.0f, c + Vector3{0, 0, -hz}, Vector3{-1, 0, 0}, 2.0f * hx - 2.0f * SHORE_IN},
                           {270.0f, c + Vector3{-hx, 0, 0}, Vector3{0, 0, 1}, 2.0f * hz - 2.0f * SHORE_IN}};
    for (const Edge& e : edges) addShoreEdge(look, area, e.middle, e.along, e.length, e.turn, false);
    // The corner piece is drawn for the north-east corner; turned, it serves the others.
    const float side = SHORE_IN + SHORE_OUT, off = 0.5f * (SHORE_OUT - SHORE_IN);
    const Vector3 corners[4] = {{hx + off, 0, hz + off}, {hx + off, 0, -hz - off}, {-hx - off, 0, -hz - off}, {-hx - off, 0, hz + off}};
    for (int k = 0; k < 4; ++k)
        addQuad(look, c + corners[k], 90.0f * k, side, side,
                "world/shore_corner_" + std::to_string(pick(area, k, 99) % CORNER_KINDS + 1), SHORE_ORDER);
}

}  // namespace

GameObject& buildGround(const std::string& name, float x) {
    GameObject& ground = vt::engine().createObject(name);
    ground.transform().setLocalPosition(Vector3{x, 0.0f, 0.0f});
    auto& renderer = ground.addComponent<vt::Renderer>();  // the map's extent; the copy itself draws nothing
    renderer.localBounds = vt::Bounds{Vector3{0.0f}, Vector3{MAP_WIDTH, 0.0f, MAP_DEPTH}};
    renderer.texture = "earth";
    renderer.sortingLayer = "Earth";
    for (int i = 0; i < LAND_AREA_COUNT; ++i) {
        GameObject& land = vt::engine().createObject("land_" + std::to_string(i), &ground);
        land.setTag("TAG_LAND");
        land.transform().setLocalPosition(LAND_AREAS[i].center);
        auto& box = land.addComponent<vt::BoxCollider>();
        box.isTrigger = true;
        box.size = LAND_AREAS[i].size;
    }
    // Small tiles keep every drawn quad in front of the camera (no huge clipped triangles).
    GameObject& look = vt::engine().createObject("look", &ground);
    for (int i = 0; i < LAND_AREA_COUNT; ++i) {
        const bool polar = i < 2;
        addTiles(look, i, polar);
        if (!polar) {
            addPatches(look, i);
            addShores(look, i);
            continue;
        }
        // A polar strip runs on into the next copy: only its side towards the equator is a shore.
        const LandArea& a = LAND_AREAS[i];
        const bool north = a.center.z > 0.0f;
        addShoreEdge(look, i, a.center + Vector3{0, 0, north ? -0.5f * a.size.z : 0.5f * a.size.z},
                     Vector3{north ? -1.0f : 1.0f, 0, 0}, a.size.x, north ? 180.0f : 0.0f, true);
    }
    ground.addComponent<GroundLook>().look = &look;
    return ground;
}

GameObject& buildSea(GameObject* const* grounds, int count) {
    GameObject& sea = vt::engine().createObject("sea");
    auto& surface = sea.addComponent<SeaSurface>();
    for (int i = 0; i < count; ++i) surface.grounds.emplace_back(grounds[i]);
    for (int i = 0; i < surface.columns * surface.rows; ++i) {
        GameObject& tile = vt::engine().createObject("tile", &sea);
        auto& mesh = tile.addComponent<vt::MeshRenderer>();
        mesh.setMesh(vt::MeshRenderer::Mesh::Quad, Vector3{surface.tileSize, 0.0f, surface.tileSize});
        mesh.texture = surface.framePrefix + "0";
        mesh.sortingLayer = "Wave";
    }
    return sea;
}

}  // namespace scenes
