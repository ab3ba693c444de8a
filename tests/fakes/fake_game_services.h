/*
 * Keeps leaderboards as nested maps and works out ranks afresh whenever an entry is asked for, so
 * nothing has to be updated when a score changes. Own scores are filed under the current uid; a
 * test adds rivals by writing to boards directly. The board calls do not look at signedIn.
 */
#pragma once
// A scripted stand-in for the game services.
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fakes/fake_script.h"
#include "platform/game_services.h"

namespace vt {

// Boards in memory, best score kept. Operations: "authenticate", "submitScore", "loadOwnEntry", "loadTop".
class FakeGameServices : public GameServices {
public:
    bool signedIn = false;
    bool allowSignIn = true;
    std::string uid = "me";
    std::map<std::string, std::map<std::string, int64_t>> boards;  // board -> uid -> best
    FakeScript script;

    Task<bool> authenticate(bool /*silent*/) override {
        return script.run<bool>("authenticate", [this](Promise<bool>& p) {
            // A refused sign-in resolves with false instead of an error, and it also clears an
            // earlier signedIn.
            signedIn = allowSignIn;
            p.resolve(signedIn);
            return std::string();
        });
    }
    bool isAuthenticated() const override { return signedIn; }
    Task<LeaderboardEntry> submitScore(const std::string& board, int64_t score) override {
        return script.run<LeaderboardEntry>("submitScore", [this, board, score](Promise<LeaderboardEntry>& p) {
            // A first submission starts from 0, so a negative score leaves 0 on the board. The
            // answer carries the best score, not the submitted one: 30 after 50 returns 50.
            auto& best = boards[board][uid];
            if (score > best) best = score;
            p.resolve(entryOf(board, uid));
            return std::string();
        });
    }
    Task<std::optional<LeaderboardEntry>> loadOwnEntry(const std::string& board) override {
        return script.run<std::optional<LeaderboardEntry>>("loadOwnEntry", [this, board](auto& p) {
            std::optional<LeaderboardEntry> out;
            // The count comes first because entryOf would insert a score of 0 for a player who has
            // none.
            if (boards[board].count(uid)) out = entryOf(board, uid);
            p.resolve(out);
            return std::string();
        });
    }
    Task<std::vector<LeaderboardEntry>> loadTop(const std::string& board, int limit) override {
        return script.run<std::vector<LeaderboardEntry>>("loadTop", [this, board, limit](auto& p) {
            std::vector<LeaderboardEntry> out;
            for (const auto& [who, score] : boards[board]) out.push_back(entryOf(board, who));
            // Equal ranks are ordered by uid, which keeps the result the same from run to run.
            std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
                return a.rank != b.rank ? a.rank < b.rank : a.uid < b.uid;
            });
            // A negative limit returns the whole board, and 0 returns an empty list.
            if (limit >= 0 && out.size() > static_cast<size_t>(limit)) out.resize(static_cast<size_t>(limit));
            p.resolve(out);
            return std::string();
        });
    }

private:
    LeaderboardEntry entryOf(const std::string& board, const std::string& who) {
        const int64_t score = boards[board][who];
        // Rank is one more than the number of strictly higher scores, so ties share a rank and
        // leave a gap: 100, 80, 80, 50 rank 1, 2, 2, 4.
        int64_t rank = 1;
        for (const auto& [other, s] : boards[board])
            if (s > score) ++rank;
        return {who, who, score, rank};
    }
};

}  // namespace vt
