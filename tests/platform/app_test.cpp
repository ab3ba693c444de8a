/*
 * Runs the desktop application against real temporary folders, environment variables and a
 * launcher that opens links. A test fills DesktopOptions, mostly through optionsIn, hands them to
 * makeDesktopApplication and checks what the returned object reports. The launcher is normally a
 * lambda, so no browser starts; one test leaves it unset to reach the real one. Environment
 * variables, the log sink and the installed application belong to the whole process, so a test
 * that changes one has to put it back before it ends, and these tests can't share a process in
 * parallel.
 */
#include <gtest/gtest.h>

#include "temp_dir.h"
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "fakes/fake_app.h"
#include "platform/app.h"
#include "platform/log.h"

using namespace vt;
namespace fs = std::filesystem;

namespace {

// Sets the locale variables for one case and puts them back afterwards.
class LocaleEnv {
public:
    // A null argument unsets the variable while "" sets it to an empty text; the locale cases need
    // both.
    LocaleEnv(const char* lcAll, const char* lcMessages, const char* lang) {
        for (int i = 0; i < 3; ++i) {
            const char* old = std::getenv(NAMES[i]);
            // The text is copied because the pointer from getenv may go stale once setenv or
            // unsetenv runs.
            saved_[i] = old ? std::optional<std::string>{old} : std::nullopt;
        }
        set(NAMES[0], lcAll);
        set(NAMES[1], lcMessages);
        set(NAMES[2], lang);
    }
    // A variable that was not set before is unset again, not left behind as an empty one.
    ~LocaleEnv() {
        for (int i = 0; i < 3; ++i) set(NAMES[i], saved_[i] ? saved_[i]->c_str() : nullptr);
    }

private:
    static void set(const char* name, const char* value) {
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    static constexpr const char* NAMES[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::optional<std::string> saved_[3];
};

// The launcher keeps the opened pointer, so that vector must outlive the application built from
// these options. With null, links are accepted but not recorded.
DesktopOptions optionsIn(const fs::path& folder, std::vector<std::string>* opened = nullptr) {
    DesktopOptions o;
    o.dataFolder = folder;
    o.version = "2.3.4";
    o.launcher = [opened](const std::string& url) {
        if (opened) opened->push_back(url);
        return true;
    };
    return o;
}

// The length test is needed as well: find_first_not_of finds nothing wrong with an empty string.
bool isHexId(const std::string& s) {
    return s.size() == 32 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace

// Each application is a temporary that is gone at the end of its statement, so a second one on the
// same folder can know the id just from what the first left on disk.
TEST(App, DeviceIdPersistsAcrossRunsAndDiffersBetweenFolders) {
    vt::test::TempDir a, b;
    const std::string first = makeDesktopApplication(optionsIn(a.path))->deviceId();
    EXPECT_TRUE(isHexId(first)) << first;
    EXPECT_EQ(makeDesktopApplication(optionsIn(a.path))->deviceId(), first);
    EXPECT_NE(makeDesktopApplication(optionsIn(b.path))->deviceId(), first);
    EXPECT_TRUE(fs::exists(a.path / "device-id"));
}

TEST(App, GarbageDeviceIdFileIsReplaced) {
    setLogSink([](LogLevel, const std::string&) {}, true);
    // The samples break different rules: empty, too short, right length with a letter outside hex,
    // hex but 40 long, and raw NUL bytes. The last needs its explicit length of 3, or the string
    // would end at the first NUL.
    for (const std::string& garbage : std::vector<std::string>{"", "short", std::string(32, 'z'), std::string(40, 'a'), std::string("\0\0\0", 3)}) {
        vt::test::TempDir dir;
        // The unnamed stream closes at the end of the statement, so the bytes are on disk before
        // the application reads them.
        std::ofstream(dir.path / "device-id", std::ios::binary) << garbage;
        const std::string id = makeDesktopApplication(optionsIn(dir.path))->deviceId();
        EXPECT_TRUE(isHexId(id));
        EXPECT_EQ(makeDesktopApplication(optionsIn(dir.path))->deviceId(), id);  // and then kept
    }
    setLogSink({});
}

TEST(App, DataFolderIsCreatedAndFactsComeFromOptions) {
    vt::test::TempDir dir;
    // Neither level exists yet, so the application has to create parent folders too.
    const fs::path nested = dir.path / "deep" / "vortane";
    DesktopOptions o = optionsIn(nested);
    o.debugBuild = true;
    auto app = makeDesktopApplication(o);
    EXPECT_TRUE(fs::is_directory(nested));
    EXPECT_EQ(app->dataFolder(), nested);
    EXPECT_EQ(app->version(), "2.3.4");
    EXPECT_TRUE(app->isDebugBuild());
    EXPECT_EQ(app->platform(), "desktop");
    EXPECT_FALSE(app->isMobile());
    EXPECT_FALSE(app->quitRequested());
    app->quit();
    EXPECT_TRUE(app->quitRequested());
    app->setTargetFrameRate(60);
    EXPECT_EQ(app->targetFrameRate(), 60);
}

TEST(App, DefaultDataFolderFollowsXdgDataHome) {
    vt::test::TempDir dir;
    const char* old = std::getenv("XDG_DATA_HOME");
    // Copied before setenv, which may invalidate old; afterwards old serves just to tell "was set"
    // from "was not set".
    const std::string saved = old ? old : "";
    ::setenv("XDG_DATA_HOME", dir.path.c_str(), 1);
    // dataFolder stays empty here, which is what makes the application fall back to XDG_DATA_HOME.
    DesktopOptions o;
    o.launcher = [](const std::string&) { return true; };
    EXPECT_EQ(makeDesktopApplication(o)->dataFolder(), dir.path / "vortane");
    EXPECT_TRUE(fs::is_directory(dir.path / "vortane"));
    if (old) ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else ::unsetenv("XDG_DATA_HOME");
}

TEST(App, LanguageAndScriptComeFromTheLocale) {
    vt::test::TempDir dir;
    struct Case { const char* lcAll; const char* lcMessages; const char* lang; const char* language; const char* script; };
    // The part before '_' picks the language and, for Chinese, the region picks the script: CN and
    // SG give Hans, TW and HK give Hant. Encoding and "@euro" suffixes are ignored. "C", an
    // unknown language or no locale at all gives English. An empty LC_ALL counts as unset, so {"",
    // "ja_JP", "zh_CN"} is Japanese.
    const Case cases[] = {
        {nullptr, nullptr, "zh_CN.UTF-8", "Chinese", "Hans"},
        {nullptr, nullptr, "zh_TW.UTF-8", "Chinese", "Hant"},
        {nullptr, nullptr, "zh_HK", "Chinese", "Hant"},
        {nullptr, nullptr, "zh_SG.UTF-8", "Chinese", "Hans"},
        {nullptr, nullptr, "ja_JP.UTF-8", "Japanese", ""},
        {nullptr, nullptr, "en_GB.UTF-8", "English", ""},
        {nullptr, nullptr, "de_DE.UTF-8@euro", "German", ""},
        {nullptr, nullptr, "fr", "French", ""},
        {nullptr, nullptr, "C", "English", ""},
        {nullptr, nullptr, "xx_YY", "English", ""},
        {nullptr, nullptr, nullptr, "English", ""},
        // LC_ALL wins over LC_MESSAGES, which wins over LANG.
        {"ko_KR.UTF-8", "ja_JP", "zh_CN", "Korean", ""},
        {"", "ja_JP", "zh_CN", "Japanese", ""},
        {nullptr, "es_ES", "zh_TW", "Spanish", ""},
    };
    for (const auto& c : cases) {
        // Declared before app, so the locale is in force while app is built and queried, and is
        // restored only after app is gone.
        LocaleEnv env(c.lcAll, c.lcMessages, c.lang);
        auto app = makeDesktopApplication(optionsIn(dir.path));
        EXPECT_EQ(app->systemLanguage(), c.language) << (c.lang ? c.lang : "(none)");
        EXPECT_EQ(app->systemScript(), c.script) << (c.lang ? c.lang : "(none)");
    }
}

TEST(App, OpenUrlAcceptsOnlyWebAndStoreLinksWithoutControlCharacters) {
    setLogSink([](LogLevel, const std::string&) {}, true);
    vt::test::TempDir dir;
    std::vector<std::string> opened;
    auto app = makeDesktopApplication(optionsIn(dir.path, &opened));
    struct Case { std::string url; bool accepted; };
    // The scheme is matched without regard to case, and something must follow it. A leading space
    // or dash is refused, and so are control characters anywhere, DEL (0x7f) included. The NUL
    // case gives its length, 11, so that the text after the NUL is part of the string.
    const Case cases[] = {
        {"https://example.com", true},
        {"http://example.com/a?b=c d", true},
        {"HTTPS://EXAMPLE.COM", true},
        {"market://details?id=io.vortane", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"http://x\n--flag", false},
        {"https://x\r", false},
        {std::string("https://x\0y", 11), false},
        {"https://x\x7f", false},
        {"-https://x", false},
        {"ftp://example.com", false},
        {"https://", false},
        {"", false},
        {" https://example.com", false},
    };
    for (const auto& c : cases) {
        // Cleared per case so that the count below is this link's alone: a refused link must never
        // reach the launcher.
        opened.clear();
        EXPECT_EQ(app->openUrl(c.url), c.accepted) << c.url;
        EXPECT_EQ(opened.size(), c.accepted ? 1u : 0u) << c.url;
        if (c.accepted) {
            EXPECT_EQ(opened[0], c.url);  // handed over unchanged, as one argument
        }
    }
    setLogSink({});
}

TEST(App, LauncherFailureIsReportedAsFalse) {
    vt::test::TempDir dir;
    DesktopOptions o = optionsIn(dir.path);
    // The link itself is acceptable, so the false can come only from the launcher.
    o.launcher = [](const std::string&) { return false; };
    EXPECT_FALSE(makeDesktopApplication(o)->openUrl("https://example.com"));
}

// The real launcher, against a stand-in xdg-open on PATH that records what it was given.
TEST(App, RealLauncherPassesTheUrlAsOneArgumentWithoutAShell) {
    vt::test::TempDir dir;
    const fs::path bin = dir.path / "bin";
    const fs::path record = dir.path / "argv.txt";
    fs::create_directories(bin);
    {
        std::ofstream script(bin / "xdg-open");
        script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" << record.string() << ".part'\n"
               << "mv '" << record.string() << ".part' '" << record.string() << "'\n";
    }
    // A file made by ofstream is not executable, and the launcher could not start it.
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    const char* oldPath = std::getenv("PATH");
    const std::string savedPath = oldPath ? oldPath : "";
    ::setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);

    DesktopOptions o;
    o.dataFolder = dir.path / "data";
    auto app = makeDesktopApplication(o);
    // A shell would split this at the space and the semicolon and expand $(x). Arriving whole as
    // $1, with $# equal to 1, shows that none was involved.
    const std::string url = "https://example.com/?q=a;touch $(x) 'b'";
    EXPECT_TRUE(app->openUrl(url));
    // The opener may still be running when openUrl returns, so this waits up to 1000 * 10 ms = 10
    // s. If the record never comes, count and arg stay empty and the checks below fail.
    for (int i = 0; i < 1000 && !fs::exists(record); ++i) ::usleep(10000);
    {
        std::ifstream in(record);
        std::string count, arg;
        std::getline(in, count);
        std::getline(in, arg);
        EXPECT_EQ(count, "1");
        EXPECT_EQ(arg, url);
    }
    // Without an opener on PATH the launch fails and says so.
    setLogSink([](LogLevel, const std::string&) {}, true);
    ::setenv("PATH", (dir.path / "empty").c_str(), 1);
    EXPECT_FALSE(app->openUrl("https://example.com"));
    setLogSink({});
    ::setenv("PATH", savedPath.c_str(), 1);
}

TEST(App, ProcessApplicationCanBeReplaced) {
    auto fake = std::make_unique<FakeApplication>();
    fake->device = "fake-1";
    installApplication(std::move(fake));
    EXPECT_EQ(app().deviceId(), "fake-1");
    EXPECT_TRUE(app().openUrl("anything"));
    // Takes the fake out again, so later tests in this process don't meet it.
    installApplication(nullptr);
}
