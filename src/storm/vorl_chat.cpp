// The in-match chat: a typed line is cleaned, cut, prefixed with the coloured name, filtered and sent
// to every peer; each peer shows lines from the sending storm's own owner unless it muted that player.
#include "storm/vorl_chat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include <unicode/regex.h>

#include "common/icu_text.h"
#include "common/localization_manager.h"
#include "match/main_manager.h"
#include "platform/log.h"
#include "platform/ui.h"
#include "storm/vorl_update.h"

namespace chat {

// Keeps letters and digits of every script, spaces and the listed punctuation. Angle brackets,
// slashes and line breaks go, so a typed line cannot bring its own tags: "<b>hi</b>" becomes
// "bhib". If ICU fails at some step the result is empty, and the raw text is never passed on.
std::string clean(const std::string& typed) {
    static const icu::UnicodeString pattern = icu::UnicodeString::fromUTF8("[^\\p{L}\\p{N} .,?!'\"\\-]");
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(pattern, 0, status));
    if (U_FAILURE(status)) return {};
    // The matcher refers to this string without copying it, so text must outlive the matcher.
    icu::UnicodeString text = vt::text::fromUtf8(typed);
    const std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(text, status));
    if (U_FAILURE(status)) return {};
    const icu::UnicodeString out = matcher->replaceAll(icu::UnicodeString(), status);
    return U_FAILURE(status) ? std::string() : vt::text::toUtf8(out);
}

// The limit counts UTF-16 units, and the three dots come on top of it, so a cut line can be
// MAX_TEXT_UNITS + 3 units long.
std::string cut(const std::string& cleaned) {
    icu::UnicodeString text = vt::text::fromUtf8(cleaned);
    if (text.length() <= MAX_TEXT_UNITS) return cleaned;
    int32_t keep = MAX_TEXT_UNITS;
    // A lead surrogate in the last kept place would lose its other half and leave a broken
    // character, so the cut moves back by one unit.
    if (U16_IS_LEAD(text.charAt(keep - 1))) --keep;
    text.truncate(keep);
    return vt::text::toUtf8(text) + "...";
}

std::string line(const vt::Color& color, const std::string& name, const std::string& text) {
    // The clamp keeps each channel within two hex digits, so eight digits and the terminator
    // exactly fill hex. A channel of 0.5 gives 127.5, rounded to 128 and printed as 80.
    const auto byte = [](float c) { return static_cast<unsigned>(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f)); };
    char hex[9];
    std::snprintf(hex, sizeof hex, "%02X%02X%02X%02X", byte(color.r), byte(color.g), byte(color.b), byte(color.a));
    return std::string("<color=#") + hex + ">" + name + ":</color> " + text;
}

