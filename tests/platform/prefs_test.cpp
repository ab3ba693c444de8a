/*
 * Checks the preference stores through the interface that the memory and file versions share, then
 * checks the file version's handling of bad input and failed writes. Most file tests follow one
 * path: put a known file or folder in a temporary directory, open a store on it, change a value,
 * then open a second store on the same path to see what reached the disk. Warnings are counted
 * through a captured log sink, so a test fails on an extra warning as well as on a missing one.
 * The last test uses the process-wide store, whose state outlives the test.
 */
#include <gtest/gtest.h>

#include "temp_dir.h"
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/log.h"
#include "platform/prefs.h"

using namespace vt;
namespace fs = std::filesystem;

namespace {

// Collects warnings while it lives. The sink holds this object's address, so the object must stay
// where it was built. Create it before the store, because loading a file can already warn.
struct LogCapture {
    std::vector<std::string> warnings;
    LogCapture() {
        setLogSink([this](LogLevel level, const std::string& m) {
            if (level == LogLevel::Warning) warnings.push_back(m);
        }, true);
    }
    ~LogCapture() { setLogSink({}); }
};

// Binary mode keeps the bytes exact, including NULs. An empty file sets failbit on the string
// stream, yet str() still returns an empty string.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces any earlier content. The stream closes on return, so the bytes are in the file before a
// store opens it.
void writeFile(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

}  // namespace

TEST(Prefs, MemoryStoreKeepsTypesApart) {
    vt::test::TempDir dir;
    std::vector<std::unique_ptr<Preferences>> stores;
    stores.push_back(makeMemoryPreferences());
    stores.push_back(makeFilePreferences(dir.path / "made" / "p.json"));  // folder made on first save
    for (auto& store : stores) {
        store->setInt("coins", 12);
        store->setFloat("volume", 0.25f);
        store->setString("name", "Ann");
        EXPECT_EQ(store->getInt("coins"), 12);
        // Each fallback differs from the stored value, so getting it back shows that the lookup
        // was refused, not converted: 12 read as a float would give 12, not -1.
        EXPECT_EQ(store->getFloat("coins", -1.0f), -1.0f);   // an int is not a float
        EXPECT_EQ(store->getString("coins", "x"), "x");
        EXPECT_EQ(store->getInt("volume", 7), 7);
        EXPECT_EQ(store->getFloat("volume"), 0.25f);
        EXPECT_EQ(store->getInt("name", 3), 3);
        EXPECT_EQ(store->getInt("missing", 5), 5);
        EXPECT_TRUE(store->hasKey("coins"));
        // Setting another type replaces the value.
        store->setString("coins", "many");
        EXPECT_EQ(store->getInt("coins", -2), -2);
        EXPECT_EQ(store->getString("coins"), "many");
        store->deleteKey("coins");
        EXPECT_FALSE(store->hasKey("coins"));
        store->deleteAll();
        EXPECT_FALSE(store->hasKey("volume"));
        EXPECT_FALSE(store->hasKey("name"));
    }
}

TEST(Prefs, FileStoreRoundTripsEveryChangeWithoutSave) {
    LogCapture quiet;
    vt::test::TempDir dir;
    const fs::path file = dir.path / "prefs.json";
    const std::string unicode = "\xe5\x90\x8d\xe5\xad\x97 \xf0\x9f\x8c\x80 \"quoted\" \\ end";  // CJK, emoji, escapes
    {
        auto store = makeFilePreferences(file);
        // The lowest int is spelled as a subtraction because 2147483648 does not fit in an int
        // before the minus is applied.
        store->setInt("best", -2147483647 - 1);
        store->setInt("max", 2147483647);
        store->setFloat("sens", 0.1f);
        store->setFloat("huge", 3.4e38f);
        // JSON has no number for infinity, so this value tests more than ordinary number
        // formatting.
        store->setFloat("inf", INFINITY);
        store->setString(unicode, unicode);
        store->setString("empty", "");
        store->setString("gone", "x");
        store->deleteKey("gone");
        // No save(): every change is on disk already.
    }
    auto store = makeFilePreferences(file);
    EXPECT_EQ(store->getInt("best"), -2147483647 - 1);
    EXPECT_EQ(store->getInt("max"), 2147483647);
    EXPECT_EQ(store->getFloat("sens"), 0.1f);  // bit-exact
    EXPECT_EQ(store->getFloat("huge"), 3.4e38f);
    EXPECT_EQ(store->getFloat("inf"), INFINITY);
    EXPECT_EQ(store->getString(unicode), unicode);
    EXPECT_TRUE(store->hasKey("empty"));
    EXPECT_FALSE(store->hasKey("gone"));
    // This store is still alive when the next line opens another, so the cleared file cannot come
    // from a write in its destructor.
    store->deleteAll();
    EXPECT_FALSE(makeFilePreferences(file)->hasKey("best"));
}

// A damaged file holds the player's coins and name: it stays beside the new one under a dated name.
TEST(Prefs, DamagedFileStartsEmptyAndIsKeptBesideTheNewOne) {
    // The last case needs its explicit length of 3: built from a plain C string, it would stop at
    // the leading NUL and repeat the empty case.
    const std::string damaged[] = {
        "", "{not json", "[1,2,3]", "{\"entries\": 5}", std::string("\0\xff\xfe", 3),
    };
    for (const auto& text : damaged) {
        vt::test::TempDir dir;
        const fs::path file = dir.path / "prefs.json";
        LogCapture log;
        writeFile(file, text);
        auto store = makeFilePreferences(file);
        EXPECT_FALSE(store->hasKey("a"));
        store->setInt("a", 1);
        EXPECT_EQ(makeFilePreferences(file)->getInt("a"), 1);

        // Calling rfind with position 0 matches only at the start of the name, which makes it a
        // prefix test.
        std::vector<fs::path> kept;
        for (const auto& entry : fs::directory_iterator(dir.path))
            if (entry.path().filename().string().rfind("prefs.json.damaged-2", 0) == 0) kept.push_back(entry.path());
        ASSERT_EQ(kept.size(), 1u) << text;
        EXPECT_EQ(readFile(kept[0]), text);
        // The single warning spans the first load, the save and the second load, so the rewritten
        // file must load without complaint.
        ASSERT_EQ(log.warnings.size(), 1u) << text;
        EXPECT_NE(log.warnings[0].find(kept[0].string()), std::string::npos) << log.warnings[0];
    }
}

TEST(Prefs, DamagedEntriesAreSkippedAndTheRestLoads) {
    LogCapture log;
    vt::test::TempDir dir;
    const fs::path file = dir.path / "prefs.json";
    // The value of "big" exceeds the int limit of 2147483647, and "frac" is not rounded to fit. A
    // float entry may hold a whole number: 2 loads as 2.0f.
    writeFile(file, R"({"version":1,"entries":{
        "ok": {"type":"int","value":4},
        "big": {"type":"int","value":99999999999},
        "wrong": {"type":"int","value":"4"},
        "frac": {"type":"int","value":1.5},
        "odd": {"type":"colour","value":1},
        "bare": 3,
        "f": {"type":"float","value":2},
        "s": {"type":"string","value":"x"}}})");
    auto store = makeFilePreferences(file);
    EXPECT_EQ(store->getInt("ok"), 4);
    EXPECT_EQ(store->getFloat("f"), 2.0f);
    EXPECT_EQ(store->getString("s"), "x");
    for (const char* bad : {"big", "wrong", "frac", "odd", "bare"}) EXPECT_FALSE(store->hasKey(bad)) << bad;
    // Five entries are dropped but the file gives one warning, not one per entry.
    EXPECT_EQ(log.warnings.size(), 1u);
}

