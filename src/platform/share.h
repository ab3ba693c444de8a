#pragma once
// The share sheet and the screen capture it sends. Phones hand a picture and a message to the system's
// share sheet; the desktop stand-in keeps them in a folder and says where. The window layer installs the
// screen capture; without a window no picture is ever written.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace vt {

struct ShareRequest {
    std::filesystem::path file;  // the picture
    std::string mediaKind = "image";
    std::string subject;
    std::string text;
    std::string authority;  // the file provider of phones
};

class ShareSheet {
public:
    virtual ~ShareSheet() = default;
    virtual void share(const ShareRequest& request) = 0;
};

// The process's share sheet; the desktop stand-in under the data folder until another is installed.
ShareSheet& shareSheet();
void installShareSheet(std::unique_ptr<ShareSheet> sheet);
// Copies the picture into folder as "share-<n>.png" with the subject and text beside it in
// "share-<n>.txt", and logs where they went. A missing picture shares the text alone.
std::unique_ptr<ShareSheet> makeDesktopShareSheet(std::filesystem::path folder);

// Writes the screen as it stands after this frame's drawing to a PNG file; false without a window.
using ScreenCapturer = std::function<bool(const std::filesystem::path& file)>;
void setScreenCapturer(ScreenCapturer capturer);
bool captureScreenshot(const std::filesystem::path& file);

// What the game shares with its screenshot.
namespace share_text {
constexpr const char* SUBJECT = "Vortane.io";
constexpr const char* AUTHORITY = "Vortane.io.share";
constexpr const char* FILE_NAME = "Screenshot.png";
// Configuration: the store pages and the web version.
struct Links {
    std::string ios = "https://apps.apple.com/app/vortane-io/id0000000000";
    std::string android = "https://play.google.com/store/apps/details?id=io.vortane";
    std::string web = "https://vortane.io/play";
};
inline std::string message(const Links& links = {}) {
    return "Vortane.io - Grow into a monster storm! Get it free from iOS " + links.ios + " or Android " + links.android +
           " or play in a web browser " + links.web;
}
}  // namespace share_text

}  // namespace vt
