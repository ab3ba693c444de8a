/*
 * Supplies one desktop application object holding the device id, version, language, data folder,
 * frame rate and quit flag, and opening links. The first app() call builds it unless
 * installApplication has put another in place; one mutex guards that pointer. Construction has a
 * fixed order: the data folder is chosen and created, then the device id is read from it or made
 * and stored there. Language and script are worked out once, so later changes to the environment
 * go unseen. Links pass a scheme check before they reach the launcher, which by default starts
 * xdg-open.
 */
#include "platform/app.h"

#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include "platform/core/atomic_write.h"
#include "platform/log.h"

extern char** environ;

namespace vt {
namespace {

namespace fs = std::filesystem;

// An unset variable and one set to nothing both come back empty, so callers need a single test.
std::string envOr(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string{v} : std::string{};
}

fs::path defaultDataFolder() {
    // XDG says a relative value is to be ignored.
    const std::string xdg = envOr("XDG_DATA_HOME");
    if (!xdg.empty() && fs::path{xdg}.is_absolute()) return fs::path{xdg} / "vortane";
    std::string home = envOr("HOME");
    // Without HOME, the user database supplies the folder. Its entry is copied into a string at
    // once because getpwuid returns static storage.
    if (home.empty()) {
        if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) home = pw->pw_dir;
    }
    if (!home.empty()) return fs::path{home} / ".local" / "share" / "vortane";
    logWarning("no home folder; keeping data in the temp folder");
    return fs::temp_directory_path() / "vortane";
}

// Exactly 32 lowercase hex digits pass; uppercase ones do not, which matches what newDeviceId
// writes.
bool isDeviceId(const std::string& s) {
    return s.size() == 32 && std::all_of(s.begin(), s.end(), [](unsigned char c) {
               return std::isdigit(c) || (c >= 'a' && c <= 'f');
           });
}

std::string newDeviceId() {
    std::random_device rd;
    static constexpr char HEX[] = "0123456789abcdef";
    std::string id;
    // Four 32-bit draws of eight digits each give the 32 that isDeviceId demands. The shift runs
    // from 28 down to 0, so the top four bits come first: 0x1a2b3c4d becomes "1a2b3c4d".
    for (int i = 0; i < 4; ++i) {
        const uint32_t r = rd();
        for (int s = 28; s >= 0; s -= 4) id.push_back(HEX[(r >> s) & 0xf]);
    }
    return id;
}

std::string loadOrMakeDeviceId(const fs::path& folder) {
    const fs::path file = folder / "device-id";
    {
        std::ifstream in(file, std::ios::binary);
        if (in) {
            std::string text;
            // Reading up to a NUL takes in the whole text, not just its first line, so extra lines
            // make the id check fail instead of being dropped.
            std::getline(in, text, '\0');
            while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
            if (isDeviceId(text)) return text;
            logWarning("device id file " + file.string() + " is unreadable; making a new id");
        }
    }
    const std::string id = newDeviceId();
    std::string error;
    // The newline added here is stripped again on loading. A failed write still returns the id,
    // which then holds for this run only.
    if (!detail::writeFileAtomically(file, id + "\n", error))
        logWarning("device id not kept (" + error + "); it changes on the next run");
    return id;
}

struct Locale {
    std::string language = "English";
    std::string script;
};

// "zh_TW.UTF-8@x" -> language "zh", region "TW"; also "zh-Hant-TW" and "zh_Hant".
Locale localeFromEnvironment() {
    std::string tag;
    // The first variable that is not empty wins, so LC_ALL overrides LC_MESSAGES, and LANG is the
    // last resort.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        tag = envOr(name);
        if (!tag.empty()) break;
    }
    tag = tag.substr(0, tag.find_first_of(".@"));
    std::vector<std::string> parts;
    std::stringstream ss(tag);
    // One '-' anywhere makes '-' the only separator; otherwise it is '_'. An empty tag yields no
    // parts and leaves the English default.
    for (std::string p; std::getline(ss, p, tag.find('-') != std::string::npos ? '-' : '_');) parts.push_back(p);
    Locale out;
    if (parts.empty()) return out;
    std::string lang = parts[0];
    std::transform(lang.begin(), lang.end(), lang.begin(), [](unsigned char c) { return std::tolower(c); });