TEST(Prefs, UnreadableFileIsNotDeleted) {
    LogCapture log;
    vt::test::TempDir dir;
    const fs::path file = dir.path / "prefs.json";
    // A folder where the file should be cannot be read by anyone, root included.
    fs::create_directories(file / "inside");
    auto store = makeFilePreferences(file);
    EXPECT_FALSE(store->hasKey("a"));
    EXPECT_EQ(log.warnings.size(), 1u);
    store->setInt("a", 1);  // cannot replace it either: warned, nothing removed
    EXPECT_EQ(log.warnings.size(), 2u);
    EXPECT_TRUE(fs::exists(file / "inside"));
    EXPECT_EQ(store->getInt("a"), 1);
}

TEST(Prefs, SaveLeavesNoTempFileAndFailureKeepsTheOldFile) {
    LogCapture log;
    vt::test::TempDir dir;
    const fs::path file = dir.path / "prefs.json";
    auto store = makeFilePreferences(file);
    for (int i = 0; i < 5; ++i) {
        const std::string number = std::to_string(i);
        store->setInt("k" + number, i);
    }
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"prefs.json"});
    EXPECT_TRUE(log.warnings.empty());

    // Block the temp file with a folder of the same name: the write fails part way.
    const std::string before = readFile(file);
    // This must equal the temp name the store builds from the process id; otherwise the folder
    // blocks nothing and the expected warning never comes.
    const fs::path blocker = dir.path / ("prefs.json.tmp-" + std::to_string(::getpid()));
    fs::create_directories(blocker);
    store->setInt("k9", 9);
    EXPECT_EQ(log.warnings.size(), 1u);
    EXPECT_EQ(readFile(file), before);  // the old file is whole
    EXPECT_EQ(store->getInt("k9"), 9);  // the value is kept in memory
    fs::remove(blocker);
    store->setInt("k8", 8);  // the next change writes everything
    EXPECT_EQ(makeFilePreferences(file)->getInt("k9"), 9);
}

TEST(Prefs, TextThatIsNotUtf8IsRefusedByTheFileStore) {
    LogCapture log;
    vt::test::TempDir dir;
    const fs::path file = dir.path / "prefs.json";
    auto store = makeFilePreferences(file);
    store->setString("ok", "fine");
    // The byte 0xff never occurs in UTF-8, and 0xc3 below starts a two-byte sequence that never
    // ends. One is a value and the other a key, so both arguments are checked.
    store->setString("bad", "\xff\xfe");
    store->setString("\xc3", "x");
    // Refused text is not kept in memory either, unlike a valid value whose write fails.
    EXPECT_FALSE(store->hasKey("bad"));
    EXPECT_EQ(log.warnings.size(), 2u);
    EXPECT_EQ(makeFilePreferences(file)->getString("ok"), "fine");  // the file stayed writable
}

TEST(Prefs, ProcessStoreDefaultsToMemoryAndCanBeReplaced) {
    prefs().setInt("x", 1);
    EXPECT_EQ(prefs().getInt("x"), 1);
    installPreferences(makeMemoryPreferences());
    EXPECT_FALSE(prefs().hasKey("x"));
    installPreferences(nullptr);
    prefs().setInt("y", 2);  // back to a fresh in-memory store, not a crash
    EXPECT_EQ(prefs().getInt("y"), 2);
}
