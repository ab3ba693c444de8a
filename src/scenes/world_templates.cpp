/*
 * Each world object has a builder here that creates a root object, adds its mesh, collider and
 * update component, and returns the root. registerWorldTemplates hands these functions to
 * vt::Resources under their template names, and each takes the engine as an argument when it is
 * called. loadAssets is the data side: it reads the manifest, registers the listed paths and
 * defines materials from their JSON files. Both functions define materials, and the two coin
 * materials are filled in only if absent, so a loadAssets call made earlier keeps its colours and
 * textures.
 */
#include "scenes/world_templates.h"

#include <fstream>

#include <nlohmann/json.hpp>

#include "match/hud_widgets.h"
#include "match/missile_update.h"
#include "match/world_objects.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/net.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace scenes {
namespace {

using vt::GameObject;
using vt::Vector3;

vt::MeshRenderer& addMesh(GameObject& object, vt::MeshRenderer::Mesh kind, const Vector3& size, const std::string& texture,
                          const std::string& layer) {
    auto& mesh = object.addComponent<vt::MeshRenderer>();
    mesh.setMesh(kind, size);
    mesh.texture = texture;
    mesh.sortingLayer = layer;
    return mesh;
}

// A one-shot burst, idle until the object breaks or is taken.
vt::ParticleSystem& addBurst(GameObject& parent, const std::string& name, int count, float speed) {
    GameObject& child = vt::engine().createObject(name, &parent);
    auto& ps = child.addComponent<vt::ParticleSystem>();
    ps.playOnAwake = false;
    ps.looping = false;
    ps.duration = 0.6f;
    // With no steady emission, all particles come from burstCount. maxParticles equals that count
    // so the whole burst fits.
    ps.emissionRate = 0.0f;
    ps.burstCount = count;
    ps.maxParticles = count;
    ps.startLifetimeMin = 0.4f;
    ps.startLifetimeMax = 0.8f;
    // Half to full speed spreads the particles: a speed of 1.5 gives starts between 0.75 and 1.5.
    ps.startSpeedMin = 0.5f * speed;
    ps.startSpeedMax = speed;
    ps.startSizeMin = 0.05f;
    ps.startSizeMax = 0.12f;
    ps.shapeRadius = 0.3f;
    ps.gravity = 2.0f;
    ps.simulateInWorldSpace = true;
    ps.texture = "world/particle";
    return ps;
}

GameObject& coin(vt::Engine& e) {
    GameObject& root = e.createObject("pre_coin");
    addMesh(root, vt::MeshRenderer::Mesh::Box, Vector3{0.4f, 0.4f, 0.08f}, "world/coin", "Stuff");
    // The sphere encloses the whole box: the box's corners lie about 0.29 from its centre.
    root.addComponent<vt::SphereCollider>().radius = 0.3f;
    root.addComponent<CoinUpdate>();
    addBurst(root, "coin_effect", 10, 1.5f);
    return root;
}

GameObject& cityBlock(vt::Engine& e) {
    GameObject& root = e.createObject("pre_city_block");
    // The block's own scale is thin (0.06 to 0.2 across, 1 high); a wider mesh makes it read as a building,
    // and the paved plots of a city's blocks run together into its streets.
    auto& mesh = addMesh(root, vt::MeshRenderer::Mesh::Box, Vector3{3.2f, 1.0f, 3.2f}, "world/roof_1", "Default");
    mesh.castShadows = true;
    mesh.plot = vt::Color{0.6f, 0.59f, 0.55f, 1.0f};
    mesh.plotMargin = 2.0f;
    // The collider keeps the block's own footprint while the mesh is 3.2 times as wide. At a scale
    // of 0.1 a block is drawn 0.32 across but is hit only within 0.1.
    root.addComponent<vt::BoxCollider>().size = Vector3{1.0f};
    root.addComponent<CityBlockUpdate>();
    addBurst(root, "crash", 14, 1.2f);
    return root;
}

GameObject& cityTree(vt::Engine& e) {
    GameObject& root = e.createObject("pre_city_tree");
    // The wide crown sits on a child, while the collider and the update component stay on the
    // root.
    GameObject& crown = e.createObject("crown", &root);
    // The tree's scale is tiny (0.01 to 0.02); a crown nine times its trigger reads at the camera's height.
    addMesh(crown, vt::MeshRenderer::Mesh::Disc, Vector3{22.0f, 1.0f, 22.0f}, "world/tree", "Default");
    // At a scale of 0.01 this is 0.024 across, under a crown of 0.22.
    root.addComponent<vt::BoxCollider>().size = Vector3{2.4f, 1.0f, 2.4f};
    root.addComponent<CityTreeUpdate>();
    return root;
}

GameObject& seaObject(vt::Engine& e) {
    GameObject& root = e.createObject("pre_stuff");
    // The pictures keep a margin for foam and shadow, so the hull inside them is about the trigger's size.
    addMesh(root, vt::MeshRenderer::Mesh::Quad, Vector3{1.6f}, "", "Stuff");
    // The quad is 1.6 across, which leaves a margin of 0.3 on each side of the collider.
    root.addComponent<vt::BoxCollider>().size = Vector3{1.0f};
    root.addComponent<StuffUpdate>();
    addBurst(root, "crash", 12, 1.0f);
    return root;
}

GameObject& drop(vt::Engine& e) {
    GameObject& root = e.createObject("pre_drop");
    addMesh(root, vt::MeshRenderer::Mesh::Disc, Vector3{1.0f}, "world/drop", "Stuff");
    // The diameter of 1 matches the size of the disc.
    root.addComponent<vt::SphereCollider>().radius = 0.5f;
    root.addComponent<DropUpdate>();
    return root;
}

// Template scales: x over z gives each cloud its own stretch.
constexpr Vector3 CLOUD_SHAPES[6] = {{1.0f, 1.0f, 1.0f}, {1.3f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.3f},
                                     {1.6f, 1.0f, 1.0f}, {1.2f, 1.0f, 0.9f}, {0.9f, 1.0f, 1.4f}};

// Shared by both cloud families, which add their own update component. The shape indexes
// CLOUD_SHAPES without a check, so it must be 0 to 5.
GameObject& cloudBody(vt::Engine& e, const std::string& name, int shape) {
    GameObject& root = e.createObject(name);
    root.setTag("TAG_CLOUD");
    root.transform().setLocalScale(CLOUD_SHAPES[shape]);
    auto& mesh = addMesh(root, vt::MeshRenderer::Mesh::Disc, Vector3{1.0f}, "world/cloud", "Cloud");
    // Soft and see-through: storms, land and sea stay visible under a cloud, even one close to the camera.
    mesh.color = vt::Color{1.0f, 1.0f, 1.0f, 0.45f};
    // The box covers 0.8 of the disc's size along x and z and stretches with the root's scale:
    // shape 3, at 1.6 by 1.0, gets 1.28 by 0.8.
    root.addComponent<vt::BoxCollider>().size = Vector3{0.8f, 1.0f, 0.8f};
    return root;
}

GameObject& labelScore(vt::Engine& e) {
    GameObject& root = e.createObject("pre_label_score");
    auto& rect = root.addComponent<vt::RectTransform>();
    rect.sizeDelta = vt::Vector2{220.0f, 40.0f};
    auto& text = root.addComponent<vt::Text>();
    text.fontSize = 22;
    // The label must not catch pointer input meant for what lies beneath it.
    text.raycastTarget = false;
    root.addComponent<vt::Outline>();
    root.addComponent<LabelScoreUpdate>();
    return root;
}

// The missile: body, sensor (the launch distance) and blast range (off until the blast), the flame at
// child 0 and two blast bursts at children 1 and 2.
GameObject& missile(vt::Engine& e) {
    GameObject& root = e.createObject(MissileUpdate::TEMPLATE);
    root.setTag("TAG_MISSILE");
    addMesh(root, vt::MeshRenderer::Mesh::Box, Vector3{0.3f, 0.3f, 0.9f}, "world/missile", "Stuff");
    root.addComponent<vt::NetworkObject>();
    auto& update = root.addComponent<MissileUpdate>();
    root.addComponent<vt::NetworkTransform>();
    // This is the sensor. The root carries two sphere colliders, so code that looks one up by type
    // alone has to tell them apart.
    root.addComponent<vt::SphereCollider>().radius = 3.0f;
    auto& body = root.addComponent<vt::BoxCollider>();
    body.size = Vector3{0.4f, 0.4f, 1.0f};
    auto& range = root.addComponent<vt::SphereCollider>();
    range.radius = 2.2f;
    range.setEnabled(false);
    // MissileUpdate gets the body and the blast range as pointers, not by lookup. References from
    // addComponent are used here after more components were added, so components must stay at a
    // fixed address.
    update.colliderBomb = &body;
    update.colliderBombRange = &range;
    GameObject& flameObject = e.createObject("flame", &root);
    auto& flame = flameObject.addComponent<vt::ParticleSystem>();
    flame.playOnAwake = false;
    // Particles live 0.2 to 0.4 seconds, so at 40 a second about 12 are alive at a time.
    flame.emissionRate = 40.0f;
    flame.startLifetimeMin = 0.2f;
    flame.startLifetimeMax = 0.4f;
    flame.startSizeMin = 0.15f;
    flame.startSizeMax = 0.3f;
    flame.shapeRadius = 0.1f;
    flame.simulateInWorldSpace = true;
    flame.texture = "world/particle";
    flame.startColorMin = vt::Color{1.0f, 0.45f, 0.1f, 0.9f};
    flame.startColorMax = vt::Color{1.0f, 0.85f, 0.3f, 1.0f};
    for (const char* name : {"blast_fire", "blast_smoke"}) {
        vt::ParticleSystem& burst = addBurst(root, name, 60, 3.0f);
        // From here the burst's small defaults are replaced. The count of 60 and the speeds of 1.5
        // to 3.0 set by addBurst stay.
        burst.startSizeMin = 0.4f;
        burst.startSizeMax = 1.0f;
        burst.shapeRadius = 1.2f;
        burst.duration = 2.0f;
        burst.startLifetimeMin = 0.8f;
        burst.startLifetimeMax = 1.6f;
        burst.gravity = 0.0f;
        // "blast_" is six characters long, so index 6 holds the 'f' of fire or the 's' of smoke.
        // Renaming these children means changing this test.
        const bool fire = name[6] == 'f';
        burst.startColorMin = fire ? vt::Color{1.0f, 0.35f, 0.05f, 0.9f} : vt::Color{0.3f, 0.3f, 0.3f, 0.6f};
        burst.startColorMax = fire ? vt::Color{1.0f, 0.8f, 0.2f, 1.0f} : vt::Color{0.6f, 0.6f, 0.6f, 0.8f};
    }
    return root;
}

// A mark of the mark skill; its scale (0.04 to 0.1) comes from the storm that places it.
GameObject& mark(vt::Engine& e) {
    GameObject& root = e.createObject("pre_mark");
    // At the storm's scales of 0.04 to 0.1 the mark is 0.64 to 1.6 across.
    addMesh(root, vt::MeshRenderer::Mesh::Quad, Vector3{16.0f, 1.0f, 16.0f}, "world/mark", "MarkIcon");
    root.addComponent<MarkUpdate>();
    return root;
}

// Manifest lines are joined to the asset folder, and joining an absolute path would drop the
// folder. Whole path parts are compared, so "a..b" passes while "Materials/../x" is refused.
// Backslashes are refused because they separate folders on some platforms.
bool plainRelativePath(const std::string& line) {
    if (line.empty() || line.front() == '/' || line.find('\\') != std::string::npos) return false;
    for (const auto& part : std::filesystem::path(line))
        if (part == ".." || part == ".") return false;
    return true;
}

}  // namespace

