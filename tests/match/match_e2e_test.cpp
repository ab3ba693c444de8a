// A whole Offline match without a person: ten minutes steered by the autopilot with every world count
// inside its limit, then the storm is driven onto land until it dies at 25 mph and the board shows the
// match's totals.
#include <cmath>

#include "app/local_start.h"
#include "match/world_fixture.h"

namespace {

class MatchEndToEnd : public WorldFixture {};

void expectWithinLimits(const MainManager& m, int frame) {
    SCOPED_TRACE(frame);
    const int bots = static_cast<int>(std::count_if(m.vorlBots.begin(), m.vorlBots.end(), [](const auto& b) { return bool(b); }));
    EXPECT_LE(bots, m.MAX_ROBOT);
    EXPECT_LE(m.countObjDrop, m.MAX_DROP);
    EXPECT_GE(m.countObjDrop, 0);
    EXPECT_LE(m.countObjMycloud, m.MAX_MYCLOUDS);
    EXPECT_GE(m.countObjMycloud, 0);
    EXPECT_LE(m.countObjStuff, m.MAX_STUFF_SEA);
    EXPECT_GE(m.countObjStuff, 0);
    EXPECT_LE(m.countObjCoin, m.MAX_COIN);
    EXPECT_GE(m.countObjCoin, m.MAX_COIN - 10);  // only hidden coins are missing
    // 159 blocks and a top-up of 6 cities of at most 11 blocks.
    EXPECT_LE(m.countObjCityBlock, (m.MAX_CITY * 8 - 1) + (m.MAX_CITY / 3) * 11);
    EXPECT_LE(m.countObjMissile, m.MAX_MISSILE);
    EXPECT_LE(static_cast<int>(vt::engine().findGameObjectsWithTag("TAG_CLOUD").size()), m.MAX_MYCLOUDS + m.MAX_CLOUDS);
}

TEST_F(MatchEndToEnd, TenMinutesOfOfflinePlayEndAtTwentyFiveMphWithTheBoardShowingTheTotals) {
    std::string error;
    ASSERT_TRUE(local_start::startSinglePlayerMatch(VorlMode::Offline, &error)) << error;
    MainManager& m = *MainManager::ofMainCamera();
    MatchAutopilot* pilot = nullptr;
    vt::engine().build([&] { pilot = &vt::engine().createObject("Autopilot").addComponent<MatchAutopilot>(); });
    vt::engine().runFrames(2);
    ASSERT_TRUE(m.mineVorl) << "the local storm did not register itself";
    const vt::Ref<vt::GameObject> mine = m.mineVorl;

    int frame = 0;
    for (; frame < 36000 && !m.isGameOver; frame += 600) {
        vt::engine().runFrames(600);
        expectWithinLimits(m, frame);
    }
    // Still alive after ten minutes: onto land until it dies. The storm's wind is read every frame,
    // since the storm goes soon after its death.
    pilot->forceLand = true;
    float lastWind = -1.0f;
    for (int extra = 0; extra < 60 * 600 && !m.isGameOver; ++extra) {
        if (const VorlUpdate* storm = VorlUpdate::stormOf(mine.get())) lastWind = storm->windSpeed.get();
        vt::engine().runFrames(1);
    }
    ASSERT_TRUE(m.isGameOver) << "the storm did not die on land";
    if (const VorlUpdate* storm = VorlUpdate::stormOf(mine.get())) lastWind = storm->windSpeed.get();
    ASSERT_GE(lastWind, 0.0f) << "the storm was never seen";
    EXPECT_LE(lastWind, 25.0f);
    vt::engine().runFrames(3 * 60);  // the board comes 2 s after the death
    vt::GameObject* board = vt::engine().findIncludingInactive("/MainCanvas/Panel_gameover");
    ASSERT_TRUE(board->activeSelf());
    const auto text = [&](const char* path) { return board->transform().find(path)->gameObject().getComponent<vt::Text>()->text; };
    EXPECT_EQ(text("Panel_board/Text_valwinds"), std::to_string(static_cast<int>(std::trunc(m.RoundWinds()))) + " mph");
    EXPECT_EQ(text("Panel_board/Text_valkilled"), std::to_string(m.roundKilled));
    EXPECT_EQ(text("Panel_board/Text_valscore"), std::to_string(m.roundScore));
    EXPECT_GT(m.RoundWinds(), 30.0f);
    EXPECT_GT(m.roundScore, 0);
}

}  // namespace
