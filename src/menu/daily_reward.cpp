// The daily reward (a five-day streak for a signed-in player, ended for good by a clock set back) and
// the screenshot share of the title menu.
#include <chrono>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "account/fire.h"
#include "common/audio_fx.h"
#include "common/user.h"
#include "menu/daily_reward.h"
#include "menu/main_menu_buttons.h"
#include "platform/app.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/share.h"

namespace daily {
namespace {

using std::chrono::sys_days;
using std::chrono::year_month_day;

// Returns a day count rather than three fields, so adding one day in check crosses month and year
// ends correctly.
std::optional<sys_days> parseDay(const std::string& text) {
    // Exactly "yyyy-MM-dd".
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    // Digits are checked before std::stoi, which would throw on letters and accept a sign or
    // leading space, letting "+1" pass as a month.
    for (size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    const year_month_day day{std::chrono::year{std::stoi(text.substr(0, 4))},
                             std::chrono::month{static_cast<unsigned>(std::stoi(text.substr(5, 2)))},
                             std::chrono::day{static_cast<unsigned>(std::stoi(text.substr(8, 2)))}};
    // The shape alone lets impossible dates through: 2023-02-30 has ten well-placed characters but
    // is refused here.
    if (!day.ok()) return std::nullopt;
    return sys_days{day};
}

}  // namespace

// Uses the device's local calendar, so the day changes at local midnight. The text needs ten
// characters and a terminator, which fit the 16-byte buffer.
std::string localToday() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

// An empty last day is answered before parsing; otherwise it would count as unreadable. Stored
// 2024-02-28 with today 2024-02-29 gives Reward, while today 2024-03-01 is two days on and gives
// Nothing.
Check check(const std::string& last, const std::string& today) {
    if (last.empty()) return Check::Reward;
    const auto day = parseDay(last), now = parseDay(today);
    if (!day || !now) return Check::Unreadable;
    if (*day + std::chrono::days{1} == *now) return Check::Reward;
    if (*day > *now) return Check::ClockSetBack;
    return Check::Nothing;
}

// The last paid day doubles as the index of the next reward: 2 reads REWARDS[2], which is 300, 5
// wraps to index 0 and pays 100, and 7 pays 0.
int rewardFor(int lastRewardDay) {
    const int b = lastRewardDay == 5 ? 0 : lastRewardDay;
    return b >= 0 && b < 5 ? REWARDS[static_cast<size_t>(b)] : 0;
}

}  // namespace daily

namespace {

void setActive(const vt::Ref<vt::GameObject>& object, bool active) {
    if (vt::GameObject* o = object.get()) o->setActive(active);
}

std::filesystem::path screenshotFile() { return vt::app().dataFolder() / vt::share_text::FILE_NAME; }

}  // namespace

// ---- daily reward --------------------------------------------------------------------------------------

void MainMenuButtons::LoggedIn() {
    auto& store = vt::prefs();
    if (store.getInt(PREF_TIME_CHEAT) == 1) return;
    const std::string last = store.getString(PREF_LAST_LOGGED_IN);
    const std::string now = today ? today() : daily::localToday();
    // Today is stored whatever the outcome, so a second login on the same day finds Nothing, and
    // an unreadable stored day is replaced instead of blocking later days.
    store.setString(PREF_LAST_LOGGED_IN, now);
    switch (daily::check(last, now)) {
        case daily::Check::Reward: DailyLoginRewardEarned(); break;
        // The flag is kept in the preferences, and the test at the top then ends later calls
        // before they touch the stored day.
        case daily::Check::ClockSetBack: store.setInt(PREF_TIME_CHEAT, 1); break;
        case daily::Check::Unreadable: vt::logWarning("[Daily] the stored day \"" + last + "\" cannot be read; no reward today"); break;
        case daily::Check::Nothing: break;
    }
}

void MainMenuButtons::DailyLoginRewardEarned() {
    auto& store = vt::prefs();
    const int a = store.getInt(PREF_LAST_LOGIN_REWARD);
    const int b = a == 5 ? 0 : a;
    const int reward = daily::rewardFor(a);
    setActive(dailyLoginPanel, true);
    const vt::Ref<vt::GameObject> marks[] = {day1Checkmark, day2Checkmark, day3Checkmark, day4Checkmark, day5Checkmark};
    // Marks light up to and including the day being paid. With 2 stored, b + 1 is 3, so days 1 to
    // 3 are lit; with 5 stored, b is 0 and just day 1 is lit.
    for (int k = 1; k <= 5; ++k) setActive(marks[k - 1], b + 1 >= k);
    store.setInt(PREF_LAST_LOGIN_REWARD, b + 1);
    UserData& record = User::loggedIn();
    record.setCoins(record.Coins() + reward);
    // Only a signed-in player's profile takes the increment.
    Fire::IncrementCoins(reward);
}

// ---- screenshot share ----------------------------------------------------------------------------------

void MainMenuButtons::ShareButtonClick() {
    ButtonSFX();
    if (shareButtonRuning) return;
    shareButtonRuning = true;
    AudioFX::buttonTap();
    std::error_code ec;
    // GotScreenshot takes the file's existence as proof of a new picture, so the previous one must
    // go first. The error code form keeps a missing file from throwing.
    std::filesystem::remove(screenshotFile(), ec);
    startRoutine(CaptureScreenshot());
}

vt::Routine MainMenuButtons::CaptureScreenshot() {
    // Whichever way the share ends (shared, given up, stopped with its object), the button is free again.
    struct Free {
        bool& running;
        ~Free() { running = false; }
    } free{shareButtonRuning};
    co_await vt::waitRealSeconds(1.0f);
    // The capture writes a temp file and renames it, so the name appears only for a whole picture.
    if (!vt::captureScreenshot(screenshotFile())) vt::log("[Share] no screen to capture");
    // Awaited, so that Free lives on and the button stays locked until the polling has ended.
    co_await GotScreenshot();
}

// Polls ten times at 0.2 second steps, about two seconds in all. A failed capture also ends here,
// by running out of tries.
vt::Routine MainMenuButtons::GotScreenshot() {
    for (int i = 0; i < 10; ++i) {
        co_await vt::waitRealSeconds(0.2f);
        std::error_code ec;
        if (std::filesystem::exists(screenshotFile(), ec)) {
            ShareAction();
            co_return;
        }
    }
    vt::log("[Share] the screenshot did not appear; nothing shared");
}

void MainMenuButtons::ShareAction() {
    vt::shareSheet().share({screenshotFile(), "image", vt::share_text::SUBJECT, vt::share_text::message(), vt::share_text::AUTHORITY});
}
