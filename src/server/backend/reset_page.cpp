// The page that the password-reset mail's link opens: a plain HTML form (no script) for the new
// password, posted back to the same address. The code travels in the link and then in the form; the
// page is never cached and its address is never passed on as a referrer.
#include "server/backend/service.h"

namespace vt::backend {
namespace {

constexpr const char* TOO_SHORT = "Password must be at least 8 characters.";
constexpr const char* NO_NUMBER = "Password must contain a number.";
constexpr const char* NO_MATCH = "Passwords must match.";

std::string escapeHtml(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

bool validCode(const std::string& code) {
    if (code.size() != 64) return false;
    for (const char c : code)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

bool hasDigit(const std::string& text) { return text.find_first_of("0123456789") != std::string::npos; }

// The whole page: a message, and the form when a code is given.
void sendPage(httplib::Response& res, int status, const std::string& message, const std::string& code) {
    std::string body =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
        "<title>Vortane.io password reset</title>"
        "<style>body{font-family:sans-serif;background:#141a29;color:#fff;display:flex;justify-content:center}"
        "main{max-width:26em;margin-top:4em}input{display:block;width:100%;margin:.4em 0 1em;padding:.5em}"
        "button{padding:.6em 1.4em}.msg{color:#ffb39f}</style></head><body><main>"
        "<h1>Choose a new password</h1>";
    if (!message.empty()) body += "<p class=\"msg\">" + escapeHtml(message) + "</p>";
    if (!code.empty()) {
        body += "<form method=\"post\" action=\"/reset\">"
                "<input type=\"hidden\" name=\"code\" value=\"" + escapeHtml(code) + "\">"
                "<label>New password<input type=\"password\" name=\"password\" minlength=\"8\" required "
                "autocomplete=\"new-password\"></label>"
                "<label>New password again<input type=\"password\" name=\"again\" minlength=\"8\" required "
                "autocomplete=\"new-password\"></label>"
                "<button type=\"submit\">Set password</button></form>";
    }
    body += "</main></body></html>\n";
    res.status = status;
    res.set_header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; "
                                              "frame-ancestors 'none'; base-uri 'none'");
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_header("Cache-Control", "no-store");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_content(body, "text/html; charset=utf-8");
}

}  // namespace

void Backend::Impl::resetPage(const httplib::Request& req, httplib::Response& res) {
    const std::string code = req.get_param_value("code");
    if (!validCode(code)) return sendPage(res, 400, "This reset link is not valid. Ask for a new one in the game.", "");
    sendPage(res, 200, "", code);
}

void Backend::Impl::resetPageSubmit(const httplib::Request& req, httplib::Response& res) {
    const std::string code = req.get_param_value("code");
    const std::string password = req.get_param_value("password");
    if (!validCode(code)) return sendPage(res, 400, "This reset link is not valid. Ask for a new one in the game.", "");
    // The game's own password rules, so that the game's sign-in form takes the new password.
    if (utf8Chars(password) < MIN_PASSWORD_CHARS) return sendPage(res, 400, TOO_SHORT, code);
    if (!hasDigit(password)) return sendPage(res, 400, NO_NUMBER, code);
    if (password != req.get_param_value("again")) return sendPage(res, 400, NO_MATCH, code);
    const Reply reply = applyReset(code, password);
    if (reply.status == 200)
        return sendPage(res, 200, "Your password has been changed. Sign in in the game with your new password.", "");
    const std::string why = reply.body.contains("error") ? reply.body["error"].value("message", "") : "";
    // A used or expired code cannot be tried again; a refused password can.
    const bool codeGone = reply.status == 400 && why.find("reset link") != std::string::npos;
    sendPage(res, reply.status, why.empty() ? "The password could not be changed." : why, codeGone ? "" : code);
}

}  // namespace vt::backend