void registerWorldTemplates() {
    vt::Resources::registerTemplate("pre_coin", coin);
    vt::Resources::registerTemplate("pre_city_block", cityBlock);
    vt::Resources::registerTemplate("pre_city_tree", cityTree);
    vt::Resources::registerTemplate("pre_stuff", seaObject);
    vt::Resources::registerTemplate("pre_drop", drop);
    vt::Resources::registerTemplate("pre_label_score", labelScore);
    vt::Resources::registerTemplate(MissileUpdate::TEMPLATE, missile);
    vt::Resources::registerTemplate("pre_mark", mark);
    for (int i = 1; i <= 6; ++i) {
        const std::string name = "pre_mycloud_" + std::to_string(i);
        // The name and number are captured by value, because both loop variables are gone once
        // registration returns.
        vt::Resources::registerTemplate(name, [name, i](vt::Engine& e) -> GameObject& {
            GameObject& root = cloudBody(e, name, i - 1);
            root.addComponent<MycloudUpdate>();
            return root;
        });
    }
    // These use the first five shapes, so clouds with equal numbers match across the families:
    // pre_mycloud_3 and pre_cloud_3 both take CLOUD_SHAPES[2]. Only this family carries a
    // NetworkObject.
    for (int i = 1; i <= 5; ++i) {
        const std::string name = "pre_cloud_" + std::to_string(i);
        vt::Resources::registerTemplate(name, [name, i](vt::Engine& e) -> GameObject& {
            GameObject& root = cloudBody(e, name, i - 1);
            root.addComponent<vt::NetworkObject>();
            root.addComponent<CloudUpdate>();
            return root;
        });
    }
    if (!vt::Materials::has("Materials/mat_coin")) vt::Materials::define("Materials/mat_coin", {vt::Color{1.0f}, "world/coin"});
    if (!vt::Materials::has("Materials/mat_coin_gold"))
        vt::Materials::define("Materials/mat_coin_gold", {vt::Color{1.0f}, "world/coin_valuable"});
}

