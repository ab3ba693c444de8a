#pragma once
// The backend's account operations that the match calls. Writes go to the document store only for the
// player who is signed in right now, and only for the profile record of that same player: a record whose
// `userid` is "guest", or belongs to someone other than the signed-in user, never reaches the backend.
// Nothing waits for these writes and their outcome is not looked at.
#include <string>

class Fire {
public:
    // "totalScore" := val in users/{uid}/public/data of the profile record.
    static void UpdateScore(int val);
    // "coins" += delta in users/{uid}/public/data of the profile record (negative for a charge).
    static void IncrementCoins(int delta);

    // The uid the backend writes go to, or empty when they must not be written.
    static std::string writableUserId();
    static std::string publicProfilePath(const std::string& uid) { return "users/" + uid + "/public/data"; }
};
