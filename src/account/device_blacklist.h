#pragma once
// The device-ban lookup that every sign-in road which opens or creates an account waits for. It fails
// open: a lookup that cannot reach the server counts as not banned.
#include <string>

#include "platform/engine.h"

class DeviceBlacklist {
public:
    struct CheckResult {
        bool isBlacklisted = false;
        bool failed = false;  // the lookup could not be made
    };
    // Fills `result`, which must outlive the routine (keep it in the awaiting routine).
    static vt::Routine IsBlacklisted(CheckResult& result);
    // This device's id, as the ban records know it.
    static std::string DeviceId();
};