bool loadAssets(const std::filesystem::path& assetDir, std::string* error) {
    std::ifstream manifest(assetDir / "manifest.txt");
    if (!manifest) {
        if (error) *error = "cannot read " + (assetDir / "manifest.txt").string();
        return false;
    }
    std::string line;
    while (std::getline(manifest, line)) {
        // getline keeps the carriage return of a manifest with Windows line ends, and it would
        // become part of the path.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        if (!plainRelativePath(line)) {
            vt::logWarning("[Assets] skipping manifest line \"" + line + "\"");
            continue;
        }
        // The path is registered before its material is read, so a material with a bad file is
        // still a known asset but has no definition from here.
        vt::Resources::registerAsset(line);
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        if (line.rfind("Materials/", 0) != 0) continue;
        std::ifstream file(assetDir / (line + ".mat.json"));
        // With exceptions off, a missing or malformed file gives a discarded value, which the next
        // check turns into a warning.
        const auto doc = nlohmann::json::parse(file, nullptr, false);
        // The order matters: on a const document, operator[] needs the key to exist, so contains
        // comes first. The size check makes c[0] to c[3] valid below.
        const bool shaped = !doc.is_discarded() && doc.is_object() && doc.contains("texture") && doc["texture"].is_string() &&
                            doc.contains("color") && doc["color"].is_array() && doc["color"].size() == 4;
        // Starting from shaped lets one test below reject both a wrong layout and a colour with a
        // non-number in it.
        bool numbers = shaped;
        if (shaped)
            for (const auto& c : doc["color"]) numbers = numbers && c.is_number();
        if (!numbers) {
            vt::logWarning("[Assets] material " + line + " does not read as a colour and a texture");
            continue;
        }
        const auto& c = doc["color"];
        vt::Materials::define(line, {vt::Color{c[0].get<float>(), c[1].get<float>(), c[2].get<float>(), c[3].get<float>()},
                                     doc["texture"].get<std::string>()});
    }
    // Skipped lines do not count as failure; the result is false only if the manifest could not be
    // opened.
    return true;
}

}  // namespace scenes
