// Leaderboards: each player's best score per board, the own entry and the top list.
#include "server/backend/service.h"

#include <chrono>
#include <set>

namespace vt::backend {

namespace {

// Every board route checks the name against this set before it looks at the token, so an unknown
// board gets a 404 even from a caller without one, and no row is ever written under a made-up
// name.
const std::set<std::string> BOARDS{"2026_score", "2026_kills", "2026_time"};
constexpr int TOP_DEFAULT = 10;
constexpr int TOP_MAX = 100;

// Counts the strictly higher scores and adds one, so equal scores share a rank: with 50, 40, 40
// and 30 stored, 40 ranks 2 and 30 ranks 4. topScores() numbers its list the same way, so both
// must change together.
int64_t rankOf(Db& db, const std::string& board, int64_t score) {
    auto stmt = db.prepare("SELECT COUNT(*) FROM scores WHERE board = ? AND score > ?");
    stmt.bind(1, board).bind(2, score);
    return stmt.step() ? stmt.int64(0) + 1 : 1;
}

}  // namespace

// Microseconds since the epoch, strictly increasing even for writes within one microsecond, so that
// equal scores keep the order in which they were reached.
int64_t Backend::Impl::nextTick() {
    const int64_t now = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    int64_t last = lastTick.load();
    // If the last tick was 1000 and the clock reads 1000, or was set back to 990, the result is
    // 1001. A failed exchange reloads `last` with the other thread's tick, so the loop has to work
    // out `next` again before it retries.
    int64_t next = std::max(now, last + 1);
    while (!lastTick.compare_exchange_weak(last, next)) next = std::max(now, last + 1);
    return next;
}

Reply Backend::Impl::submitScore(const httplib::Request& req, const std::string& board) {
    if (!BOARDS.count(board)) return notFound("no such leaderboard");
    Reply err;
    const auto body = parseBody(req, {"score"}, err);
    if (!body) return err;
    // The key is looked up before its value is read, because reading a missing key of a const Json
    // is undefined. Only integers pass: 12.5 is refused, and so is 12.0, which is parsed as
    // floating point.
    if (!body->contains("score") || !(*body)["score"].is_number_integer() || (*body)["score"].get<int64_t>() < 0 ||
        ((*body)["score"].is_number_unsigned() && (*body)["score"].get<uint64_t>() > INT64_MAX))
        return badRequest("score must be a whole number of 0 or more");
    const int64_t score = (*body)["score"].get<int64_t>();
    return authedWrite(req, [&](Db& db, const Caller& caller) {
        // Keeps the best; the tick moves only when the score improves, so earlier achievers rank first on ties.
        db.prepare(
              "INSERT INTO scores(board, uid, score, achieved_at) VALUES(?, ?, ?, ?) "
              "ON CONFLICT(board, uid) DO UPDATE SET score = excluded.score, achieved_at = excluded.achieved_at "
              "WHERE excluded.score > scores.score")
            .bind(1, board)
            .bind(2, caller.uid)
            .bind(3, score)
            .bind(4, nextTick())
            .run();
        // The upsert may have kept an older, higher score, so the answer is read back: with 500
        // stored, submitting 300 answers 500 and the rank of 500. The same transaction covers all
        // of it, so no other write comes between.
        auto stmt = db.prepare("SELECT score FROM scores WHERE board = ? AND uid = ?");
        stmt.bind(1, board).bind(2, caller.uid);
        if (!stmt.step()) return internal();
        const int64_t best = stmt.int64(0);
        return Reply{200, Json{{"score", best}, {"rank", rankOf(db, board, best)}}};
    });
}

Reply Backend::Impl::myScore(const httplib::Request& req, const std::string& board) {
    if (!BOARDS.count(board)) return notFound("no such leaderboard");
    return authedRead(req, [&](Db& db, const Caller& caller) {
        auto stmt = db.prepare("SELECT score FROM scores WHERE board = ? AND uid = ?");
        stmt.bind(1, board).bind(2, caller.uid);
        if (!stmt.step()) return notFound("no score on this board");
        const int64_t score = stmt.int64(0);
        return Reply{200, Json{{"score", score}, {"rank", rankOf(db, board, score)}}};
    });
}

Reply Backend::Impl::topScores(const httplib::Request& req, const std::string& board) {
    if (!BOARDS.count(board)) return notFound("no such leaderboard");
    int limit = TOP_DEFAULT;
    if (req.has_param("limit")) {
        const std::string text = req.get_param_value("limit");
        // At most three digits keep std::stoi from throwing or overflowing. Signs and spaces are
        // refused here, "007" passes as 7, and 0 or 101 to 999 fail the range check below.
        if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos)
            return badRequest("limit must be a whole number from 1 to 100");
        limit = std::stoi(text);
        if (limit < 1 || limit > TOP_MAX) return badRequest("limit must be a whole number from 1 to 100");
    }
    return authedRead(req, [&](Db& db, const Caller&) {
        // The left join keeps scores whose user row is gone; they show an empty name. Equal scores
        // are listed by who reached them first, then by uid, so the order is fixed.
        auto stmt = db.prepare(
            "SELECT s.uid, s.score, COALESCE(u.display_name, '') FROM scores s LEFT JOIN users u ON u.uid = s.uid "
            "WHERE s.board = ? ORDER BY s.score DESC, s.achieved_at, s.uid LIMIT ?");
        stmt.bind(1, board).bind(2, limit);
        Json entries = Json::array();
        int64_t rank = 0, lastScore = 0;
        int index = 0;
        while (stmt.step()) {
            ++index;
            const int64_t score = stmt.int64(1);
            // The first row needs its own test: a top score of 0 equals the initial lastScore and
            // would otherwise get rank 0. Scores 50, 40, 40, 30 at indexes 1 to 4 get ranks 1, 2,
            // 2, 4.
            if (index == 1 || score != lastScore) rank = index;  // ties share a rank
            lastScore = score;
            entries.push_back({{"uid", stmt.text(0)}, {"displayName", stmt.text(2)}, {"score", score}, {"rank", rank}});
        }
        return Reply{200, Json{{"entries", entries}}};
    });
}

}  // namespace vt::backend
