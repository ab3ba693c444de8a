// Checks the generated assets as the game will meet them: every path it loads is listed and loads,
// textures have their size and real content, sounds are audible, unclipped and free of clicks.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include "temp_dir.h"
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// posix_spawn takes the child's environment as an argument, and POSIX leaves this declaration to
// the program; runGenerator passes it on so that the generator inherits the test's own
// environment.
extern char** environ;

namespace fs = std::filesystem;

namespace {

const fs::path ASSETS{VT_ASSET_DIR};

// Entries carry no extension. A manifest that cannot be opened gives an empty list, not an error,
// so a test that must notice has to check for emptiness or count the entries it visited.
std::vector<std::string> readManifest(const fs::path& dir) {
    std::ifstream in(dir / "manifest.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// 7 becomes "07" and 12 stays "12"; only the audio effect names are padded like this.
std::string twoDigits(int n) {
    const std::string digits = std::to_string(n);
    return n < 10 ? "0" + digits : digits;
}

// Every resource the game asks for by path.
std::vector<std::string> requiredPaths() {
    std::vector<std::string> paths;
    for (int n = 1; n <= 20; ++n) {
        paths.push_back("vor_" + std::to_string(n));
        paths.push_back("vor_" + std::to_string(n) + "_st");
    }
    paths.insert(paths.end(), {"gal_1", "gal_1_st"});
    for (int t = 1; t <= 5; ++t) paths.push_back("symbol/new/sb_" + std::to_string(t) + "_w");
    for (int k = 200; k <= 216; ++k) paths.push_back("stuff/stuff_" + std::to_string(k));
    // The numbers have gaps: 1, 10, 13 and 17 are not asked for. The 28 listed here match the
    // exact count at the end of the effects test, so both change together.
    for (int n : {2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 14, 15, 16, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32})
        paths.push_back("audio/audio_" + twoDigits(n));
    for (int n = 1; n <= 3; ++n) paths.push_back("audio/music_" + std::to_string(n));
    for (const char* m : {"mat_city_0", "mat_city_00", "mat_city_1", "mat_city_2", "mat_city_3", "mat_city_4", "mat_city_5",
                          "mattree1", "mattree2", "mat_drop_red", "mat_drop_green", "mat_drop_blue", "mat_mark_line"})
        paths.push_back(std::string("Materials/") + m);
    for (int f = 0; f < 8; ++f) paths.push_back("world/sea_" + std::to_string(f));
    for (const char* w : {"world/ground", "world/roof_1", "world/roof_2", "world/roof_3", "world/roof_4", "world/roof_5",
                          "world/tree", "world/cloud", "world/coin", "world/coin_valuable", "world/drop", "world/missile",
                          "world/mark", "world/particle", "ui/white", "ui/icon_coin", "ui/tutorial_touch",
                          "ui/tutorial_desktop", "ui/tutorial_mouse", "ui/volume_on", "ui/volume_off", "ui/controls_auto",
                          "ui/controls_manual", "ui/joystick_ring", "ui/joystick_dot", "ui/button", "ui/panel",
                          "ui/title_world", "ui/title_storm"})
        paths.push_back(w);
    return paths;
}

bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }
bool endsWith(const std::string& s, const std::string& suffix) {
    // The length test must come first: for a shorter string the unsigned subtraction would wrap
    // and compare would throw.
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Rows are packed without padding, four bytes per pixel in the order R, G, B, A. A picture that
// failed to load stays 0 by 0 with an empty buffer.
struct Pixels {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    // In a picture 256 wide, (255, 1) gives (256 + 255) * 4 = byte 2044. The range is not checked,
    // so x and y must lie inside the picture.
    const uint8_t* at(int x, int y) const { return &rgba[(static_cast<size_t>(y) * w + x) * 4]; }
};

// Loads through SDL_image as the game does; empty on failure.
Pixels loadPng(const fs::path& file) {
    Pixels out;
    SDL_Surface* raw = IMG_Load(file.string().c_str());
    if (!raw) return out;
    // A PNG may decode to a palette, grey or RGB surface; converting gives one layout with alpha
    // at index 3 on either byte order. raw is freed before the result is tested, so a failed
    // conversion does not leak it.
    SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(raw);
    if (!s) return out;
    out.w = s->w;
    out.h = s->h;
    out.rgba.resize(static_cast<size_t>(s->w) * s->h * 4);
    // SDL may pad rows, so pitch can exceed w * 4. Copying row by row drops the padding, which one
    // big copy would mix into the pixels.
    for (int y = 0; y < s->h; ++y)
        std::memcpy(&out.rgba[static_cast<size_t>(y) * s->w * 4], static_cast<uint8_t*>(s->pixels) + y * s->pitch,
                    static_cast<size_t>(s->w) * 4);
    SDL_FreeSurface(s);
    return out;
}

struct TextureStats {
    double meanAlpha = 0;    // 0..1
    double coverage = 0;     // share of pixels with alpha above 10 %
    double lumaSpread = 0;   // standard deviation of alpha-weighted luminance, 0..1
    double meanR = 0, meanG = 0, meanB = 0;
};

// For an empty picture n is 0 and the means become NaN. Comparisons with NaN are false, so the
// EXPECT_GT and EXPECT_LT checks on them fail instead of passing.
TextureStats stats(const Pixels& p) {
    TextureStats s;
    double sum = 0, sum2 = 0;
    const double n = static_cast<double>(p.w) * p.h;
    for (int y = 0; y < p.h; ++y) {
        for (int x = 0; x < p.w; ++x) {
            const uint8_t* c = p.at(x, y);
            double a = c[3] / 255.0;
            // Weighting by alpha makes hidden colour count as black: opaque white gives 1.0, white
            // at half alpha about 0.5. A shape of a single colour on a clear ground therefore
            // still has spread.
            double luma = (0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2]) / 255.0 * a;
            s.meanAlpha += a;
            s.coverage += a > 0.1 ? 1 : 0;
            s.meanR += c[0] / 255.0 * a;
            s.meanG += c[1] / 255.0 * a;
            s.meanB += c[2] / 255.0 * a;
            sum += luma;
            sum2 += luma * luma;
        }
    }
    s.meanAlpha /= n;
    s.coverage /= n;
    s.meanR /= n;
    s.meanG /= n;
    s.meanB /= n;
    double mean = sum / n;
    // The variance is the mean square minus the squared mean: half black and half white gives 0.5
    // - 0.25, a spread of 0.5. In a flat picture rounding can push the difference just below zero,
    // and the max keeps sqrt from returning NaN.
    s.lumaSpread = std::sqrt(std::max(0.0, sum2 / n - mean * mean));
    return s;
}

struct Wav {
    int rate = 0, channels = 0;
    std::vector<float> samples;  // -1..1
};

// A file that cannot be read leaves rate and channels at 0. One in another format than signed
// 16-bit little-endian keeps its rate yet has no samples, so the rate alone does not prove that
// sound was decoded.
Wav loadWav(const fs::path& file) {
    Wav out;
    SDL_AudioSpec spec;
    Uint8* data = nullptr;
    Uint32 bytes = 0;
    if (!SDL_LoadWAV(file.string().c_str(), &spec, &data, &bytes)) return out;
    out.rate = spec.freq;
    out.channels = spec.channels;
    if (spec.format == AUDIO_S16LSB) {
        const auto* s = reinterpret_cast<const int16_t*>(data);
        // Two bytes make one sample; -32768 maps to exactly -1 and 32767 to just under 1.
        for (Uint32 i = 0; i < bytes / 2; ++i) out.samples.push_back(s[i] / 32768.0f);
    }
    SDL_FreeWAV(data);
    return out;
}

// An empty clip gives 0, the same as silence, without dividing by zero.
double rms(const std::vector<float>& s) {
    double sum = 0;
    for (float v : s) sum += static_cast<double>(v) * v;
    return s.empty() ? 0 : std::sqrt(sum / s.size());
}

// Runs the generator with these arguments; its exit status (-1 when it did not run).
int runGenerator(const std::vector<std::string>& args) {
    std::vector<std::string> all{VT_ASSETGEN};
    all.insert(all.end(), args.begin(), args.end());
    // The pointers refer into the strings of all, which must stay unchanged until the spawn has
    // returned; a null pointer has to end the list.
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output and error go to /dev/null, so messages from the runs that are
    // meant to fail stay out of the test log.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    // Waiting also reaps the child. One killed by a signal has no exit status and gives -1 as
    // well.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

using vt::test::TempDir;

std::string readBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

const char* const EXTENSIONS[] = {".png", ".wav", ".mat.json"};

// Returns every match and not just the first, so a caller can tell a missing resource (0) from one
// name shared by several kinds of file (2 or 3).
std::vector<fs::path> filesOf(const fs::path& dir, const std::string& path) {
    std::vector<fs::path> found;
    for (const char* ext : EXTENSIONS)
        if (fs::exists(dir / (path + ext))) found.push_back(dir / (path + ext));
    return found;
}

}  // namespace

TEST(AssetManifest, ListsEveryResourceTheGameLoads) {
    auto listed = readManifest(ASSETS);
    ASSERT_FALSE(listed.empty()) << "no manifest in " << ASSETS;
    std::set<std::string> have(listed.begin(), listed.end());
    for (const auto& path : requiredPaths()) EXPECT_TRUE(have.count(path)) << "missing from the manifest: " << path;
}

TEST(AssetManifest, EachEntryIsOneFileListedOnce) {
    auto listed = readManifest(ASSETS);
    std::set<std::string> seen;
    for (const auto& path : listed) {
        EXPECT_TRUE(seen.insert(path).second) << "listed twice: " << path;
        EXPECT_EQ(filesOf(ASSETS, path).size(), 1u) << "expected exactly one file for " << path;
        EXPECT_EQ(path.find(".."), std::string::npos) << path;
    }
}

TEST(AssetTextures, LoadWithTheirSizeAndRealContent) {
    struct Kind {
        std::string prefix;
        int size;
        double minCoverage;
        double minSpread;
        int height = 0;  // 0: square
    };
    // First matching prefix wins.
    const std::vector<Kind> kinds{
        {"vor_", 256, 0.4, 0.02}, {"gal_", 256, 0.3, 0.02}, {"symbol/new/", 128, 0.12, 0.1},
        {"stuff/", 128, 0.05, 0.05}, {"world/ground", 256, 1.0, 0.03}, {"world/sea", 512, 1.0, 0.01},
        {"world/snow", 256, 1.0, 0.015}, {"world/shore_corner_", 112, 0.3, 0.1}, {"world/shore_", 256, 0.3, 0.1, 112},
        {"world/ice_shore", 256, 0.3, 0.1, 112}, {"world/patch_", 256, 0.25, 0.03},
        {"world/roof_", 128, 1.0, 0.02}, {"world/cloud", 256, 0.3, 0.1}, {"world/particle", 64, 0.2, 0.1},
        {"world/missile", 128, 0.08, 0.05}, {"world/", 128, 0.15, 0.1}, {"ui/white", 16, 1.0, 0.0},
        {"ui/icon_coin", 128, 0.15, 0.1}, {"ui/tutorial_mouse", 64, 0.3, 0.1}, {"ui/tutorial_", 512, 0.9, 0.1, 320},
        {"ui/volume_", 64, 0.1, 0.0}, {"ui/controls_", 64, 0.1, 0.0}, {"ui/joystick_ring", 128, 0.1, 0.0},
        {"ui/joystick_dot", 64, 0.3, 0.0}, {"ui/button", 64, 0.9, 0.0}, {"ui/panel", 64, 0.9, 0.0},
        {"ui/title_world", 800, 1.0, 0.1, 450}, {"ui/title_storm", 384, 0.4, 0.1},
    };
    int checked = 0;
    for (const auto& path : readManifest(ASSETS)) {
        if (!fs::exists(ASSETS / (path + ".png"))) continue;
        SCOPED_TRACE(path);
        const Kind* kind = nullptr;
        for (const auto& k : kinds)
            if (startsWith(path, k.prefix)) {
                kind = &k;
                break;
            }
        ASSERT_NE(kind, nullptr) << "no size rule for " << path;
        Pixels p = loadPng(ASSETS / (path + ".png"));
        ASSERT_EQ(p.w, kind->size);
        ASSERT_EQ(p.h, kind->height ? kind->height : kind->size);
        TextureStats s = stats(p);
        // The "_st" twins get looser limits: "vor_3_st" needs coverage 0.4 * 0.5 = 0.2 and spread
        // 0.02 * 0.2 = 0.004. The 1e-9 absorbs rounding for a texture right on its limit.
        double coverageNeeded = endsWith(path, "_st") ? kind->minCoverage * 0.5 : kind->minCoverage;
        EXPECT_GE(s.coverage, coverageNeeded - 1e-9);
        double spreadNeeded = endsWith(path, "_st") ? kind->minSpread * 0.2 : kind->minSpread;
        EXPECT_GE(s.lumaSpread, spreadNeeded);
        ++checked;
    }
    // The first three terms are the skins with their twins, the symbols and the stuff pictures. It
    // is a floor, so new textures need no change here while an empty manifest still fails.
    EXPECT_GE(checked, 42 + 5 + 17 + 15);
}

TEST(AssetTextures, WhiteSquareIsOpaqueWhite) {
    Pixels p = loadPng(ASSETS / "ui/white.png");
    // A failed load leaves an empty buffer, over which the loop below would pass without checking
    // anything.
    ASSERT_EQ(p.rgba.size(), 16u * 16u * 4u);
    for (uint8_t v : p.rgba) ASSERT_EQ(v, 255);
}

TEST(AssetTextures, SkinsAreDiscsOnClearCornersAndTwinsAreFainter) {
    std::vector<std::string> skins{"gal_1"};
    for (int n = 1; n <= 20; ++n) skins.push_back("vor_" + std::to_string(n));
    for (const auto& name : skins) {
        SCOPED_TRACE(name);
        Pixels skin = loadPng(ASSETS / (name + ".png"));
        Pixels twin = loadPng(ASSETS / (name + "_st.png"));
        ASSERT_EQ(skin.w, 256);
        ASSERT_EQ(twin.w, 256);
        // All six points lie outside the largest circle that fits the square: (20, 20) is about
        // 153 pixels from the centre, against a radius of 128.
        for (auto [x, y] : {std::pair{0, 0}, {255, 0}, {0, 255}, {255, 255}, {20, 20}, {235, 235}})
            EXPECT_EQ(skin.at(x, y)[3], 0) << "corner " << x << "," << y;
        EXPECT_GT(skin.at(128, 128)[3], 80) << "the centre should be cloud, not a hole";
        double skinAlpha = stats(skin).meanAlpha, twinAlpha = stats(twin).meanAlpha;
        EXPECT_LT(twinAlpha, skinAlpha * 0.5);
        EXPECT_GT(twinAlpha, 0.02) << "the see-through look must still show";
    }
}

TEST(AssetTextures, EverySkinHasItsOwnLook) {
    std::vector<std::pair<std::string, TextureStats>> all;
    for (int n = 1; n <= 20; ++n) all.push_back({"vor_" + std::to_string(n), stats(loadPng(ASSETS / ("vor_" + std::to_string(n) + ".png")))});
    all.push_back({"gal_1", stats(loadPng(ASSETS / "gal_1.png"))});
    for (size_t i = 0; i < all.size(); ++i) {
        for (size_t j = i + 1; j < all.size(); ++j) {
            const auto& a = all[i].second;
            const auto& b = all[j].second;
            // Only averages are compared, so two skins with different patterns but the same mean
            // colour and opacity count as alike. Starting j at i + 1 visits each of the 210 pairs
            // once.
            double d = std::fabs(a.meanR - b.meanR) + std::fabs(a.meanG - b.meanG) + std::fabs(a.meanB - b.meanB) +
                       std::fabs(a.meanAlpha - b.meanAlpha);
            EXPECT_GT(d, 0.01) << all[i].first << " and " << all[j].first << " look alike";
        }
    }
}

TEST(AssetTextures, GroundAndSeaTileWithoutASeam) {
    for (const char* name : {"world/ground", "world/snow", "world/sea_0", "world/sea_5"}) {
        SCOPED_TRACE(name);
        Pixels p = loadPng(ASSETS / (std::string(name) + ".png"));
        ASSERT_EQ(p.w, p.h);
        // Sums the R, G and B differences between two columns and averages them over the rows, so
        // the result runs from 0 to 765.
        auto columnDiff = [&](int a, int b) {
            double d = 0;
            for (int y = 0; y < p.h; ++y)
                for (int c = 0; c < 3; ++c) d += std::fabs(p.at(a, y)[c] - p.at(b, y)[c]);
            return d / p.h;
        };
        auto rowDiff = [&](int a, int b) {
            double d = 0;
            for (int x = 0; x < p.w; ++x)
                for (int c = 0; c < 3; ++c) d += std::fabs(p.at(x, a)[c] - p.at(x, b)[c]);
            return d / p.w;
        };
        // Across the wrap the step should be no larger than between neighbours inside the tile.
        const int last = p.w - 1, mid = p.w / 2;
        // If the two middle columns differ by 4, the wrap must differ by less than 14. The added 6
        // leaves room where the middle columns are equal, since no difference is below twice zero.
        EXPECT_LT(columnDiff(last, 0), 2.0 * columnDiff(mid - 1, mid) + 6.0);
        EXPECT_LT(rowDiff(last, 0), 2.0 * rowDiff(mid - 1, mid) + 6.0);
    }
}

TEST(AssetMaterials, NameAGeneratedTextureAndAColour) {
    auto listed = readManifest(ASSETS);
    std::set<std::string> have(listed.begin(), listed.end());
    int checked = 0;
    for (const auto& path : listed) {
        fs::path file = ASSETS / (path + ".mat.json");
        if (!fs::exists(file)) continue;
        SCOPED_TRACE(path);
        // With exceptions switched off, bad JSON comes back as a discarded value, which the next
        // line turns into a test failure. The type checks further down stand before each
        // conversion because converting a wrong type would throw.
        auto doc = nlohmann::json::parse(readBytes(file), nullptr, false);
        ASSERT_FALSE(doc.is_discarded());
        ASSERT_TRUE(doc.contains("texture") && doc["texture"].is_string());
        std::string texture = doc["texture"];
        EXPECT_TRUE(have.count(texture) && fs::exists(ASSETS / (texture + ".png"))) << texture;
        ASSERT_TRUE(doc.contains("color") && doc["color"].is_array());
        ASSERT_EQ(doc["color"].size(), 4u);
        for (const auto& v : doc["color"]) {
            ASSERT_TRUE(v.is_number());
            EXPECT_GE(v.get<double>(), 0.0);
            EXPECT_LE(v.get<double>(), 1.0);
        }
        ++checked;
    }
    // An exact count, equal to the "Materials/" names in requiredPaths; adding a material means
    // raising it.
    EXPECT_EQ(checked, 13);
}

TEST(AssetSounds, EffectsAreAudibleUnclippedAndStartAndEndAtRest) {
    int checked = 0;
    for (const auto& path : readManifest(ASSETS)) {
        if (!startsWith(path, "audio/audio_")) continue;
        SCOPED_TRACE(path);
        Wav w = loadWav(ASSETS / (path + ".wav"));
        ASSERT_EQ(w.rate, 44100);
        ASSERT_EQ(w.channels, 1);
        // 44100 / 20 is 2205 samples. Stopping here on a shorter clip also guarantees that front()
        // and back() below have a sample to return.
        ASSERT_GT(w.samples.size(), 44100u / 20);  // at least 50 ms
        EXPECT_LT(w.samples.size(), 44100u * 4);    // short clips, not songs
        EXPECT_GT(rms(w.samples), 0.03) << "too quiet to hear";
        size_t clipped = 0;
        for (float v : w.samples) clipped += std::fabs(v) > 0.99f;
        // Tolerates about one sample in a thousand: for a clip of one second the limit is 44100 /
        // 1000 + 1 = 45, so 44 loud samples still pass.
        EXPECT_LT(clipped, w.samples.size() / 1000 + 1);
        EXPECT_LT(std::fabs(w.samples.front()), 0.01f) << "starts with a click";
        EXPECT_LT(std::fabs(w.samples.back()), 0.01f) << "ends with a click";
        ++checked;
    }
    EXPECT_EQ(checked, 28);
}

TEST(AssetSounds, MusicLoopsAreQuietSeamlessAndTwentyToThirtySeconds) {
    for (int n = 1; n <= 3; ++n) {
        std::string path = "audio/music_" + std::to_string(n);
        SCOPED_TRACE(path);
        Wav w = loadWav(ASSETS / (path + ".wav"));
        ASSERT_EQ(w.rate, 44100);
        double seconds = static_cast<double>(w.samples.size()) / w.rate;
        EXPECT_GE(seconds, 20.0);
        EXPECT_LE(seconds, 30.0);
        double level = rms(w.samples);
        EXPECT_GT(level, 0.02);
        float peak = 0;
        for (float v : w.samples) peak = std::max(peak, std::fabs(v));
        EXPECT_LT(peak, 0.5f) << "background music should sit under the effects";
        // The jump from the last sample to the first is no bigger than the usual step between samples.
        double step = 0;
        // step ends as the largest jump between neighbours anywhere in the piece, so the seam may
        // equal the sharpest step but not exceed it.
        for (size_t i = 1; i < w.samples.size(); ++i) step = std::max(step, static_cast<double>(std::fabs(w.samples[i] - w.samples[i - 1])));
        EXPECT_LE(std::fabs(w.samples.back() - w.samples.front()), step);
        // And the start is not silence: tails of the last bar continue over the seam.
        std::vector<float> head(w.samples.begin(), w.samples.begin() + 441);
        // head covers 441 samples, the first 10 ms at 44100 Hz.
        EXPECT_GT(rms(head), 0.001);
    }
}

TEST(AssetGenerator, WritesTheSameBytesOnEveryRun) {
    TempDir dir;
    ASSERT_EQ(runGenerator({"--out", dir.path.string()}), 0);
    auto again = readManifest(dir.path);
    // The lists are compared in order, so the same entries written in another order fail.
    EXPECT_EQ(again, readManifest(ASSETS));
    for (const auto& path : again) {
        auto files = filesOf(dir.path, path);
        ASSERT_EQ(files.size(), 1u) << path;
        fs::path relative = fs::relative(files[0], dir.path);
        // Comparing inside EXPECT_TRUE keeps a mismatch short; EXPECT_EQ would print both binary
        // contents.
        EXPECT_TRUE(readBytes(files[0]) == readBytes(ASSETS / relative)) << path << " differs between runs";
    }
}

TEST(AssetGenerator, FailsWithoutAManifestWhenItCannotWrite) {
    TempDir dir;
    // A plain file where a folder must go.
    std::ofstream(dir.path / "blocked") << "x";
    EXPECT_NE(runGenerator({"--out", (dir.path / "blocked" / "assets").string()}), 0);
    // The path runs through a plain file, which exists() reports as not found instead of throwing.
    EXPECT_FALSE(fs::exists(dir.path / "blocked" / "assets" / "manifest.txt"));
    // A stale manifest from an earlier run is removed when the new run fails part-way.
    fs::create_directories(dir.path / "out" / "stuff");
    std::ofstream(dir.path / "out" / "manifest.txt") << "vor_1\n";
    fs::remove_all(dir.path / "out" / "stuff");
    // Only the subfolder is blocked here. The output folder itself exists and holds the old
    // manifest, unlike in the first case, where the output folder could not be made at all.
    std::ofstream(dir.path / "out" / "stuff") << "not a folder";
    EXPECT_NE(runGenerator({"--out", (dir.path / "out").string()}), 0);
    EXPECT_FALSE(fs::exists(dir.path / "out" / "manifest.txt"));
    EXPECT_NE(runGenerator({}), 0) << "the output folder is required";
}
