/*
 * Checks the freshly built match scene against what the rest of the game expects to find in it:
 * objects under fixed absolute paths, references on the manager, ground copies, HUD rectangles and
 * working buttons. Each test fills the localization first, then loads the match through the
 * fixture, and from there reads the scene through the global engine. The first three tests only
 * inspect the loaded scene. The last one changes it, by showing panels, clicking their buttons and
 * running frames until another scene is active.
 */
#include "match/match_fixture.h"
#include "platform/ui.h"
#include "storm/extra_attack_button.h"
#include "storm/symact_update.h"

namespace {

class MatchSceneTest : public GameFixture {};

// Every absolute path that the match set-up, the HUD widgets and the storm look up.
TEST_F(MatchSceneTest, EveryLookedUpPathExists) {
    makeLocalization();
    loadMatch();
    std::vector<std::string> paths = {
        "/earth", "/earth_west", "/earth_east",
        "/MainCanvas", "/MainCanvas/Name_layer",
        "/MainCanvas/Text_coin", "/MainCanvas/Text_score",
        "/MainCanvas/Panel_hud", "/MainCanvas/Panel_hud/Text_cat", "/MainCanvas/Panel_hud/Text_winds",
        "/MainCanvas/Panel_hud/Text_mph", "/MainCanvas/Panel_hud/Text_name", "/MainCanvas/Panel_hud/Image_indc",
        "/MainCanvas/Panel_gameover", "/MainCanvas/Panel_gameover/Text_gameover",
        "/MainCanvas/Panel_gameover/Button_continue", "/MainCanvas/Panel_gameover/Button_exit",
        "/MainCanvas/Panel_gameover/Panel_board/Text_labwinds", "/MainCanvas/Panel_gameover/Panel_board/Text_labkilled",
        "/MainCanvas/Panel_gameover/Panel_board/Text_labscore", "/MainCanvas/Panel_gameover/Panel_board/Text_pluscoinssv",
        "/MainCanvas/Panel_gameover/Panel_board/Image_coinsv",
        "/MainCanvas/Panel_tutorial", "/MainCanvas/Panel_tutorial/Image_tutorial",
        "/MainCanvas/Panel_tutorial/Image_tutorial_mac", "/MainCanvas/Panel_tutorial/Image_mouse",
        "/MainCanvas/Panel_sym", "/MainCanvas/Panel_sym/keytip",
        "/MainCanvas/Button_skill_mark_cancel/keytip", "/MainCanvas/Button_skill_mark_action/keytip",
        "/MainCanvas/Button_skill_hide", "/MainCanvas/Button_skill_sprint",
        "/MainCanvas/Button_rank", "/MainCanvas/Button_rank/rank_info", "/MainCanvas/Button_rank/rank_info/Text_info",
        "/MainCanvas/Button_rank/rank_detail",
    };
    // Seven rows times five parts add 35 paths. The empty part stands for the row itself, so
    // "rank_me" gives ".../rank_detail/rank_me" and then ".../rank_detail/rank_me/Image" and so
    // on.
    for (const char* row : {"rank_1", "rank_2", "rank_3", "rank_4", "rank_5", "rank_6", "rank_me"})
        for (const char* part : {"", "/Image", "/Text_rno", "/Text_rname", "/Text_rspeed"})
            paths.push_back(std::string("/MainCanvas/Button_rank/rank_detail/") + row + part);
    // Inactive objects count as present, because a panel may be hidden when the match starts.
    // EXPECT keeps the loop going, so one run names every missing path.
    for (const auto& path : paths) EXPECT_NE(vt::engine().findIncludingInactive(path), nullptr) << path;
}

TEST_F(MatchSceneTest, SceneHoldsWhatTheMatchNeeds) {
    makeLocalization();
    MainManager& manager = loadMatch();
    vt::GameObject& camera = vt::engine().mainCamera()->gameObject();
    EXPECT_EQ(camera.tag(), "MainCamera");
    // Compares addresses: the manager has to sit on the main camera's own object and be the one
    // that loadMatch() returned.
    EXPECT_EQ(camera.getComponent<MainManager>(), &manager);
    EXPECT_EQ(vt::engine().activeSceneIndex(), scenes::MATCH_SCENE_INDEX);

    // Three ground copies side by side, each with the same land.
    for (const char* path : {"/earth", "/earth_west", "/earth_east"}) {
        vt::GameObject* ground = vt::engine().find(path);
        // Has to stop the test here, as the next lines dereference the pointer.
        ASSERT_NE(ground, nullptr);
        EXPECT_EQ(ground->getComponent<vt::Renderer>()->bounds().size.x, scenes::MAP_WIDTH);
        const auto land = ground->getComponentsInChildren<vt::BoxCollider>(true);
        // The count is exact, so a surplus box collider under a ground copy fails just as a
        // missing one does.
        EXPECT_EQ(land.size(), static_cast<size_t>(scenes::LAND_AREA_COUNT)) << path;
        for (auto* box : land) EXPECT_EQ(box->gameObject().tag(), "TAG_LAND");
    }
    EXPECT_EQ(vt::engine().find("/earth_west")->transform().position().x, 0.0f);  // both copies start on the ground
    EXPECT_EQ(vt::engine().find("/earth_east")->transform().position().x, 0.0f);
    // The manager must hold the very objects that the paths lead to, not merely some object.
    EXPECT_EQ(manager.earthWest.get(), vt::engine().find("/earth_west"));
    EXPECT_EQ(manager.earthEast.get(), vt::engine().find("/earth_east"));

    // The scene references of the manager are all set.
    for (const auto* ref : {&manager.textCoin, &manager.textScore, &manager.panelTips, &manager.imageTips, &manager.timeTips,
                            &manager.leftTips, &manager.imagePropertyR, &manager.imagePropertyG, &manager.imagePropertyB,
                            &manager.buttonMarkCancel, &manager.buttonMarkAction, &manager.chatBox, &manager.chatButtonClose,
                            &manager.markSet})
        EXPECT_TRUE(static_cast<bool>(*ref));
    // A braced list in a range-for has a single element type, so a reference of another type
    // cannot join the loop above and needs its own line.
    EXPECT_TRUE(static_cast<bool>(manager.gameOverText));
    EXPECT_TRUE(static_cast<bool>(manager.coinTextObj));
    EXPECT_TRUE(static_cast<bool>(manager.coinIconObj));

    vt::GameObject* panel = vt::engine().findIncludingInactive("/MainCanvas/Panel_sym");
    EXPECT_EQ(panel->getComponentsInChildren<SymactUpdate>(true).size(), 3u);
    EXPECT_NE(panel->getComponentInChildren<ExtraAttackButton>(true), nullptr);
    // Only a lower bound, unlike the exact count of SymactUpdate above, so more key tips can be
    // added without touching this test.
    EXPECT_GE(vt::engine().findGameObjectsWithTag("TAG_KEYTIP").size(), 3u);
}

// Every HUD rectangle lies on the 1280x720 canvas (the tips blocks wait off it until a tip slides in).
TEST_F(MatchSceneTest, HudFitsTheCanvas) {
    makeLocalization();
    loadMatch();
    vt::GameObject* canvas = vt::engine().find("/MainCanvas");
    const vt::Transform& tips = canvas->transform().find("Panel_tips")->gameObject().transform();
    for (auto* rect : canvas->getComponentsInChildren<vt::RectTransform>(true)) {
        // The address comparison keeps Panel_tips itself in the check; only what lies beneath it
        // may be off the canvas.
        if (rect->transform().isChildOf(tips) && &rect->transform() != &tips) continue;
        vt::Vector2 min, max;
        rect->worldRect(min, max);
        // Half a unit of slack absorbs rounding: a right edge at 1280.4 passes, one at 1281 fails.
        EXPECT_GE(min.x, -0.5f) << rect->gameObject().path();
        EXPECT_GE(min.y, -0.5f) << rect->gameObject().path();
        EXPECT_LE(max.x, 1280.5f) << rect->gameObject().path();
        EXPECT_LE(max.y, 720.5f) << rect->gameObject().path();
    }
}

}  // namespace

