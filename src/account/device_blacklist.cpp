#include "account/device_blacklist.h"

#include "account/fire.h"
#include "platform/app.h"
#include "platform/log.h"
#include "platform/moderation.h"

std::string DeviceBlacklist::DeviceId() {
    if (Fire* fire = Fire::Instance(); fire && !fire->deviceID.empty()) return fire->deviceID;
    return vt::app().deviceId();
}

vt::Routine DeviceBlacklist::IsBlacklisted(CheckResult& result) {
    vt::ModerationService* service = vt::moderation();
    if (!service) {
        vt::logWarning("Blacklist check failed: no moderation service");
        result = {false, true};
        co_return;
    }
    const vt::Task<bool> lookup = service->isDeviceBanned(DeviceId());
    // The condition is built before co_await: GCC 12 destroys a capturing lambda made inside a co_await
    // expression twice, which frees what it holds while the routine still uses it.
    vt::WaitCondition looked = vt::waitUntil([lookup] { return lookup.isCompleted(); });
    co_await std::move(looked);
    if (!lookup.isCompletedSuccessfully()) {
        vt::logWarning("Blacklist check failed: " + lookup.error());
        result = {false, true};
        co_return;
    }
    result = {lookup.result(), false};
}
