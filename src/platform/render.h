#pragma once
// Things the world shows, as data on objects: meshes, particle systems, lines and their materials.
// Game code adds and drives them without a window; the window layer draws them. Particles simulate
// in the component's own update, so headless runs see the same counts and states.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/engine.h"

namespace vt {

// A material is a colour and a main texture (resource path; empty for a flat colour).
struct Material {
    Color color{1.0f};
    std::string mainTexture;
};

namespace Materials {
// Named materials ("Materials/mat_city_0"): defined in code, or read once from the asset folder as
// "<folder>/<path>.mat.json" = {"color": [r, g, b, a], "texture": "world/roof_1"}.
void define(const std::string& path, const Material& material);
void setAssetFolder(const std::filesystem::path& folder);
bool has(const std::string& path);
Material get(const std::string& path);  // white, no texture, when unknown or unreadable
void clear();  // forgets every material (the asset folder stays)
}  // namespace Materials

// Copies a material onto a renderer's colour and texture, and reads it back.
void setMaterial(Renderer& renderer, const Material& material);
Material materialOf(const Renderer& renderer);

// Drawing order of the sorting layers: lower draws first (further below). Unknown layers sit at 0
// with "Default". Inside a layer the renderer's sortingOrder, then the distance from the camera.
int sortingLayerOrder(const std::string& layer);
void setSortingLayerOrder(const std::string& layer, int order);

class MeshRenderer : public Renderer {
public:
    // Box: an axis-aligned cuboid of size around the object; Disc: a flat circle on the object's x-z plane
    // with diameter size.x (and size.z); Quad: a flat rectangle on the x-z plane of size.x by size.z.
    enum class Mesh { Box, Disc, Quad };
    Mesh mesh = Mesh::Box;
    Vector3 size{1.0f};
    Vector3 center{0.0f};  // the mesh's middle in the object's own space
    // A box lays a soft shadow on the ground (y = 0), away from the light, under everything above the
    // "Earth" layer.
    bool castShadows = false;
    // A box may stand on a plot: a rectangle of this colour round its base, plotMargin (in the mesh's own
    // units) wider on every side, drawn on the ground under the shadows. Clear for none.
    Color plot{0.0f, 0.0f, 0.0f, 0.0f};
    float plotMargin = 0.0f;
    MeshRenderer();
    void setMesh(Mesh kind, const Vector3& meshSize, const Vector3& meshCenter = Vector3{0.0f});  // also fits localBounds
};

struct Particle {
    Vector3 position{0.0f};  // world space, or local to the system when simulateInWorldSpace is false
    Vector3 velocity{0.0f};
    float size = 1.0f;
    Color color{1.0f};
    float age = 0.0f;
    float lifetime = 1.0f;
};

// A simple emitter: particles start inside a disc of shapeRadius on the object's x-z plane, move up and
// out at startSpeed and fade out over their lifetime. Simulated locally (the default), positions and
// sizes are in the object's own scaled units, so a storm's particles grow with the storm.
class ParticleSystem : public Renderer {
public:
    bool playOnAwake = true;
    bool looping = true;
    float duration = 5.0f;        // one cycle when not looping
    bool emissionEnabled = true;  // the emission module
    float emissionRate = 10.0f;   // particles per second
    int burstCount = 0;           // emitted at once when the system starts playing
    int maxParticles = 1000;
    float startLifetimeMin = 1.0f, startLifetimeMax = 1.0f;
    float startSpeedMin = 1.0f, startSpeedMax = 1.0f;
    float startSizeMin = 1.0f, startSizeMax = 1.0f;
    Color startColorMin{1.0f}, startColorMax{1.0f};  // each new particle takes a random mix of the two
    float shapeRadius = 1.0f;
    float gravity = 0.0f;         // units per second squared, downward
    float simulationSpeed = 1.0f;
    bool simulateInWorldSpace = false;
    // false: the system counts in world units: its parents' scale changes neither where its particles
    // start nor how big they are (they still follow the object's position and turn).
    bool scaleWithHierarchy = true;
    bool prewarm = false;         // a looping system starts as if it had run one duration already
    bool fadeOut = true;          // alpha falls to 0 at the end of a particle's life

    ParticleSystem();
    void play();
    void stop(bool clearParticles = false);  // stops emitting; living particles finish unless cleared
    void clear();
    void pause();
    // Advances the system by seconds at once (it plays if it was not playing).
    void simulate(float seconds);
    bool isPlaying() const { return playing_; }
    bool isEmitting() const { return playing_ && emissionEnabled && (looping || time_ < duration); }
    int particleCount() const { return static_cast<int>(particles_.size()); }
    const std::vector<Particle>& particles() const { return particles_; }
    // Where particle positions live in world space (identity for world-space simulation).
    glm::mat4 particleToWorld() const;
    // The factor from a particle's size to world units.
    float sizeToWorld() const;

protected:
    void awake() override;
    void update() override;

private:
    glm::mat4 systemToWorld() const;
    void step(float dt);
    void emit(int count);
    std::vector<Particle> particles_;
    bool playing_ = false;
    bool started_ = false;
    float time_ = 0.0f;
    float emitDebt_ = 0.0f;
};

// A polyline drawn as a flat ribbon facing the camera, widths and colours blended from start to end.
class LineRenderer : public Renderer {
public:
    bool useWorldSpace = true;  // false: points are local to the object
    bool loop = false;
    float startWidth = 1.0f, endWidth = 1.0f;
    Color startColor{1.0f}, endColor{1.0f};
    int numCapVertices = 0;     // round caps from this many vertices
    int numCornerVertices = 0;  // round joins from this many vertices
    bool castShadows = false, receiveShadows = false;  // kept for the game; nothing casts shadows here

    LineRenderer();
    int positionCount() const { return static_cast<int>(points_.size()); }
    void setPositionCount(int n);  // new points repeat the last one (or the origin)
    void setPosition(int index, const Vector3& p);  // ignored when out of range
    Vector3 getPosition(int index) const;           // origin when out of range
    void setPositions(const std::vector<Vector3>& points);
    const std::vector<Vector3>& positions() const { return points_; }
    float widthAt(float t) const;  // t in 0..1 along the line
    Color colorAt(float t) const;

private:
    std::vector<Vector3> points_;
};

// ---- screen and camera projection ------------------------------------------------------------------

namespace Screen {
// The drawable size in pixels; the window layer keeps it current, headless runs read 1280 x 720.
int width();
int height();
void setSize(int width, int height);
}  // namespace Screen

struct CameraMatrices {
    glm::mat4 view{1.0f};
    glm::mat4 projection{1.0f};
};
// Left-handed view and projection of a camera on its object's transform for a screen of that aspect.
CameraMatrices cameraMatrices(const Camera& camera, float aspect);
// Screen pixels (origin bottom-left) and, in z, the distance in front of the camera (negative behind it).
Vector3 worldToScreenPoint(const Camera& camera, const Vector3& world);
Vector3 worldToScreenPoint(const Camera& camera, const Vector3& world, Vector2 screenSize);

}  // namespace vt
