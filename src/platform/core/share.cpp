/*
 * Stands in for a phone share sheet on the desktop by saving the shared text, and a copy of the
 * picture if there is one, to a folder. It also holds the installed sheet and the screenshot
 * callback, both replaceable at run time; the desktop sheet is created on first use if none was
 * installed.
 */
#include "platform/share.h"

#include <fstream>
#include <system_error>

#include "platform/app.h"
#include "platform/log.h"

namespace vt {
namespace {

class DesktopShareSheet : public ShareSheet {
public:
    explicit DesktopShareSheet(std::filesystem::path folder) : folder_(std::move(folder)) {}

    // Picture and note share one base name: if share-1.txt exists, a .png goes to share-2.png and
    // its text to share-2.txt. A picture that is missing or cannot be copied does not stop the
    // note.
    void share(const ShareRequest& request) override {
        std::error_code ec;
        std::filesystem::create_directories(folder_, ec);
        if (ec) {
            logError("[Share] cannot make " + folder_.string() + ": " + ec.message());
            return;
        }
        const std::filesystem::path base = nextFreeName();
        std::filesystem::path picture;
        if (!request.file.empty() && std::filesystem::exists(request.file, ec)) {
            picture = base;
            picture += request.file.extension();
            // nextFreeName looks only at notes, so a picture without a note may already have this
            // name; overwriting lets the copy succeed.
            std::filesystem::copy_file(request.file, picture, std::filesystem::copy_options::overwrite_existing, ec);
            if (ec) {
                logError("[Share] cannot copy " + request.file.string() + ": " + ec.message());
                // An empty path tells the final log line to name the note alone.
                picture.clear();
            }
        }
        std::filesystem::path note = base;
        note += ".txt";
        std::ofstream out(note);
        out << request.subject << "\n" << request.text << "\n";
        if (!out) {
            logError("[Share] cannot write " + note.string());
            return;
        }
        log("[Share] \"" + request.subject + "\" saved to " + (picture.empty() ? note.string() : picture.string() + " and " + note.string()));
    }

private:
    std::filesystem::path nextFreeName() const {
        std::error_code ec;
        for (int n = 1;; ++n) {
            std::filesystem::path base = folder_ / ("share-" + std::to_string(n));
            std::filesystem::path note = base;
            note += ".txt";
            // If the lookup fails, exists returns false, so an unreachable folder ends the search
            // instead of looping forever.
            if (!std::filesystem::exists(note, ec)) return base;
        }
    }
    std::filesystem::path folder_;
};

std::unique_ptr<ShareSheet>& installed() {
    static std::unique_ptr<ShareSheet> sheet;
    return sheet;
}

ScreenCapturer& capturer() {
    static ScreenCapturer c;
    return c;
}

}  // namespace

std::unique_ptr<ShareSheet> makeDesktopShareSheet(std::filesystem::path folder) {
    return std::make_unique<DesktopShareSheet>(std::move(folder));
}

// The app's data folder is asked for only here, so a sheet installed beforehand avoids that
// lookup. A later installShareSheet destroys the sheet this reference points to.
ShareSheet& shareSheet() {
    auto& sheet = installed();
    if (!sheet) sheet = makeDesktopShareSheet(app().dataFolder() / "shared");
    return *sheet;
}

// Null restores the desktop sheet on the next shareSheet().
void installShareSheet(std::unique_ptr<ShareSheet> sheet) { installed() = std::move(sheet); }

void setScreenCapturer(ScreenCapturer c) { capturer() = std::move(c); }

bool captureScreenshot(const std::filesystem::path& file) {
    const ScreenCapturer& c = capturer();
    // Without a capturer set this is false and nothing is called; otherwise the capturer's own
    // result decides.
    return c && c(file);
}

}  // namespace vt
