// Frame cost of a headless Offline match: the full world, 31 bots and the local storm steered by the
// autopilot. Prints the median, 90th percentile and worst frame after a warm-up, and the peak memory.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "app/local_start.h"
#include "common/localization_manager.h"
#include "fakes/fake_app.h"
#include "match/main_manager.h"
#include "app/skill_pilot.h"
#include "common/user.h"
#include "storm/vorl_attack.h"
#include "storm/vorl_update.h"
#include "platform/app.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/random.h"

int main(int argc, char** argv) {
    const int warmup = 600;
    const int frames = argc > 1 ? std::max(60, std::atoi(argv[1])) : 6000;
    // The log is silent; it only counts missile launches and attacks.
    int launches = 0, attacksMade = 0;
    vt::setLogSink(
        [&](vt::LogLevel, const std::string& line) {
            if (line.find("[Missile]") != std::string::npos && line.find("launched") != std::string::npos) ++launches;
            if (line.find("extra attack") != std::string::npos || line.find("action for") != std::string::npos) ++attacksMade;
        },
        true);
    vt::installPreferences(vt::makeMemoryPreferences());
    // A debug build charges the symbol bars fast, so attack objects are in play all the time.
    auto application = std::make_unique<vt::FakeApplication>();
    application->debug = true;
    vt::installApplication(std::move(application));
    vt::installAudio(vt::makeNullAudio());
    vt::Random::seed(7);
    LocalizationManager::streamingAssetsPath = std::filesystem::path(VT_SOURCE_DIR) / "data";
    vt::engine().build([] { vt::engine().createObject("Services").addComponent<LocalizationManager>(); });

    // A Fire storm whose skill pilot fires the symbol action, extra attacks, marks and missiles.
    User::loggedIn().symbols.assign(10, 0);
    User::loggedIn().symbols[4] = 3;
    User::loggedIn().curSymbol = 4;
    if (!local_start::startSinglePlayerMatch(VorlMode::Offline)) {
        std::fprintf(stderr, "the match scene did not load\n");
        return 1;
    }
    vt::engine().build([] {
        vt::GameObject& driver = vt::engine().createObject("Autopilot");
        auto& pilot = driver.addComponent<MatchAutopilot>();
        driver.addComponent<SkillPilot>().autopilot = &pilot;
    });
    // The storm never loses wind, so the whole run is a live match with the skills going.
    const auto keepAlive = [] {
        const MainManager* mm = MainManager::ofMainCamera();
        if (auto* s = mm && mm->mineVorl ? mm->mineVorl->getComponent<VorlUpdate>() : nullptr) s->invulnerable = true;
    };
    for (int i = 0; i < warmup; ++i) {
        keepAlive();
        vt::engine().runFrame(1.0f / 60.0f);
    }

    std::vector<double> ms;
    ms.reserve(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        keepAlive();
        const auto t0 = std::chrono::steady_clock::now();
        vt::engine().runFrame(1.0f / 60.0f);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    const MainManager* m = MainManager::ofMainCamera();
    int attacks = static_cast<int>(vt::engine().findObjectsOfType<VorlAttack>().size());
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("match frame: %d frames after %d warm-up, median %.4f ms, p90 %.4f ms, max %.4f ms\n", frames, warmup,
                ms[ms.size() / 2], ms[ms.size() * 9 / 10], ms.back());
    std::printf("in play at the end: %d missiles, %d attack objects; during the run: %d missile launches, %d attack objects made\n",
                m ? m->countObjMissile : 0, attacks, launches, attacksMade);
    std::printf("peak memory: %.1f MB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
    if (m)
        std::printf("world: %zu objects, %zu storms listed, blocks %d, sea %d, drops %d, clouds %d, coins %d, game over %s\n",
                    vt::engine().objectCount(), m->vorlList.size(), m->countObjCityBlock, m->countObjStuff, m->countObjDrop,
                    m->countObjMycloud, m->countObjCoin, m->isGameOver ? "yes" : "no");
    return 0;
}
