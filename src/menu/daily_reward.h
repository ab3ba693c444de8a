#pragma once
// The daily reward's calendar rule: days are stored as "yyyy-MM-dd" and compared as calendar dates.
#include <array>
#include <string>

namespace daily {

// Coins by streak day 1 to 5.
constexpr std::array<int, 5> REWARDS{100, 200, 300, 400, 1000};

enum class Check {
    Reward,        // no day stored yet, or the stored day is yesterday
    Nothing,       // the same day again, or a gap of more than a day
    ClockSetBack,  // the stored day is later than today
    Unreadable,    // the stored day is not a date: nothing is paid, the menu goes on
};

Check check(const std::string& lastDay, const std::string& today);
// The coins of the streak day after `lastRewardDay` (5 starts again at day 1); 0 for a value out of range.
int rewardFor(int lastRewardDay);
std::string localToday();

}  // namespace daily
