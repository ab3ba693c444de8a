// Render data without a window: particle emission and its limits, lines, the camera projection.
#include <gtest/gtest.h>

#include "platform/render.h"
#include "render/scene_helpers.h"

namespace vt {
namespace {

using namespace vt::testing;

class RenderData : public ::testing::Test {
protected:
    void SetUp() override { Engine::reset(); }
    void TearDown() override { Engine::reset(); }
    ParticleSystem& system() {
        auto& ps = engine().createObject("fx").addComponent<ParticleSystem>();
        ps.startLifetimeMin = ps.startLifetimeMax = 2.0f;
        return ps;
    }
};

// Emission follows rate and time, stops at the maximum, and stop/clear/simulation speed do what the
// storms rely on (stopped systems keep their particles until they die; cleared ones have none).
TEST_F(RenderData, ParticlesEmitWithinLimitsAndStopOrClearOnRequest) {
    ParticleSystem& ps = system();
    ps.emissionRate = 30.0f;
    ps.maxParticles = 1000;
    EXPECT_TRUE(ps.isPlaying());  // plays on awake
    engine().runFrames(60);
    EXPECT_NEAR(ps.particleCount(), 30, 2);

    ps.maxParticles = 20;
    ps.clear();
    engine().runFrames(120);
    EXPECT_EQ(ps.particleCount(), 20);

    ps.stop();
    EXPECT_FALSE(ps.isPlaying());
    EXPECT_EQ(ps.particleCount(), 20);
    engine().runFrames(130);  // their two-second lives run out
    EXPECT_EQ(ps.particleCount(), 0);

    ps.play();
    engine().runFrames(30);
    EXPECT_GT(ps.particleCount(), 0);
    ps.stop(true);
    EXPECT_EQ(ps.particleCount(), 0);

    ps.play();
    ps.simulationSpeed = 0.0f;
    engine().runFrames(60);
    EXPECT_EQ(ps.particleCount(), 0);
    ps.emissionEnabled = false;
    ps.simulationSpeed = 1.0f;
    engine().runFrames(60);
    EXPECT_EQ(ps.particleCount(), 0);
    EXPECT_TRUE(ps.isPlaying());
    EXPECT_FALSE(ps.isEmitting());
}

// Prewarm and simulate advance at once; a burst comes on play; new particles take sizes and colours
// inside their ranges.
TEST_F(RenderData, PrewarmSimulateAndBurstsStartWithParticles) {
    ParticleSystem& ps = engine().createObject("fx").addComponent<ParticleSystem>();
    ps.stop(true);
    ps.playOnAwake = false;
    ps.emissionRate = 10.0f;
    ps.startSizeMin = 2.0f;
    ps.startSizeMax = 3.0f;
    ps.startColorMin = Color{1, 0, 0, 1};
    ps.startColorMax = Color{1, 1, 0, 1};
    ps.simulate(1.0f);
    EXPECT_NEAR(ps.particleCount(), 10, 1);
    for (const Particle& p : ps.particles()) {
        EXPECT_GE(p.size, 2.0f);
        EXPECT_LE(p.size, 3.0f);
        EXPECT_GE(p.color.g, 0.0f);
        EXPECT_LE(p.color.g, 1.0f);
        EXPECT_FLOAT_EQ(p.color.r, 1.0f);
    }
    ParticleSystem& burst = engine().createObject("burst").addComponent<ParticleSystem>();
    burst.stop(true);
    burst.emissionRate = 0.0f;
    burst.burstCount = 25;
    burst.looping = false;
    burst.duration = 0.5f;
    burst.play();
    EXPECT_EQ(burst.particleCount(), 25);
    engine().runFrames(120);
    EXPECT_FALSE(burst.isPlaying()) << "a finished one-shot stops";
}

TEST_F(RenderData, LinePointsGrowFromTheLastPointAndIgnoreBadIndices) {
    auto& line = engine().createObject("l").addComponent<LineRenderer>();
    line.setPositionCount(2);
    line.setPosition(0, Vector3{1, 0, 1});
    line.setPosition(1, Vector3{2, 0, 2});
    line.setPositionCount(3);
    EXPECT_EQ(line.getPosition(2), Vector3(2, 0, 2));
    line.setPosition(7, Vector3{9});
    line.setPosition(-1, Vector3{9});
    EXPECT_EQ(line.getPosition(7), Vector3(0));
    EXPECT_EQ(line.positionCount(), 3);
    line.startWidth = 0.1f;
    line.endWidth = 0.5f;
    EXPECT_FLOAT_EQ(line.widthAt(0.5f), 0.3f);
}

// Under the match camera: the storm projects below the centre (the camera looks ahead of it), east is
// right and north is up in screen pixels with the origin bottom-left; behind the camera is negative z.
TEST_F(RenderData, MatchCameraProjectsEastRightNorthUp) {
    makeMatchCamera(Vector3{0.0f});
    const Camera& cam = *engine().mainCamera();
    const Vector2 screen{1280, 720};
    const Vector3 storm = worldToScreenPoint(cam, Vector3{0, 0, 0}, screen);
    const Vector3 east = worldToScreenPoint(cam, Vector3{1, 0, 0}, screen);
    const Vector3 north = worldToScreenPoint(cam, Vector3{0, 0, 1}, screen);
    EXPECT_NEAR(storm.x, 640.0f, 0.5f);
    EXPECT_GT(east.x, storm.x + 10);
    EXPECT_GT(north.y, storm.y + 10);
    EXPECT_NEAR(storm.z, std::sqrt(12.0f * 12.0f + 4.3f * 4.3f) * std::cos((68.0f - std::atan2(12.0f, 4.3f) * 57.2958f) / 57.2958f), 0.01f);
    EXPECT_LT(worldToScreenPoint(cam, Vector3{0, 12, -10}, screen).z, 0.0f);
}

TEST_F(RenderData, LayerTablePaintsGroundBelowStormsAndTheirEffects) {
    const char* bottomToTop[] = {"Wave", "Earth", "Stuff", "Default", "MarkLine", "MarkIcon", "Cloud",
                                 "Vortane", "VorlPropertyE", "VorlPropertyA", "VorlPropertyB", "VorlPropertyC"};
    for (size_t i = 1; i < std::size(bottomToTop); ++i)
        EXPECT_LT(sortingLayerOrder(bottomToTop[i - 1]), sortingLayerOrder(bottomToTop[i])) << bottomToTop[i];
    EXPECT_EQ(sortingLayerOrder("NoSuchLayer"), sortingLayerOrder("Default"));
}

}  // namespace
}  // namespace vt
