/*
 * Samples a storm's wind speed at intervals and, once a sample is too high, starts a coroutine
 * that writes a moderation report. Two paths lead to eject(), the finished report and the timer in
 * update(), and ejected_ lets only the first through. onEnable() and onDisable() reset the shared
 * flags and timers between them, so a storm that is enabled again is watched afresh.
 */
#include "account/player_logger.h"

#include "account/device_blacklist.h"
#include "account/fire.h"
#include "account/sign_in_wait.h"
#include "common/user.h"
#include "platform/log.h"
#include "platform/moderation.h"
#include "platform/net.h"
#include "session/session_networking.h"
#include "storm/vorl_update.h"

using account::until;

void PlayerLogger::onEnable() {
    playerVorlComponent = gameObject().getComponent<VorlUpdate>();
    timeElapsed = 0.0f;
    overLimitTimer = 0.0f;
}

void PlayerLogger::onDisable() {
    reported = false;
    overLimitTimer = 0.0f;
    ejected_ = false;
}

bool PlayerLogger::IsLocalPlayer() const {
    const VorlUpdate* storm = playerVorlComponent.get();
    const vt::NetworkObject* object = storm ? storm->networkObject.get() : nullptr;
    return object && object->hasInputAuthority();
}

void PlayerLogger::update() {
    VorlUpdate* storm = playerVorlComponent.get();
    // Without a storm nothing is timed or tested.
    if (!storm) return;
    const float speed = storm->windSpeed;
    if (!reported) {
        // The first test comes checkInterval seconds after the enable, then one per interval; a
        // peak that rises and falls between two tests is not seen.
        if (timeElapsed >= checkInterval) {
            if (speed > SPEED_LIMIT) {
                overLimitTimer = 0.0f;
                reported = true;
                startRoutine(ReportPlayer());
            }
            timeElapsed = 0.0f;
        } else {
            timeElapsed += vt::Time::deltaTime();
        }
        return;
    }
    if (IsLocalPlayer() && speed > SPEED_LIMIT) {
        overLimitTimer += vt::Time::deltaTime();
        if (overLimitTimer >= EXIT_SUSTAINED_SECONDS) eject();
    } else {
        // One frame at or below the limit starts the count again, so only an unbroken stretch
        // leads to eject().
        overLimitTimer = 0.0f;
    }
}

void PlayerLogger::eject() {
    if (ejected_) return;
    SessionNetworking* session = SessionNetworking::Instance();
    // ejected_ is still false here, so a later frame can try again once there is a session.
    if (!session) return;
    ejected_ = true;
    session->StartExitGame();
}

vt::Routine PlayerLogger::ReportPlayer() {
    const VorlUpdate* storm = playerVorlComponent.get();
    if (!storm) co_return;
    vt::PlayerReport report;
    report.susId = storm->pID.get();
    report.susName = storm->displayName.get();
    report.windspeed = storm->windSpeed;
    report.movespeed = storm->moveSpeed;
    report.isRobot = storm->robot;
    // Decided once, before the waits, so the ban and the eject below follow the same answer.
    const bool local = IsLocalPlayer();
    if (local) co_await BlacklistDevice();

    vt::ModerationService* service = vt::moderation();
    // A missing service becomes a failed task and so takes the same logged path as a failed write.
    const vt::Task<vt::Done> write =
        service ? service->reportPlayer(report) : vt::Task<vt::Done>::fromError("no moderation service");
    co_await until(write);
    if (!write.isCompletedSuccessfully()) {
        vt::log("[PlayerLogger] report not written: " + write.error());
        co_return;
    }
    if (local) eject();
}

vt::Routine PlayerLogger::BlacklistDevice() {
    const VorlUpdate* storm = playerVorlComponent.get();
    vt::ModerationService* service = vt::moderation();
    if (!storm || !service) co_return;
    const vt::Task<vt::Done> write = service->banDevice(DeviceBlacklist::DeviceId(), storm->pID.get(), storm->displayName.get());
    co_await until(write);
    // A failed ban is only logged; ReportPlayer() goes on to write its report.
    if (!write.isCompletedSuccessfully()) vt::log("[PlayerLogger] device ban not written: " + write.error());
}

void PlayerLogger::DebugReport() {
    vt::ModerationService* service = vt::moderation();
    if (!service || !Fire::auth || !Fire::database || !Fire::functions) return;
    const UserData& record = User::loggedIn();
    const vt::Ref<PlayerLogger> self(this);
    service->reportPlayer({record.userid, record.displayName, 9999.0, 9999.0, false})
        .then([self](const vt::Task<vt::Done>& write) {
            if (write.isCompletedSuccessfully()) return;
            // The component may be gone when the answer comes, so it is reached through the Ref.
            if (PlayerLogger* logger = self.get()) logger->reported = false;
        });
}
