/*
 * Answers ban checks from a set that both the test and banDevice can fill, and records reports and
 * blocks for the test to read. Each operation runs as a step of the shared script, and none of
 * these steps returns an error message itself.
 */
#pragma once
// A scripted stand-in for the moderation service: bans, reports and blocks kept in memory.
#include <set>
#include <string>
#include <vector>

#include "fakes/fake_script.h"
#include "platform/moderation.h"

namespace vt {

// Operations for the script: "isDeviceBanned", "banDevice", "reportPlayer", "blockPlayer".
class FakeModerationService : public ModerationService {
public:
    // Being a set, it holds a device once however often it is banned.
    std::set<std::string> bannedDevices;
    std::vector<PlayerReport> reports;
    // Keeps call order and repeats, so blocking the same player twice leaves two entries.
    std::vector<std::string> blocked;
    FakeScript script;

    Task<bool> isDeviceBanned(const std::string& deviceId) override {
        return script.run<bool>("isDeviceBanned", [this, deviceId](Promise<bool>& p) {
            p.resolve(bannedDevices.count(deviceId) > 0);
            return std::string();
        });
    }
    // Only the device id is kept; the other two arguments are ignored.
    Task<Done> banDevice(const std::string& deviceId, const std::string&, const std::string&) override {
        return script.run<Done>("banDevice", [this, deviceId](Promise<Done>& p) {
            bannedDevices.insert(deviceId);
            p.resolve({});
            return std::string();
        });
    }
    Task<Done> reportPlayer(const PlayerReport& report) override {
        return script.run<Done>("reportPlayer", [this, report](Promise<Done>& p) {
            reports.push_back(report);
            p.resolve({});
            return std::string();
        });
    }
    Task<Done> blockPlayer(const std::string& targetUid) override {
        return script.run<Done>("blockPlayer", [this, targetUid](Promise<Done>& p) {
            blocked.push_back(targetUid);
            p.resolve({});
            return std::string();
        });
    }
};

}  // namespace vt
