// The world templates and the asset manifest reader.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "match/world_objects.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/render.h"
#include "scenes/world_templates.h"

namespace {

namespace fs = std::filesystem;

// Gives each test a fresh engine, empty asset and material registries and its own temporary asset
// folder, and collects log lines so a test can count warnings.
class WorldTemplatesTest : public ::testing::Test {
protected:
    void SetUp() override {
        vt::Engine::reset();
        vt::Resources::clear();
        vt::Materials::clear();
        // The process id and test name keep the folder apart from those of other tests, also when
        // several test processes run at once. A leftover folder with the same name is removed
        // before use.
        dir_ = fs::temp_directory_path() / ("vt_assets_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "Materials");
        vt::setLogSink([this](vt::LogLevel, const std::string& line) { log_.push_back(line); }, true);
    }
    void TearDown() override {
        // The sink captures this, so it is replaced before the fixture and its log_ go away.
        vt::setLogSink({});
        fs::remove_all(dir_);
        vt::Engine::reset();
    }
    // Binary mode keeps line endings as given, which the CRLF manifest entry relies on. The stream
    // is a temporary, so the file is flushed and closed when the statement ends. The parent folder
    // must exist already.
    void write(const fs::path& relative, const std::string& text) {
        std::ofstream(dir_ / relative, std::ios::binary) << text;
    }
    fs::path dir_;
    std::vector<std::string> log_;
};

TEST_F(WorldTemplatesTest, EveryWorldTemplateBuildsWithItsComponents) {
    scenes::registerWorldTemplates();
    struct Case {
        const char* path;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        bool (*has)(vt::GameObject&);
    };
    const Case cases[] = {
        {"pre_coin", [](vt::GameObject& o) { return o.getComponent<CoinUpdate>() && o.getComponentInChildren<vt::ParticleSystem>(true); }},
        {"pre_city_block", [](vt::GameObject& o) { return o.getComponent<CityBlockUpdate>() && o.getComponent<vt::BoxCollider>(); }},
        {"pre_city_tree", [](vt::GameObject& o) { return o.getComponent<CityTreeUpdate>() && o.transform().childCount() > 0; }},
        {"pre_stuff", [](vt::GameObject& o) { return o.getComponent<StuffUpdate>() != nullptr; }},
        {"pre_drop", [](vt::GameObject& o) { return o.getComponent<DropUpdate>() && o.getComponent<vt::SphereCollider>(); }},
        {"pre_mycloud_6", [](vt::GameObject& o) { return o.getComponent<MycloudUpdate>() && o.compareTag("TAG_CLOUD"); }},
        {"pre_cloud_5", [](vt::GameObject& o) { return o.getComponent<CloudUpdate>() && o.compareTag("TAG_CLOUD"); }},
    };
    for (const auto& c : cases) {
        vt::GameObject* object = vt::engine().instantiate(c.path);
        ASSERT_NE(object, nullptr) << c.path;
        EXPECT_TRUE(c.has(*object)) << c.path;
    }
    // Index 7 of this family yields null instead of an object, while index 6 above builds.
    EXPECT_EQ(vt::engine().instantiate("pre_mycloud_7"), nullptr);
}

TEST_F(WorldTemplatesTest, ManifestPathsAndMaterialsAreReadAndBadEntriesSkipped) {
    // Mixes a CRLF ending, a blank line, a path leaving the folder, an absolute path and three
    // materials with unusable JSON. world/coin has no material file, which is not an error.
    write("manifest.txt",
          "Materials/mat_city_1\r\nworld/coin\n\n../outside\n/etc/passwd\nMaterials/broken\nMaterials/wrong_shape\n"
          "Materials/not_numbers\n");
    write("Materials/mat_city_1.mat.json", R"({"texture": "world/roof_2", "color": [0.5, 0.25, 1, 1]})");
    write("Materials/broken.mat.json", "{not json");
    write("Materials/wrong_shape.mat.json", R"({"texture": 3, "color": [1, 1, 1]})");
    write("Materials/not_numbers.mat.json", R"({"texture": "t", "color": ["a", 1, 1, 1]})");
    std::string error;
    // Bad entries do not fail the load: it returns true and reports them through the log.
    ASSERT_TRUE(scenes::loadAssets(dir_, &error)) << error;
    EXPECT_TRUE(vt::Resources::hasAsset("Materials/mat_city_1"));
    EXPECT_TRUE(vt::Resources::hasAsset("world/coin"));
    EXPECT_FALSE(vt::Resources::hasAsset("../outside"));
    EXPECT_FALSE(vt::Resources::hasAsset("/etc/passwd"));
    ASSERT_TRUE(vt::Materials::has("Materials/mat_city_1"));
    EXPECT_EQ(vt::Materials::get("Materials/mat_city_1").color, vt::Color(0.5f, 0.25f, 1.0f, 1.0f));
    EXPECT_EQ(vt::Materials::get("Materials/mat_city_1").mainTexture, "world/roof_2");
    for (const char* bad : {"Materials/broken", "Materials/wrong_shape", "Materials/not_numbers"})
        EXPECT_FALSE(vt::Materials::has(bad)) << bad;
    int warnings = 0;
    for (const auto& line : log_) warnings += line.find("[Assets]") != std::string::npos ? 1 : 0;
    // Two refused paths plus three refused materials make five, so the blank line and world/coin
    // must log no warning.
    EXPECT_EQ(warnings, 5);
}

TEST_F(WorldTemplatesTest, MissingManifestIsAnError) {
    std::string error;
    EXPECT_FALSE(scenes::loadAssets(dir_ / "nowhere", &error));
    EXPECT_NE(error.find("manifest.txt"), std::string::npos);
}

}  // namespace