namespace {

// The board's buttons and the tutorial panel answer through the HUD's handler on "/MainCanvas".
TEST_F(MatchSceneTest, BoardAndTutorialButtonsReachTheHudHandler) {
    makeLocalization();
    loadMatch();
    // Exit leads to the title scene, so one is registered under its index and name. An empty
    // builder will do, since only the active scene's name is read afterwards.
    vt::engine().registerScene(scenes::TITLE_SCENE_INDEX, scenes::TITLE_SCENE_NAME, [](vt::Engine&) {});
    vt::GameObject* tutorial = vt::engine().findIncludingInactive("/MainCanvas/Panel_tutorial");
    ASSERT_NE(tutorial, nullptr);
    // Shown first, so that finding it inactive afterwards proves the click closed it.
    tutorial->setActive(true);
    tutorial->getComponent<vt::Button>()->click();
    EXPECT_FALSE(tutorial->activeSelf()) << "a tap closes the tutorial";

    vt::GameObject* board = vt::engine().findIncludingInactive("/MainCanvas/Panel_gameover");
    ASSERT_NE(board, nullptr);
    board->setActive(true);
    vt::engine().findIncludingInactive("/MainCanvas/Panel_gameover/Button_exit")->getComponent<vt::Button>()->click();
    // Gives a scene change requested by the click two frames to take effect before the name is
    // read.
    vt::engine().runFrames(2);
    // Compared with a literal rather than TITLE_SCENE_NAME, so a changed constant fails here as
    // well.
    EXPECT_EQ(vt::engine().activeSceneName(), "game_title") << "exit leaves the match";
}

}  // namespace
