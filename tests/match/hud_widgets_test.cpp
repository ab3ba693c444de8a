// The tips banner, the rank board, the floating labels and the mark icon.
#include "match/world_fixture.h"

namespace {

using vt::Vector3;

// Loads a real match scene and reads the widgets back by their paths and components, so a renamed
// scene object shows up here as a failure.
class HudWidgetsTest : public WorldFixture {
protected:
    // The runner is marked connected before the match loads, and its defaults make this peer
    // player 1 and the master. The test keeps a shared reference to it in runner_.
    MainManager& onlineMatch() {
        auto fake = std::make_shared<vt::FakeNetworkRunner>();
        fake->connected = true;
        runner_ = fake;
        return loadIn(VorlMode::Party, fake);
    }

    vt::Transform& board() { return vt::engine().findIncludingInactive("/MainCanvas/Button_rank")->transform(); }
    std::string rowText(const std::string& row, const char* child) {
        vt::Transform* t = board().find("rank_detail/" + row + "/" + child);
        return t ? t->gameObject().getComponent<vt::Text>()->text : "<none>";
    }
    // The row must exist in the scene, as the result of find is used unchecked.
    bool rowShown(const std::string& row) { return board().find("rank_detail/" + row)->gameObject().activeSelf(); }

    // Opens the board and waits for the open view and its next refresh.
    void openBoard() {
        vt::engine().runFrames(1);
        board().gameObject().getComponent<RankUpdate>()->switchRank();
        vt::engine().runFrames(150);
        // A failed ASSERT in a helper leaves only the helper; the calling test carries on with its
        // own checks.
        ASSERT_TRUE(board().find("rank_detail")->gameObject().activeSelf());
    }

