// The attack objects and symbol bodies of the five symbols, by resource path. The symbol action sets
// every VorlAttack value from the storm's symbol; the templates give the look and the trigger.
#include "platform/engine.h"
#include "platform/render.h"
#include "storm/storm_templates.h"
#include "storm/vorl_attack.h"

using namespace vt;

namespace {

struct Look {
    Color color;
    float radius;     // the trigger, in the object's own units
    bool projectile;  // drifts on its own (Wind, Fire)
};

// Earth, Shield, Wind, Fire, Lightning.
const Look LOOKS[5] = {
    {{0.55f, 0.38f, 0.2f, 0.8f}, 1.3f, false},
    {{0.45f, 0.85f, 1.0f, 0.55f}, 1.0f, false},
    {{0.85f, 0.95f, 1.0f, 0.7f}, 0.5f, true},
    {{1.0f, 0.42f, 0.08f, 0.9f}, 0.5f, true},
    {{0.75f, 0.55f, 1.0f, 0.5f}, 0.9f, false},
};

ParticleSystem& glow(Engine& e, GameObject& parent, const Color& color, float radius) {
    GameObject& child = e.createObject("glow", &parent);
    auto& ps = child.addComponent<ParticleSystem>();
    ps.emissionRate = 30.0f;
    ps.maxParticles = 60;
    ps.startLifetimeMin = 0.3f;
    ps.startLifetimeMax = 0.6f;
    ps.startSpeedMin = 0.2f;
    ps.startSpeedMax = 0.6f;
    ps.startSizeMin = radius * 0.4f;
    ps.startSizeMax = radius * 0.8f;
    ps.shapeRadius = radius;
    ps.texture = "world/particle";
    ps.startColorMin = color;
    ps.startColorMax = Color{1.0f, 1.0f, 1.0f, color.a};
    return ps;
}

GameObject& attack(Engine& e, int type) {
    const Look& look = LOOKS[type - 1];
    GameObject& root = e.createObject("symbol_attack_" + std::to_string(type));
    auto& mesh = root.addComponent<MeshRenderer>();
    // A projectile is turned upright (-90 about x) as it is fired; a box reads the same from above.
    mesh.setMesh(look.projectile ? MeshRenderer::Mesh::Box : MeshRenderer::Mesh::Disc, Vector3{look.radius * 2.0f});
    mesh.texture = "world/particle";
    mesh.color = look.color;
    mesh.sortingLayer = "Vortane";
    mesh.sortingOrder = 6000;
    root.addComponent<SphereCollider>().radius = look.radius;
    root.addComponent<VorlAttack>();
    glow(e, root, look.color, look.radius);
    return root;
}

GameObject& body(Engine& e, int type) {
    Color color = LOOKS[type - 1].color;
    color.a = 0.35f;
    GameObject& root = e.createObject("symbol_body_" + std::to_string(type));
    auto& mesh = root.addComponent<MeshRenderer>();
    mesh.setMesh(MeshRenderer::Mesh::Disc, Vector3{1.6f, 0.05f, 1.6f});
    mesh.texture = "world/particle";
    mesh.color = color;
    mesh.sortingLayer = "Vortane";
    glow(e, root, color, 0.7f);
    return root;
}

}  // namespace

void registerAttackTemplates() {
    for (int type = 1; type <= 5; ++type) {
        Resources::registerTemplate("symbol/new/symbol_attack_" + std::to_string(type),
                                    [type](Engine& e) -> GameObject& { return attack(e, type); });
        Resources::registerTemplate("symbol/new/symbol_body_" + std::to_string(type),
                                    [type](Engine& e) -> GameObject& { return body(e, type); });
    }
}
