/*
 * Decides each frame which ground looks and sea tiles are drawn. GroundLook compares its position
 * with earlier copies, while SeaSurface lays its child tiles out around the camera, hides those
 * inside land boxes and picks the texture. The two share no state.
 */
#include "match/world_look.h"

#include <cmath>

#include "platform/render.h"

namespace {

// The tile must fit into one box, edges included; a tile lying across two adjoining boxes stays
// drawn.
bool under(const vt::Vector3& min, const vt::Vector3& max, float x0, float z0, float x1, float z1) {
    return x0 >= min.x && x1 <= max.x && z0 >= min.z && z1 <= max.z;
}

}  // namespace

void GroundLook::lateUpdate() {
    vt::GameObject* shown = look.get();
    if (!shown) return;
    const float x = transform().position().x;
    bool covered = false;
    for (const auto& other : earlier)
        if (other && std::fabs(other->transform().position().x - x) < 0.01f) covered = true;
    if (shown->activeSelf() == covered) shown->setActive(!covered);
}

void SeaSurface::lateUpdate() {
    const vt::Camera* camera = vt::engine().mainCamera();
    if (!camera) return;
    const vt::Vector3 eye = camera->transform().position();
    // The grid's south-west corner on whole tiles of the map.
    const float x0 = (std::floor(eye.x / tileSize) - static_cast<float>(columns / 2)) * tileSize;
    // floor also steps correctly below zero. With eye.z 10, aheadZ 4, tiles of 16 and 6 rows:
    // floor(14 / 16) - 3 = -3, so the grid starts at -48.
    const float z0 = (std::floor((eye.z + aheadZ) / tileSize) - static_cast<float>(rows / 2)) * tileSize;
    std::vector<std::pair<vt::Vector3, vt::Vector3>> land;
    for (const auto& ground : grounds) {
        if (!ground) continue;
        for (int i = 0; i < ground->transform().childCount(); ++i) {
            vt::GameObject& child = ground->transform().child(i)->gameObject();
            auto* box = child.tag() == "TAG_LAND" ? child.getComponent<vt::BoxCollider>() : nullptr;
            if (!box) continue;
            vt::Vector3 min, max;
            box->worldBounds(min, max);
            land.emplace_back(min, max);
        }
    }
    // At 2.6 s and 4 frames a second, floor(10.4) % 8 shows frame 2.
    const int frame = frames > 0 ? static_cast<int>(std::floor(vt::Time::time() * framesPerSecond)) % frames : 0;
    const std::string texture = framePrefix + std::to_string(frame);
    for (int i = 0; i < transform().childCount() && i < columns * rows; ++i) {
        vt::Transform& tile = *transform().child(i);
        // Tiles fill row by row: with 9 columns, child 20 sits in column 2 of row 2.
        const float tx = x0 + static_cast<float>(i % columns) * tileSize, tz = z0 + static_cast<float>(i / columns) * tileSize;
        tile.setPosition(vt::Vector3{tx + tileSize * 0.5f, 0.0f, tz + tileSize * 0.5f});
        auto* mesh = tile.gameObject().getComponent<vt::MeshRenderer>();
        if (!mesh) continue;
        bool hidden = false;
        for (const auto& [min, max] : land) hidden = hidden || under(min, max, tx, tz, tx + tileSize, tz + tileSize);
        mesh->setEnabled(!hidden);
        // shownFrame_ starts at -1, so the first pass gives every tile its texture.
        if (frame != shownFrame_) mesh->texture = texture;
    }
    shownFrame_ = frame;
}