// Lets through just the colour tag that line() builds and turns the name and the text into plain
// text separately. In "<color=#FF0000FF>Bob:</color> hi" the opening tag ends at index 16, where
// the '>' must stand.
std::string forDisplay(const std::string& received) {
    static const std::string OPEN = "<color=#";
    static const std::string CLOSE = ":</color> ";
    const size_t tagEnd = OPEN.size() + 8;
    // The size test has to come before the index and the digit scan, which would otherwise run
    // past the end of a short line.
    const bool tagged = received.compare(0, OPEN.size(), OPEN) == 0 && received.size() > tagEnd && received[tagEnd] == '>' &&
                        std::all_of(received.begin() + OPEN.size(), received.begin() + tagEnd,
                                    [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
    if (tagged) {
        // The first closing mark ends the name; a later one belongs to the text and is made plain
        // with it.
        const size_t close = received.find(CLOSE, tagEnd + 1);
        if (close != std::string::npos)
            return received.substr(0, tagEnd + 1) + vt::plainRichText(received.substr(tagEnd + 1, close - tagEnd - 1)) +
                   CLOSE + vt::plainRichText(received.substr(close + CLOSE.size()));
    }
    // A line of another shape is still shown, but with no markup kept.
    return vt::plainRichText(received);
}

std::string prepend(const std::string& newLine, const std::string& box) {
    std::string text = newLine + "\n" + box;
    // The newest line stands on top, so the cut falls at the old end: one call removes the last
    // line break and what follows it, no more.
    if (vt::text::utf16Length(text) > MAX_BOX_UNITS) {
        const size_t lastBreak = text.rfind('\n');
        if (lastBreak != std::string::npos) text.resize(lastBreak);
    }
    return text;
}

// Mutes are compared by the first 10 UTF-16 units of an id; a shorter id is used whole. Both sides
// of a comparison must go through here.
std::string mutePrefix(const std::string& userId) {
    const icu::UnicodeString id = vt::text::fromUtf8(userId);
    return id.length() <= 10 ? userId : vt::text::toUtf8(id.tempSubString(0, 10));
}

}  // namespace chat

using namespace vt;

void VorlUpdate::chatToAll(const std::string& msg) {
    // Cleaning precedes the cut, so removed characters do not use up the limit. The filter sees
    // the text before line() adds name and colour, so it cannot alter the tag.
    std::string text = chat::cut(chat::clean(msg));
    if (LocalizationManager* texts = LocalizationManager::instance()) text = texts->CensorText(text);
    chatToAllRpc(chat::line(myColor.get(), displayName.get(), text), pID.get());
}

void VorlUpdate::onChatToAll(const RpcInfo& info, RpcReader& r) {
    std::string msg, senderBackendId;
    // The reads must follow the order in which chatToAllRpc takes its arguments: the message, then
    // the id. A short or malformed packet is dropped.
    if (!r.text(msg) || !r.text(senderBackendId)) return;
    if (!fromStateAuthority(info, "chatToAllRpc")) return;
    logWarning("Received a chat message from UID: " + senderBackendId);
    MainManager* mm = MainManager::ofMainCamera();
    if (!mm) return;
    // The mute test goes by the id the relay verified for the sender, never the one it wrote itself.
    const NetworkRunner* run = runner();
    const std::string verified = run ? run->userIdOf(info.source).value_or("") : std::string();
    const VorlUpdate* mine = mm->mineVorl ? mm->mineVorl->getComponent<VorlUpdate>() : nullptr;
    // The mute list is that of the local player's storm, not of the storm that received this call.
    // With no local storm or no verified id there is nothing to compare, and the line is shown.
    if (mine && !verified.empty()) {
        const std::string prefix = chat::mutePrefix(verified);
        logWarning("SenderPrefix is: " + prefix);
        for (const auto& muted : mine->mutedPlayers) {
            const std::string mutedPrefix = chat::mutePrefix(muted);
            log("mutedPrefix is: " + mutedPrefix);
            if (mutedPrefix == prefix) {
                logWarning("Message from muted player ignored. UID prefix: " + prefix);
                return;
            }
        }
    }
    // The sender composed the whole line, so the markup check has to run here, on the receiving
    // side.
    DisplayChatMessage(chat::forDisplay(msg));
}

void VorlUpdate::DisplayChatMessage(const std::string& msg) {
    MainManager* mm = MainManager::ofMainCamera();
    GameObject* box = mm ? mm->chatBox.get() : nullptr;
    if (!box) return;
    // The close button is brought up only while the box is visible; a hidden box still collects
    // the line below.
    if (box->activeInHierarchy())
        if (GameObject* close = mm->chatButtonClose.get(); close && !close->activeSelf()) close->setActive(true);
    Transform* lines = box->transform().find("Text_lines");
    // Falls back to a Text on the box itself when it has no "Text_lines" child.
    Text* label = lines ? lines->gameObject().getComponent<Text>() : box->getComponent<Text>();
    if (!label) return;
    label->text = chat::prepend(msg, label->text);
}

void VorlUpdate::MutePlayer(const std::string& userId) {
    // Each id is stored once, which is why UnmutePlayer can stop at the first match. Both compare
    // the whole id, so unmuting needs the same string that was muted.
    if (std::find(mutedPlayers.begin(), mutedPlayers.end(), userId) == mutedPlayers.end()) mutedPlayers.push_back(userId);
}

void VorlUpdate::UnmutePlayer(const std::string& userId) {
    if (const auto it = std::find(mutedPlayers.begin(), mutedPlayers.end(), userId); it != mutedPlayers.end())
        mutedPlayers.erase(it);
}