    static const std::pair<const char*, const char*> NAMES[] = {
        {"en", "English"},   {"zh", "Chinese"},    {"ja", "Japanese"},  {"ko", "Korean"},
        {"fr", "French"},    {"de", "German"},     {"es", "Spanish"},   {"it", "Italian"},
        {"pt", "Portuguese"}, {"ru", "Russian"},   {"ar", "Arabic"},    {"nl", "Dutch"},
        {"pl", "Polish"},    {"tr", "Turkish"},    {"sv", "Swedish"},   {"th", "Thai"},
        {"vi", "Vietnamese"}, {"id", "Indonesian"}, {"hi", "Hindi"},    {"uk", "Ukrainian"},
        {"cs", "Czech"},     {"da", "Danish"},     {"fi", "Finnish"},   {"el", "Greek"},
        {"he", "Hebrew"},    {"hu", "Hungarian"},  {"nb", "Norwegian"}, {"no", "Norwegian"},
        {"ro", "Romanian"},  {"ms", "Malay"},
    };
    // A code missing from the table, such as the "c" that comes from the "C" locale, leaves the
    // language at English.
    for (const auto& [code, name] : NAMES)
        if (lang == code) out.language = name;
    if (out.language == "Chinese") {
        // Simplified is the default for Chinese, and a later part can turn it to traditional:
        // "zh_CN" stays "Hans", "zh_TW" gives "Hant".
        out.script = "Hans";
        for (size_t i = 1; i < parts.size(); ++i) {
            std::string p = parts[i];
            std::transform(p.begin(), p.end(), p.begin(), [](unsigned char c) { return std::toupper(c); });
            if (p == "TW" || p == "HK" || p == "MO" || p == "HANT") out.script = "Hant";
        }
    }
    return out;
}

bool hasScheme(const std::string& url, const std::string& scheme) {
    if (url.size() <= scheme.size()) return false;  // a scheme with nothing after it opens nothing
    for (size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
    return true;
}

bool spawnOpener(const std::string& url) {
    // No shell: the URL is one argv entry, so nothing in it is parsed as a command or an option.
    std::string program = "xdg-open";
    // argv needs writable char pointers, hence the local copies of both strings; they must outlive
    // the spawn call below.
    std::string arg = url;
    char* argv[] = {program.data(), arg.data(), nullptr};
    pid_t pid = 0;
    // posix_spawnp searches PATH and returns an error number, zero on success. Success means the
    // opener was started, not that it managed to show the link.
    if (::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
        logWarning("cannot start xdg-open");
        return false;
    }
    // Reap the opener when it ends so it does not linger as a zombie.
    std::thread([pid] {
        int status = 0;
        // A signal can interrupt the wait, so EINTR tries again; any other error ends the thread.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

class DesktopApplication : public Application {
public:
    explicit DesktopApplication(const DesktopOptions& options)
        : version_(options.version),
          debug_(options.debugBuild),
          folder_(options.dataFolder.empty() ? defaultDataFolder() : options.dataFolder),
          launcher_(options.launcher ? options.launcher : spawnOpener),
          locale_(localeFromEnvironment()) {
        // With an error code the call reports failure without throwing, so a folder that cannot be
        // made costs a warning and the application still starts.
        std::error_code ec;
        fs::create_directories(folder_, ec);
        if (ec) logWarning("cannot create the data folder " + folder_.string() + ": " + ec.message());
        // Set in the body, not in the initializer list, because the folder must exist before a new
        // id can be written to it.
        device_ = loadOrMakeDeviceId(folder_);
    }

    std::string deviceId() const override { return device_; }
    std::string version() const override { return version_; }
    std::string systemLanguage() const override { return locale_.language; }
    std::string systemScript() const override { return locale_.script; }
    std::string platform() const override { return "desktop"; }
    bool isMobile() const override { return false; }
    bool isDebugBuild() const override { return debug_; }
    fs::path dataFolder() const override { return folder_; }

    bool openUrl(const std::string& url) override {
        // Comparing as unsigned char keeps UTF-8 bytes of 0x80 and above from counting as control
        // characters.
        const bool control = std::any_of(url.begin(), url.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
        const bool allowed = hasScheme(url, "http://") || hasScheme(url, "https://") || hasScheme(url, "market://");
        if (control || !allowed) {
            logWarning("refused to open a link that is not http, https or the store");
            return false;
        }
        return launcher_(url);
    }
    // Nothing stops here; the flag is only raised, and whoever runs the main loop has to poll
    // quitRequested().
    void quit() override { quit_ = true; }
    bool quitRequested() const override { return quit_; }
    // -1: the platform's default pace.
    int targetFrameRate() const override { return frameRate_; }
    void setTargetFrameRate(int fps) override { frameRate_ = fps; }

private:
    std::string version_;
    bool debug_;
    fs::path folder_;
    std::function<bool(const std::string&)> launcher_;
    Locale locale_;
    std::string device_;
    bool quit_ = false;
    int frameRate_ = -1;
};

std::mutex gAppMutex;
std::unique_ptr<Application> gApp;

}  // namespace

// The lock covers the pointer, not calls on the object. The default is built while the lock is
// held, so its constructor must not call app(): the mutex is not recursive.
Application& app() {
    std::lock_guard lock(gAppMutex);
    if (!gApp) gApp = makeDesktopApplication(DesktopOptions{});
    return *gApp;
}

// The previous object is destroyed here, so references obtained earlier from app() must no longer
// be used. Installing null makes the next app() call build the default again.
void installApplication(std::unique_ptr<Application> application) {
    std::lock_guard lock(gAppMutex);
    gApp = std::move(application);
}

std::unique_ptr<Application> makeDesktopApplication(const DesktopOptions& options) {
    return std::make_unique<DesktopApplication>(options);
}

}  // namespace vt