    std::shared_ptr<vt::FakeNetworkRunner> runner_;
};

TEST_F(HudWidgetsTest, SecondTipReplacesTheFirstAndOpensFromAClosedBar) {
    MainManager& m = onlineMatch();
    vt::engine().runFrames(1);
    m.showTips("first", 5.0f);
    vt::engine().runFrames(40);
    EXPECT_GT(m.leftTips->transform().localScale().y, 0.9f);
    // Copied as a number, because the second tip resizes the same rectangle.
    const float firstWidth = m.imageTips->getComponent<vt::RectTransform>()->sizeDelta.x;
    m.showTips("a much longer second message", 5.0f, "date");
    auto* text = m.imageTips->getComponentInChildren<vt::Text>(true);
    EXPECT_EQ(text->text, "  a much longer second message  ");
    EXPECT_EQ(m.timeTips->getComponentInChildren<vt::Text>(true)->text, "  date  ");
    // Checked without running a frame: showTips itself must reset the scale that the first tip had
    // opened to more than 0.9.
    EXPECT_EQ(m.leftTips->transform().localScale().y, 0.0f);
    const auto* rect = m.imageTips->getComponent<vt::RectTransform>();
    EXPECT_GT(rect->sizeDelta.x, firstWidth);
    EXPECT_EQ(rect->sizeDelta.y, 34.0f);
    // The bar starts half its width to the left, for example at -100 for a width of 200.
    EXPECT_FLOAT_EQ(rect->anchoredPosition.x, -0.5f * rect->sizeDelta.x);
}

TEST_F(HudWidgetsTest, ShortTipStaysAboutItsTimeAndTheBannerCloses) {
    MainManager& m = onlineMatch();
    vt::engine().runFrames(1);
    m.showTips("tips_nocoins", 0.2f);
    EXPECT_TRUE(m.panelTips->activeSelf());
    // 110 steps of the slide-in (one a frame), 0.2 s, then 110 steps out.
    vt::engine().runFrames(112);
    // At frame 112 the slide-in is over and the 0.2 s pause, 12 frames, has begun. The bar rests
    // at half its width plus 6, so a width of 200 gives 106.
    const auto* rect = m.imageTips->getComponent<vt::RectTransform>();
    EXPECT_NEAR(rect->anchoredPosition.x, 0.5f * rect->sizeDelta.x + 6.0f, 1.0f);
    // Frame 120 still lies within the pause, which ends near 122. The slide out takes 110 more, to
    // about 232, so the banner is closed by frame 240.
    vt::engine().runFrames(8);
    EXPECT_TRUE(m.panelTips->activeSelf());
    vt::engine().runFrames(120);
    EXPECT_FALSE(m.panelTips->activeSelf());
    // The current UTC time line when no date is given.
    const std::string time = m.timeTips->getComponentInChildren<vt::Text>(true)->text;
    // The two spaces after UTC are the padding that showTips puts around its texts.
    EXPECT_NE(time.find(" UTC  "), std::string::npos);
    EXPECT_TRUE(time.find("AM") != std::string::npos || time.find("PM") != std::string::npos);
}

TEST_F(HudWidgetsTest, RankBoardFillsTheStrongestRowsAndHidesTheRest) {
    MainManager& m = onlineMatch();
    VorlUpdate& mine = makeStorm("mine", Vector3{0.0f, 0.3f, 0.0f}, 123.9f);
    makeLocal(m, mine);
    m.vorlList.emplace_back(&makeStorm("fast", Vector3{9.0f, 0.3f, 0.0f}, 400.0f).gameObject());
    m.vorlList.emplace_back(&makeStorm("slow", Vector3{-9.0f, 0.3f, 0.0f}, 40.0f).gameObject());
    openBoard();
    // Rows are ordered by speed and not by the order in which the storms were added. Speeds lose
    // their fraction without rounding: 123.9 shows as 123.
    EXPECT_EQ(rowText("rank_1", "Text_rspeed"), "400 mph");
    EXPECT_EQ(rowText("rank_2", "Text_rspeed"), "123 mph");
    EXPECT_EQ(rowText("rank_3", "Text_rspeed"), "40 mph");
    EXPECT_EQ(rowText("rank_3", "Text_rno"), "3");
    for (int r = 1; r <= 3; ++r) EXPECT_TRUE(rowShown("rank_" + std::to_string(r)));
    for (int r = 4; r <= 6; ++r) EXPECT_FALSE(rowShown("rank_" + std::to_string(r)));
    // The separate own row repeats the local storm's place in the full ranking, here second behind
    // 400.
    EXPECT_EQ(rowText("rank_me", "Text_rno"), "2");
    EXPECT_EQ(rowText("rank_me", "Text_rspeed"), "123 mph");
    // Every part of a row that the board fills is in the scene (a misspelt child would stay empty).
    for (const auto& [miss, count] : vt::Lookups::misses())
        EXPECT_NE(miss.name.rfind("/MainCanvas/Button_rank", 0), 0u) << miss.kind << " " << miss.name;
}

TEST_F(HudWidgetsTest, OwnRowIsLeftUnchangedWithoutALocalStorm) {
    MainManager& m = onlineMatch();
    VorlUpdate& mine = makeStorm("mine", Vector3{0.0f, 0.3f, 0.0f}, 80.0f);
    makeLocal(m, mine);
    m.vorlList.emplace_back(&makeStorm("other", Vector3{9.0f, 0.3f, 0.0f}, 200.0f).gameObject());
    openBoard();
    ASSERT_EQ(rowText("rank_me", "Text_rno"), "2");
    // The local storm is gone (dead and removed); the board keeps refreshing the others.
    vt::engine().destroy(&mine.gameObject());
    // The destroyed storm's entry is taken out as well, leaving only the other storm to rank.
    m.vorlList.erase(m.vorlList.begin());
    vt::engine().runFrames(70);
    EXPECT_EQ(rowText("rank_me", "Text_rno"), "2");
    EXPECT_EQ(rowText("rank_me", "Text_rspeed"), "80 mph");
    EXPECT_EQ(rowText("rank_1", "Text_rspeed"), "200 mph");
    // Row 2 was filled while two storms existed, so its hiding proves that the board refreshed
    // after the removal. The unchanged own row is therefore not just a board that stopped
    // updating.
    EXPECT_FALSE(rowShown("rank_2"));
}

TEST_F(HudWidgetsTest, ClosedBoardShowsOfflineTextOrPlaceOfCount) {
    struct Case {
        bool singlePlayer;
        const char* expected;
    };
    for (const Case c : {Case{true, "rank_offline"}, Case{false, "1 / 2"}}) {
        SCOPED_TRACE(c.singlePlayer);
        // Each case loads its own match, so the loop calls SetUp and TearDown itself, on top of
        // the pair the framework runs around the test. Both must stand being repeated.
        SetUp();
        MainManager& m = c.singlePlayer ? loadIn(VorlMode::Solo) : onlineMatch();
        VorlUpdate& mine = makeStorm("mine", Vector3{0.0f, 0.3f, 0.0f}, 80.0f);
        makeLocal(m, mine);
        m.vorlList.emplace_back(&makeStorm("other", Vector3{9.0f, 0.3f, 0.0f}, 20.0f).gameObject());
        // The board stays closed here; these frames give its summary line time to refresh. At 80
        // against 20 the local storm is first of two.
        vt::engine().runFrames(70);
        const std::string shown = board().find("rank_info/Text_info")->gameObject().getComponent<vt::Text>()->text;
        // The offline text is looked up through its key, so the check does not depend on the
        // wording.
        const std::string expected = c.singlePlayer ? LocalizationManager::instance()->GetLocalizedValue("rank_offline") : c.expected;
        EXPECT_EQ(shown, expected);
        TearDown();
    }
}

TEST_F(HudWidgetsTest, LabelRisesFadesAndGoesOnlyOnceColoured) {
    MainManager& m = onlineMatch();
    vt::engine().runFrames(1);
    vt::GameObject* label = vt::engine().instantiate(m.preLabelScore, Vector3{0.0f, 0.0f, 0.0f}, vt::math::IDENTITY);
    ASSERT_NE(label, nullptr);
    vt::engine().runFrames(120);
    ASSERT_TRUE(vt::Ref<vt::GameObject>(label));  // no colour yet: it waits
    auto* update = label->getComponent<LabelScoreUpdate>();
    // Taken after the wait, as the rise is measured from where the coloured label sets off.
    const float startY = label->getComponent<vt::RectTransform>()->anchoredPosition.y;
    update->setTextColor(vt::Color{0.2f, 0.4f, 0.6f, 1.0f});
    // The fade ends in the same colour with alpha 0, so only the transparency changes.
    EXPECT_EQ(update->textColorEnd, vt::Color(0.2f, 0.4f, 0.6f, 0.0f));
    vt::engine().runFrames(30);
    EXPECT_GT(label->getComponent<vt::RectTransform>()->anchoredPosition.y, startY);
    EXPECT_LT(label->getComponent<vt::RectTransform>()->anchoredPosition.y, startY + 50.0f);
    // The frames below destroy the label, after which the raw pointers to it and its component
    // must not be used.
    const vt::Ref<vt::GameObject> ref(label);
    vt::engine().runFrames(200);
    EXPECT_FALSE(ref);  // alpha fell below 0.1
}

TEST_F(HudWidgetsTest, MarkOfSizePointOneLivesSixteenPointEightSeconds) {
    onlineMatch();
    vt::GameObject* mark = nullptr;
    vt::engine().build([&] {
        mark = &vt::engine().createObject("mark");
        mark->addComponent<MarkUpdate>();
    });
    mark->getComponent<MarkUpdate>()->setMarkSize(0.1f, nullptr);
    const vt::Ref<vt::GameObject> ref(mark);
    // At 60 frames a second, 16.8 s are 1008 frames: the mark is still there after 1000 and gone
    // after 1015, which pins its life to a window of 0.25 s.
    vt::engine().runFrames(1000);  // 16.67 s
    EXPECT_TRUE(ref);
    vt::engine().runFrames(15);
    EXPECT_FALSE(ref);
}

}  // namespace
