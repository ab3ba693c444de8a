/*
 * Registers builders under template names; each creates a fresh root object, adds its components
 * and returns it. The player storm and the bot first go through the same body builder, so tag,
 * trigger and child order agree and storm code can treat them alike. After that the player storm
 * gets the network components and controls, while the bot gets one script. The name label is a
 * separate object without a storm body.
 */
#include "storm/storm_templates.h"

#include "platform/engine.h"
#include "platform/net.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "storm/robot_update.h"
#include "storm/vorl_controls.h"
#include "storm/vorl_update.h"

using namespace vt;

namespace {

ParticleSystem& particles(Engine& e, GameObject& parent, const char* name, bool playOnAwake) {
    GameObject& child = e.createObject(name, &parent);
    auto& ps = child.addComponent<ParticleSystem>();
    ps.playOnAwake = playOnAwake;
    return ps;
}

// The body every storm shares: renderer, trigger, rigidbody, tag and children 0 to 6.
void stormBody(Engine& e, GameObject& root) {
    root.setTag("TAG_VORL");
    root.transform().setLocalScale(Vector3{VorlUpdate::VORL_MIN_SIZE, 1.0f, VorlUpdate::VORL_MIN_SIZE});
    auto& mesh = root.addComponent<MeshRenderer>();
    mesh.setMesh(MeshRenderer::Mesh::Disc, Vector3{1.0f, 0.05f, 1.0f});
    mesh.texture = "vor_1";
    mesh.sortingLayer = "Vortane";
    auto& trigger = root.addComponent<BoxCollider>();
    trigger.size = Vector3{1.0f, 0.5f, 1.0f};
    // As a trigger the box reports enter and exit events and lets storms overlap instead of
    // pushing them apart.
    trigger.isTrigger = true;
    root.addComponent<Rigidbody>();

    // Creation order fixes the child index, and lookups such as childParticles go by index, so a
    // child inserted in between would shift those after it.
    ParticleSystem& wave = particles(e, root, "wave", true);  // 0
    // The values of a 30 mph storm; the movement code refits them as the storm grows, in world units
    // (its factor already grows with the storm, so the storm's own scale must not apply twice).
    wave.scaleWithHierarchy = false;
    // Lifetimes average 1.6 s, so 12 particles per second keep about 19 alive, just under the cap
    // of 20.
    wave.emissionRate = 12.0f;
    wave.maxParticles = 20;
    wave.shapeRadius = 0.4f;
    wave.startSpeedMin = wave.startSpeedMax = 0.4f;
    wave.startSizeMin = 3.0f;
    wave.startSizeMax = 4.0f;
    wave.startLifetimeMin = 1.4f;
    wave.startLifetimeMax = 1.8f;
    wave.texture = "world/particle";
    // A faint sea-spray haze: many wide particles overlap, so each one stays nearly clear.
    wave.startColorMin = Color{0.85f, 0.92f, 1.0f, 0.06f};
    wave.startColorMax = Color{1.0f, 1.0f, 1.0f, 0.12f};
    ParticleSystem& burst = particles(e, root, "death_burst", false);  // 1
    burst.looping = false;
    burst.duration = 1.0f;
    // With no rate and no looping, a play emits the 40 burst particles and nothing more.
    burst.emissionRate = 0.0f;
    burst.burstCount = 40;
    particles(e, root, "property_a", false);  // 2
    particles(e, root, "property_b", false);  // 3
    particles(e, root, "property_c", false);  // 4
    // An empty object that holds index 5, so the sign stays at 6.
    e.createObject("spare", &root);           // 5
    GameObject& sign = e.createObject("symbol_sign", &root);  // 6
    sign.addComponent<MeshRenderer>().setMesh(MeshRenderer::Mesh::Quad, Vector3{0.5f, 0.0f, 0.5f});
}

}  // namespace

void registerStormTemplates() {
    registerAttackTemplates();
    Resources::registerTemplate(storm_templates::PLAYER_STORM, [](Engine& e) -> GameObject& {
        GameObject& root = e.createObject(storm_templates::PLAYER_STORM);
        stormBody(e, root);
        root.addComponent<NetworkObject>();
        root.addComponent<VorlUpdate>();
        root.addComponent<NetworkTransform>();
        root.addComponent<VorlNet>();
        root.addComponent<VorlControls>();
        return root;
    });
    Resources::registerTemplate(storm_templates::BOT_STORM, [](Engine& e) -> GameObject& {
        GameObject& root = e.createObject(storm_templates::BOT_STORM);
        stormBody(e, root);
        // RobotUpdate derives from VorlUpdate, so a lookup of VorlUpdate on a storm finds bots
        // too; a dynamic_cast tells them apart.
        root.addComponent<RobotUpdate>();
        return root;
    });
    Resources::registerTemplate(storm_templates::NAME_LABEL, [](Engine& e) -> GameObject& {
        GameObject& root = e.createObject(storm_templates::NAME_LABEL);
        auto& rect = root.addComponent<RectTransform>();
        rect.sizeDelta = Vector2{160.0f, 24.0f};
        auto& text = root.addComponent<Text>();
        text.fontSize = 16;
        // The label must not catch taps meant for what lies beneath it.
        text.raycastTarget = false;
        return root;
    });
}
