/*
 * Supplies the data side of rendering: materials loaded on demand and cached, sorting layer
 * numbers, mesh bounds, the particle simulation, line points and the camera matrices, most of
 * which drawWorld reads when it draws. Materials, layers, the particle generator and the screen
 * size are process-wide state with no locking. A particle system runs from play through step,
 * which ages, moves and removes particles before it emits new ones. The view and projection built
 * here serve both drawing and worldToScreenPoint, so the two agree on where a point lies.
 */
#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <set>

#include <glm/gtc/matrix_transform.hpp>
#include <nlohmann/json.hpp>

#include "platform/log.h"
#include "platform/render.h"

namespace vt {

// ---- materials and layers ------------------------------------------------------------------------------

namespace {
// Built on first use, so a material can be defined even during static initialisation elsewhere.
// Map nodes don't move on insertion, which keeps the pointers from findMaterial valid until the
// table is cleared.
std::map<std::string, Material>& materialTable() {
    static std::map<std::string, Material> table;
    return table;
}

// Painter's order of the game's layers: the ground and what lies on it first, the storms and their
// effects on top, so a storm is never hidden under a block or a cloud it passes.
std::map<std::string, int>& layerTable() {
    // Lower numbers are drawn first. The value of "Earth" is also a threshold: drawWorld lays
    // plots and shadows down just before the first item whose layer is above it, so with -200 a
    // "Stuff" item at -100 covers them.
    static std::map<std::string, int> table{
        {"Wave", -300},         {"Earth", -200},        {"Stuff", -100},        {"Default", 0},
        {"MarkLine", 100},      {"MarkIcon", 110},      {"Cloud", 200},         {"Vortane", 300},
        {"VorlPropertyE", 310}, {"VorlPropertyA", 320}, {"VorlPropertyB", 330}, {"VorlPropertyC", 340},
    };
    return table;
}
}  // namespace

namespace {
std::filesystem::path& materialFolder() {
    static std::filesystem::path folder;
    return folder;
}
// Paths whose file could not be read or was refused. They are not tried again, or logged again by
// readMaterial, until the folder is set or the materials are cleared.
std::set<std::string>& missingMaterials() {
    static std::set<std::string> missing;
    return missing;
}

// Resource paths are relative and never step out of the asset folder.
bool safeResourcePath(const std::string& path) {
    if (path.empty() || path.size() > 256 || path.front() == '/' || path.find('\\') != std::string::npos ||
        path.find('\0') != std::string::npos)
        return false;
    // Compares whole path components, so "a/../b" is refused while "a..b/c" passes.
    for (const auto& part : std::filesystem::path(path))
        if (part == "..") return false;
    return true;
}

// Reads a material file; anything malformed is refused as a whole and logged.
bool readMaterial(const std::filesystem::path& file, Material& out) {
    std::ifstream in(file);
    if (!in) return false;
    // With exceptions switched off, a syntax error yields a discarded value, which the next test
    // catches.
    const auto doc = nlohmann::json::parse(in, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        logWarning("material " + file.string() + " is not a JSON object");
        return false;
    }
    // Filled apart from out, so a refusal halfway leaves the caller's material untouched. Keys
    // absent from the file keep the defaults of Material.
    Material m;
    if (const auto c = doc.find("color"); c != doc.end()) {
        if (!c->is_array() || (c->size() != 3 && c->size() != 4)) {
            logWarning("material " + file.string() + ": color must be 3 or 4 numbers");
            return false;
        }
        for (size_t i = 0; i < c->size(); ++i) {
            if (!(*c)[i].is_number() || !std::isfinite((*c)[i].get<double>())) {
                logWarning("material " + file.string() + ": color must be 3 or 4 numbers");
                return false;
            }
            // Out-of-range numbers are clamped, not refused: 1.5 is stored as 1. With three
            // numbers the loop never reaches alpha, which keeps its default.
            m.color[static_cast<int>(i)] = std::clamp((*c)[i].get<float>(), 0.0f, 1.0f);
        }
    }
    // A null texture counts as absent, and an empty string is accepted without the path check,
    // which would refuse it.
    if (const auto t = doc.find("texture"); t != doc.end() && !t->is_null()) {
        if (!t->is_string() || (!t->get<std::string>().empty() && !safeResourcePath(t->get<std::string>()))) {
            logWarning("material " + file.string() + ": texture must be a resource path");
            return false;
        }
        m.mainTexture = t->get<std::string>();
    }
    out = m;
    return true;
}

// Looks in the table first, so a defined material wins over a file of the same path. Otherwise
// "a/b" is read from a/b.mat.json under the asset folder and kept. Returns null when no folder is
// set, the path is refused or the read failed.
const Material* findMaterial(const std::string& path) {
    auto& table = materialTable();
    if (auto it = table.find(path); it != table.end()) return &it->second;
    if (materialFolder().empty() || missingMaterials().count(path) || !safeResourcePath(path)) return nullptr;
    Material m;
    if (!readMaterial(materialFolder() / (path + ".mat.json"), m)) {
        missingMaterials().insert(path);
        return nullptr;
    }
    return &table.emplace(path, m).first->second;
}
}  // namespace

namespace Materials {
void define(const std::string& path, const Material& material) { materialTable()[path] = material; }
// Forgets earlier failures, since the new folder may hold those files. Materials already in the
// table stay and still take precedence.
void setAssetFolder(const std::filesystem::path& folder) {
    materialFolder() = folder;
    missingMaterials().clear();
}
bool has(const std::string& path) { return findMaterial(path) != nullptr; }
// A miss is noted and answered with a default Material, so callers need no null check; has() asks
// the same question without noting a miss.
Material get(const std::string& path) {
    const Material* m = findMaterial(path);
    if (!m) Lookups::noteMiss("material", path);
    return m ? *m : Material{};
}
void clear() {
    materialTable().clear();
    missingMaterials().clear();
}
}  // namespace Materials

void setMaterial(Renderer& renderer, const Material& material) {
    renderer.color = material.color;
    renderer.texture = material.mainTexture;
}

Material materialOf(const Renderer& renderer) { return Material{renderer.color, renderer.texture}; }

int sortingLayerOrder(const std::string& layer) {
    const auto& table = layerTable();
    const auto it = table.find(layer);
    if (it != table.end()) return it->second;
    // Remembers the names already reported: drawWorld asks for the layer of each item it draws,
    // and would otherwise repeat the warning every frame.
    static std::set<std::string> warned;
    if (warned.insert(layer).second) logWarning("sorting layer \"" + layer + "\" is not in the table; drawn with Default");
    return 0;
}

void setSortingLayerOrder(const std::string& layer, int order) { layerTable()[layer] = order; }

// ---- meshes --------------------------------------------------------------------------------------------

MeshRenderer::MeshRenderer() { setMesh(Mesh::Box, Vector3{1.0f}); }

void MeshRenderer::setMesh(Mesh kind, const Vector3& meshSize, const Vector3& meshCenter) {
    mesh = kind;
    size = meshSize;
    center = meshCenter;
    localBounds.center = meshCenter;
    // Quads and discs are drawn flat in the local xz plane, so their bounds get no height whatever
    // meshSize.y says. drawWorld culls by these bounds, so changing size or center directly would
    // leave them stale.
    localBounds.size = kind == Mesh::Box ? meshSize : Vector3{meshSize.x, 0.0f, meshSize.z};
}

// ---- particles -----------------------------------------------------------------------------------------

namespace {
// Particles draw from their own generator so effects never shift the game's seeded random sequence.
std::minstd_rand& particleRandom() {
    static std::minstd_rand gen(12345u);
    return gen;
}
float rand01() { return std::uniform_real_distribution<float>(0.0f, 1.0f)(particleRandom()); }
float randBetween(float a, float b) { return a + (b - a) * rand01(); }
}  // namespace

ParticleSystem::ParticleSystem() {
    localBounds = Bounds{Vector3{0.0f}, Vector3{2.0f}};
}

void ParticleSystem::awake() {
    if (playOnAwake) play();
}

void ParticleSystem::play() {
    // Playing again while already playing changes nothing, so the burst is not repeated.
    if (playing_) return;
    playing_ = true;
    time_ = 0.0f;
    emitDebt_ = 0.0f;
    if (!started_ && prewarm && looping) {
        started_ = true;
        const float warm = std::max(duration, startLifetimeMax);
        // Small steps spread the ages of the prewarmed particles; one big step would emit them all
        // at the same age. Duration 1 and longest lifetime 2 give about 40 steps. playing_ must
        // already be set, as step emits nothing without it.
        for (float t = 0.0f; t < warm; t += 0.05f) step(0.05f);
    }
    started_ = true;
    if (burstCount > 0) emit(burstCount);
}

void ParticleSystem::stop(bool clearParticles) {
    playing_ = false;
    if (clearParticles) clear();
}

void ParticleSystem::clear() { particles_.clear(); }

void ParticleSystem::pause() { playing_ = false; }

// Runs in slices of at most 0.05, so 0.12 becomes 0.05, 0.05 and 0.02. The time is not multiplied
// by simulationSpeed, and a prewarm started by play comes on top of it.
void ParticleSystem::simulate(float seconds) {
    if (!playing_) play();
    for (float left = seconds; left > 0.0f; left -= 0.05f) step(std::min(left, 0.05f));
}

void ParticleSystem::update() { step(Time::deltaTime() * simulationSpeed); }

glm::mat4 ParticleSystem::systemToWorld() const {
    if (scaleWithHierarchy) return transform().localToWorld();
    // Takes the world position and rotation but just the object's own scale, so a scaled parent
    // moves the system without enlarging it. Scale applies first, then rotation, then translation.
    const glm::mat4 placed = glm::translate(glm::mat4{1.0f}, transform().position()) * glm::mat4_cast(transform().rotation());
    return glm::scale(placed, transform().localScale());
}

glm::mat4 ParticleSystem::particleToWorld() const { return simulateInWorldSpace ? glm::mat4{1.0f} : systemToWorld(); }

float ParticleSystem::sizeToWorld() const {
    if (simulateInWorldSpace) return 1.0f;
    // The ground-plane scale: a flat storm is scaled (s, 1, s), and its height must not blow its particles up.
    const Vector3 s = glm::abs(scaleWithHierarchy ? transform().lossyScale() : transform().localScale());
    return std::max(s.x, s.z);
}

void ParticleSystem::emit(int count) {
    // Whatever exceeds the free room under maxParticles is dropped, not postponed.
    count = std::min(count, maxParticles - particleCount());
    if (count <= 0) return;
    const glm::mat4 toWorld = systemToWorld();
    for (int i = 0; i < count; ++i) {
        const float a = rand01() * 2.0f * math::PI;
        // The square root spreads particles evenly over the disc's area: a draw of 0.25 lands at
        // half the radius, which encloses a quarter of the area. Without it they would crowd the
        // centre.
        const float r = std::sqrt(rand01()) * shapeRadius;
        const Vector3 local{std::cos(a) * r, 0.0f, std::sin(a) * r};
        // Up and out from the centre of the disc.
        Vector3 dir = Vector3{local.x, shapeRadius > 0.0f ? shapeRadius : 1.0f, local.z};
        dir = glm::normalize(dir);
        Particle p;
        p.velocity = dir * randBetween(startSpeedMin, startSpeedMax);
        p.position = local;
        if (simulateInWorldSpace) {
            p.position = Vector3{toWorld * Vector4{local, 1.0f}};
            // The zero w keeps the system's position out of the velocity; rotation and scale still
            // apply.
            p.velocity = Vector3{toWorld * Vector4{p.velocity, 0.0f}};
        }
        p.size = randBetween(startSizeMin, startSizeMax);
        p.color = glm::mix(startColorMin, startColorMax, rand01());
        // The floor keeps the lifetime above zero, since drawParticles divides age by it when
        // fading.
        p.lifetime = std::max(0.01f, randBetween(startLifetimeMin, startLifetimeMax));
        particles_.push_back(p);
    }
}

void ParticleSystem::step(float dt) {
    if (dt <= 0.0f) return;
    // Live particles move and age even when the system is not playing, so those left by stop
    // without clearing run out their lives.
    for (auto& p : particles_) {
        p.age += dt;
        p.velocity.y -= gravity * dt;
        p.position += p.velocity * dt;
    }
    std::erase_if(particles_, [](const Particle& p) { return p.age >= p.lifetime; });
    if (!playing_) return;
    if (isEmitting()) {
        // Carries the fraction of a particle over to later steps. At a rate of 10 and steps of
        // 0.05 the debt grows by 0.5, so one particle appears every second step; truncating each
        // step alone would emit none.
        emitDebt_ += emissionRate * dt;
        const int n = static_cast<int>(emitDebt_);
        emitDebt_ -= static_cast<float>(n);
        emit(n);
    }
    time_ += dt;
    // A finished one-shot system stops once its last particle is gone.
    if (!looping && time_ >= duration && particles_.empty()) playing_ = false;
}

// ---- lines ---------------------------------------------------------------------------------------------

LineRenderer::LineRenderer() { points_ = {Vector3{0.0f}, Vector3{0.0f, 0.0f, 1.0f}}; }

void LineRenderer::setPositionCount(int n) {
    n = std::max(0, n);
    // Added points repeat the last one, so a line that grows doesn't jump to the origin until they
    // are set.
    const Vector3 fill = points_.empty() ? Vector3{0.0f} : points_.back();
    points_.resize(static_cast<size_t>(n), fill);
}

void LineRenderer::setPosition(int index, const Vector3& p) {
    if (index >= 0 && index < positionCount()) points_[static_cast<size_t>(index)] = p;
}

Vector3 LineRenderer::getPosition(int index) const {
    return index >= 0 && index < positionCount() ? points_[static_cast<size_t>(index)] : Vector3{0.0f};
}

void LineRenderer::setPositions(const std::vector<Vector3>& points) { points_ = points; }

float LineRenderer::widthAt(float t) const { return math::lerp(startWidth, endWidth, t); }

Color LineRenderer::colorAt(float t) const { return glm::mix(startColor, endColor, math::clamp01(t)); }

// ---- screen and projection -----------------------------------------------------------------------------

namespace {
int gScreenWidth = 1280;
int gScreenHeight = 720;
}  // namespace

namespace Screen {
int width() { return gScreenWidth; }
int height() { return gScreenHeight; }
void setSize(int width, int height) {
    // At least one pixel each way, so ratios of the two stay finite.
    gScreenWidth = std::max(1, width);
    gScreenHeight = std::max(1, height);
}
}  // namespace Screen

CameraMatrices cameraMatrices(const Camera& camera, float aspect) {
    const Transform& t = camera.transform();
    const Vector3 eye = t.position();
    CameraMatrices m;
    m.view = glm::lookAtLH(eye, eye + t.forward(), t.up());
    const float nearClip = std::max(camera.nearClip, 1e-4f);
    // The projection divides by far minus near, so far is kept slightly beyond near.
    const float farClip = std::max(camera.farClip, nearClip + 1e-3f);
    if (camera.orthographic) {
        // Half the visible height: a size of 5 at aspect 2 shows 20 by 10 units.
        const float h = camera.orthographicSize;
        m.projection = glm::orthoLH_NO(-h * aspect, h * aspect, -h, h, nearClip, farClip);
    } else {
        m.projection = glm::perspectiveLH_NO(camera.fieldOfView * math::DEG2RAD, aspect, nearClip, farClip);
    }
    return m;
}

Vector3 worldToScreenPoint(const Camera& camera, const Vector3& world, Vector2 screenSize) {
    const CameraMatrices m = cameraMatrices(camera, screenSize.x / std::max(1.0f, screenSize.y));
    const Vector4 view = m.view * Vector4{world, 1.0f};
    const Vector4 clip = m.projection * view;
    // In a perspective view w is the depth, so a point level with the camera would divide by zero;
    // it gets x and y of 0.
    if (std::abs(clip.w) < 1e-8f) return Vector3{0.0f, 0.0f, view.z};
    const Vector3 ndc = Vector3{clip} / clip.w;
    // Here y grows upwards from the bottom edge, the reverse of Projector::toScreen. The z is the
    // view depth, negative behind the camera, where a perspective view mirrors x and y; check it
    // before using them.
    return Vector3{(ndc.x + 1.0f) * 0.5f * screenSize.x, (ndc.y + 1.0f) * 0.5f * screenSize.y, view.z};
}

Vector3 worldToScreenPoint(const Camera& camera, const Vector3& world) {
    return worldToScreenPoint(camera, world,
                              Vector2{static_cast<float>(Screen::width()), static_cast<float>(Screen::height())});
}

}  // namespace vt
