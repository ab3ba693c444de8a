// The daily reward, the share, the adverts, the tutorials and the small widgets of the title menu.
#include <filesystem>
#include <fstream>

#include "fakes/fake_ads.h"
#include "fakes/fake_game_services.h"
#include "menu/daily_reward.h"
#include "menu/menu_fixture.h"
#include "menu/menu_widgets.h"
#include "menu/new_ads_manager.h"
#include "menu/tutorials.h"
#include "platform/share.h"
#include "scenes/title_shop.h"

namespace {

// The public document of the test account u1; its coins field stands for the server's balance.
const std::string DOC = "users/u1/public/data";

// Adds to MenuFixture an advert fake, a calendar day the test chooses and an account whose balance
// exists both locally and in the document store. Loading the title scene again stands for another
// start of the game: the preferences stay, so the streak can be followed over several days.
class MenuExtrasTest : public MenuFixture {
protected:
    void SetUp() override {
        MenuFixture::SetUp();
        auto kit = std::make_unique<vt::FakeAdverts>();
        // Installing the fake hands over its ownership, so the plain pointer is kept first. It is
        // valid until TearDown installs nullptr.
        adverts_ = kit.get();
        vt::installAdverts(std::move(kit));
        // The menu asks this function for the date. It reads today_ at each call, so a test
        // changes the day by assigning the member before the next loadTitle.
        MainMenuButtons::today = [this] { return today_; };
        AudioFX::sButtonTap = "tap";
    }
    // The day function captures this and must not outlive the fixture. The advert fake goes last,
    // so one is still installed while the base takes the menu down.
    void TearDown() override {
        MainMenuButtons::today = nullptr;
        vt::setScreenCapturer(nullptr);
        vt::installShareSheet(nullptr);
        MenuFixture::TearDown();
        vt::installAdverts(nullptr);
    }
    // Gives the local record and the server document the same balance, so that a later difference
    // shows a payment that reached only one of them. The record's id is set by hand because no
    // sign-in flow runs here.
    void account(int coins) {
        signIn("u1");
        User::loggedIn().userid = "u1";
        User::loggedIn().setCoins(coins);
        docs_->documents[DOC] = vt::DocumentSnapshot{true, 1, {{"coins", coins}}};
    }
    static void clickAt(const std::string& path) { at(path)->getComponent<vt::Button>()->click(); }
    // Reads the stored document and not the local record. It needs account() first, which puts the
    // coins field there.
    int serverCoins() { return docs_->documents[DOC].data["coins"].get<int>(); }
    // Element 0 is day 1, element 4 is day 5.
    std::vector<bool> marks() {
        std::vector<bool> out;
        for (int d = 1; d <= 5; ++d) out.push_back(shown(std::string(scenes::DAILY_PANEL) + "/Panel/Day_" + std::to_string(d) + "/Image_checkmark"));
        return out;
    }

    vt::FakeAdverts* adverts_ = nullptr;
    std::string today_ = "2026-03-10";
};

TEST(DailyCheck, CalendarDatesDecide) {
    // Whole calendar days decide: a difference of one pays, zero or more than one does not, and a
    // negative one means the clock went back. From 2026-02-28 to 2026-03-01 is one day because
    // 2026 has no 29 February. An empty string is a first start and pays. Dates that do not exist
    // or lack their leading zeros count as unreadable.
    const struct {
        const char* last;
        const char* today;
        daily::Check expected;
    } rows[] = {
        {"", "2026-03-10", daily::Check::Reward},
        {"2026-03-09", "2026-03-10", daily::Check::Reward},
        {"2026-02-28", "2026-03-01", daily::Check::Reward},
        {"2024-02-29", "2024-03-01", daily::Check::Reward},
        {"2025-12-31", "2026-01-01", daily::Check::Reward},
        {"2026-03-10", "2026-03-10", daily::Check::Nothing},
        {"2026-03-07", "2026-03-10", daily::Check::Nothing},
        {"2026-03-11", "2026-03-10", daily::Check::ClockSetBack},
        {"03/09/2026", "2026-03-10", daily::Check::Unreadable},
        {"2026-02-30", "2026-03-01", daily::Check::Unreadable},
        {"2026-3-9", "2026-03-10", daily::Check::Unreadable},
    };
    for (const auto& row : rows) EXPECT_EQ(daily::check(row.last, row.today), row.expected) << row.last << " -> " << row.today;
    // Indexed by the last day paid: after day 4 comes the 1000 of day 5, and after day 5 the
    // streak begins again at 100.
    const int expected[] = {100, 200, 300, 400, 1000, 100};
    for (int last = 0; last <= 5; ++last) EXPECT_EQ(daily::rewardFor(last), expected[last]) << last;
    // A stored streak outside 0 to 5 pays nothing.
    EXPECT_EQ(daily::rewardFor(7), 0);
}

TEST_F(MenuExtrasTest, TheStreakPaysDayByDayAndRepeats) {
    account(0);
    // The balances add up as 100, then +200, +300, +400, +1000 and again +100. The second start on
    // the 10th pays nothing. The 14th comes two days after the 12th and pays nothing either, but
    // the streak stays at 3, so the 15th pays day 4: 600 + 400 = 1000.
    const struct {
        const char* day;
        int coins;  // the balance after the menu start
        int streak;
    } starts[] = {
        {"2026-03-10", 100, 1},  {"2026-03-10", 100, 1},  {"2026-03-11", 300, 2}, {"2026-03-12", 600, 3},
        {"2026-03-14", 600, 3},  {"2026-03-15", 1000, 4}, {"2026-03-16", 2000, 5}, {"2026-03-17", 2100, 1},
    };
    for (const auto& start : starts) {
        SCOPED_TRACE(start.day);
        today_ = start.day;
        loadTitle();
        // The server's balance is compared as well, so its write gets two frames to finish.
        vt::engine().runFrames(2);
        EXPECT_EQ(User::loggedIn().Coins(), start.coins);
        EXPECT_EQ(serverCoins(), start.coins);
        EXPECT_EQ(vt::prefs().getInt(MainMenuButtons::PREF_LAST_LOGIN_REWARD), start.streak);
        // The day is stored even when nothing was paid. That is why the 15th counts as the day
        // after the 14th.
        EXPECT_EQ(vt::prefs().getString(MainMenuButtons::PREF_LAST_LOGGED_IN), start.day);
    }
    // The day-1 panel of the last start: one mark.
    EXPECT_TRUE(shown(scenes::DAILY_PANEL));
    EXPECT_EQ(marks(), (std::vector<bool>{true, false, false, false, false}));
}

TEST_F(MenuExtrasTest, AClockSetBackEndsTheRewardsForGood) {
    account(0);
    vt::prefs().setString(MainMenuButtons::PREF_LAST_LOGGED_IN, "2026-03-12");
    // The stored 12th lies after today's 10th, which sets the lasting mark.
    loadTitle();
    EXPECT_EQ(vt::prefs().getInt(MainMenuButtons::PREF_TIME_CHEAT), 1);
    today_ = "2026-03-11";
    loadTitle();
    today_ = "2026-03-12";
    loadTitle();
    // Without the mark, the start on the 11th would have paid, being one day after the stored
    // 10th.
    EXPECT_EQ(User::loggedIn().Coins(), 0);
    // The first start stored the 10th; with the mark set, the later ones leave the stored day
    // alone.
    EXPECT_EQ(vt::prefs().getString(MainMenuButtons::PREF_LAST_LOGGED_IN), "2026-03-10");
}

TEST_F(MenuExtrasTest, AnUnreadableStoredDayPaysNothingAndTheMenuStartGoesOn) {
    account(0);
    auto services = std::make_unique<vt::FakeGameServices>();
    vt::FakeGameServices* games = services.get();
    vt::installGameServices(std::move(services));
    vt::prefs().setString(MainMenuButtons::PREF_LAST_LOGGED_IN, "10.03.2026");
    loadTitle();
    EXPECT_EQ(User::loggedIn().Coins(), 0);
    // The rest of the start-up ran: the silent sign-in to the game services was asked for.
    EXPECT_EQ(games->script.calls, std::vector<std::string>{"authenticate"});
    // The unreadable text is replaced by today's date, so the player loses one day only: the next
    // start finds a difference of one and pays the 100 of day 1.
    EXPECT_EQ(vt::prefs().getString(MainMenuButtons::PREF_LAST_LOGGED_IN), "2026-03-10");
    today_ = "2026-03-11";
    loadTitle();
    EXPECT_EQ(User::loggedIn().Coins(), 100);
    // Taken out here because this fixture's TearDown does not do it. The games pointer is invalid
    // from this line on.
    vt::installGameServices(nullptr);
}

TEST_F(MenuExtrasTest, NoRewardReachesTheServerWithoutASignedInPlayer) {
    // The guest's document exists, so the absence of writes below cannot be put down to a missing
    // document.
    docs_->documents["users/guest/public/data"] = vt::DocumentSnapshot{true, 1, {{"coins", 0}}};
    MainMenuButtons& menu = loadTitle();
    menu.DailyLoginRewardEarned();
    adverts_->complete();
    vt::engine().runFrames(2);
    // The starting 50, the 100 of day 1 and the 100 for the advert. All of it stays in the local
    // record.
    EXPECT_EQ(User::loggedIn().Coins(), 50 + 100 + 100);
    EXPECT_TRUE(docs_->writes.empty());
}

TEST_F(MenuExtrasTest, CompletedAdvertsPayEachTimeAndTheButtonGivesOnePress) {
    account(0);
    // Today already counts as paid, so the balances below come from adverts alone.
    vt::prefs().setString(MainMenuButtons::PREF_LAST_LOGGED_IN, today_);
    loadTitle();
    ASSERT_NE(NewAdsManager::Instance(), nullptr);
    EXPECT_EQ(adverts_->calls.front(), "initialize LDU");
    clickAt(scenes::ADVERT_BUTTON);
    EXPECT_EQ(std::count(adverts_->calls.begin(), adverts_->calls.end(), "rewarded"), 1);
    EXPECT_FALSE(at(scenes::ADVERT_BUTTON)->getComponent<vt::Button>()->interactable);
    EXPECT_TRUE(shown(std::string(scenes::RIGHT_BUTTONS) + "/Text_granted"));
    // The first press made the button non-interactable, so this click must not ask for a second
    // advert.
    clickAt(scenes::ADVERT_BUTTON);
    EXPECT_EQ(std::count(adverts_->calls.begin(), adverts_->calls.end(), "rewarded"), 1);
    // Payment hangs on the completion and not on the press: two completions after a single press
    // pay 100 each.
    adverts_->complete();
    adverts_->complete();
    EXPECT_EQ(User::loggedIn().Coins(), 200);
    EXPECT_EQ(serverCoins(), 200);
    // A closed advert pays nothing; a later title scene's manager removes itself and the first one pays on.
    adverts_->rewardedClosed.invoke();
    NewAdsManager* first = NewAdsManager::Instance();
    loadTitle();
    EXPECT_EQ(NewAdsManager::Instance(), first);
    // A second manager listening to the same adverts would pay twice, and the balance below would
    // be 400 instead of 200 + 100 = 300.
    EXPECT_EQ(vt::engine().findObjectsOfType<NewAdsManager>().size(), 1u);
    adverts_->complete();
    EXPECT_EQ(User::loggedIn().Coins(), 300);
}

TEST_F(MenuExtrasTest, TheShareHandsOverAWholePictureAndFreesItsButtonOnEveryRoad) {
    // The installed sheet is owned elsewhere, so it copies each request into a vector that belongs
    // to the test.
    struct Recorder : vt::ShareSheet {
        std::vector<vt::ShareRequest>* out;
        void share(const vt::ShareRequest& r) override { out->push_back(r); }
    };
    std::vector<vt::ShareRequest> shared;
    auto sheet = std::make_unique<Recorder>();
    sheet->out = &shared;
    vt::installShareSheet(std::move(sheet));
    MainMenuButtons& menu = loadTitle();
    // Steps of 0.05 s instead of the 60 frames a second of runFrames; two seconds take about 40
    // frames.
    const auto realFrames = [](float seconds) {
        for (float t = 0.0f; t < seconds; t += 0.05f) vt::engine().runFrame(0.05f);
    };

    // No screen: ten checks and the button is free, nothing shared.
    menu.ShareButtonClick();
    EXPECT_TRUE(menu.shareButtonRuning);
    // Long enough for all ten checks to fail. The button must come free even though no picture was
    // made.
    realFrames(3.5f);
    EXPECT_FALSE(menu.shareButtonRuning);
    EXPECT_TRUE(shared.empty());

    // A capture: shared once with the game's message; a second press while it runs changes nothing.
    int captures = 0;
    vt::setScreenCapturer([&](const std::filesystem::path& file) {
        ++captures;
        // The stream is a temporary and closes at the end of this statement, so the file is
        // complete before the capturer reports success.
        std::ofstream(file) << "png";
        return true;
    });
    // Drops the taps of the press without a screen, so that the count below starts at zero.
    audio_->calls.clear();
    menu.ShareButtonClick();
    menu.ShareButtonClick();
    EXPECT_EQ(audio_->oneShots().size(), 3u);  // two taps for the accepted press, one for the second
    realFrames(2.0f);
    EXPECT_FALSE(menu.shareButtonRuning);
    // Stops the test if nothing was shared, since the lines below read the first element.
    ASSERT_EQ(shared.size(), 1u);
    EXPECT_EQ(captures, 1);
    EXPECT_EQ(shared[0].subject, "Vortane.io");
    EXPECT_EQ(shared[0].authority, "Vortane.io.share");
    // Only the name is compared, as the folder is not part of what this test fixes.
    EXPECT_EQ(shared[0].file.filename(), "Screenshot.png");
    EXPECT_NE(shared[0].text.find("Grow into a monster storm!"), std::string::npos);
}

// Every hint of the title tutorial lies clear of Play, the account panel and the right-hand buttons.
TEST_F(MenuExtrasTest, TheTitleTutorialsHintsCoverNoMenuWidget) {
    loadTitle();
    const auto box = [](const std::string& path, vt::Vector2& lo, vt::Vector2& hi) {
        at(path)->getComponent<vt::RectTransform>()->worldRect(lo, hi);
    };
    const std::string t = scenes::TITLE_TUTORIAL;
    for (const std::string& hint : {t + "/Step_0", t + "/Step_1", t + "/Image_symbolTutorial", t + "/Image_finalTutorial"})
        for (const std::string& widget : {std::string("/menu_canvas/Middle Buttons/Button_play"), std::string("/menu_canvas/Panel_account"),
                                         std::string(scenes::RIGHT_BUTTONS)}) {
            vt::Vector2 lo, hi, wLo, wHi;
            box(hint, lo, hi);
            box(widget, wLo, wHi);
            // Two rectangles are apart if one ends before the other begins on at least one axis.
            // Shared edges count as clear: a hint that ends at x = 100 does not cover a widget
            // that starts there.
            EXPECT_TRUE(hi.x <= wLo.x || wHi.x <= lo.x || hi.y <= wLo.y || wHi.y <= lo.y) << hint << " covers " << widget;
        }
}

TEST_F(MenuExtrasTest, TheTitleTutorialChoosesItsStateAtStart) {
    // The overlay stays away only when the solo tutorial is done and a symbol is owned. The symbol
    // hint is for players with neither. In the other cases Step_0 asks for the sign-in and Step_1
    // follows it, and the right-hand buttons are hidden only during Step_0.
    const struct {
        const char* name;
        int soloDone;  // -1: the preference is absent
        int levels;
        bool signedIn;
        bool overlay, symbolHint, step0, step1, rightButtons;
    } rows[] = {
        {"new player", -1, 0, true, true, true, false, false, true},
        {"symbol owned, signed in", -1, 1, true, true, false, false, true, true},
        {"symbol owned, nobody signed in", -1, 1, false, true, false, true, false, false},
        {"solo done and a symbol", 1, 2, true, false, false, false, false, true},
        {"solo done without symbols", 1, 0, true, true, false, false, true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Removes what the row before left behind; an absent solo preference is a case of its own
        // and differs from a stored number.
        vt::prefs().deleteAll();
        if (row.soloDone >= 0) vt::prefs().setInt(Tutorial::PREF_SOLO_TUTORIAL, row.soloDone);
        auth_->user.reset();
        if (row.signedIn) signIn("u1");
        // All ten levels are cleared first because the record is shared between rows; one slot
        // then carries the row's level.
        User::loggedIn().symbols.assign(10, 0);
        User::loggedIn().symbols[3] = row.levels;
        loadTitle();
        at(scenes::LOGIN_SCREEN)->setActive(false);
        vt::engine().runFrames(2);
        const std::string t = scenes::TITLE_TUTORIAL;
        EXPECT_EQ(at(t)->activeSelf(), row.overlay);
        EXPECT_EQ(at(t + "/Image_symbolTutorial")->activeSelf(), row.symbolHint);
        EXPECT_EQ(at(t + "/Step_0")->activeSelf(), row.step0);
        EXPECT_EQ(at(t + "/Step_1")->activeSelf(), row.step1);
        EXPECT_EQ(at(scenes::RIGHT_BUTTONS)->activeSelf(), row.rightButtons);
        // Signing in while the menu is open has to move the tutorial from Step_0 to Step_1 and
        // bring the buttons back without loading the scene again.
        if (!row.signedIn) {
            signIn("u1");
            vt::engine().runFrames(2);
            EXPECT_FALSE(at(t + "/Step_0")->activeSelf());
            EXPECT_TRUE(at(t + "/Step_1")->activeSelf());
            EXPECT_TRUE(at(scenes::RIGHT_BUTTONS)->activeSelf());
        }
    }
}

TEST_F(MenuExtrasTest, WidgetsDoTheirOneJob) {
    loadTitle();
    // The coin label follows the balance.
    User::loggedIn().setCoins(1234);
    // No frame runs in between, so the label has to change with the balance itself and not at the
    // next update.
    EXPECT_EQ(at("/menu_canvas/Text_coin")->getComponent<vt::Text>()->text, "1234");
    // The version label keeps the backend's version equal to the application's.
    Fire::versionNumber = "0.0.1";
    vt::engine().runFrames(1);
    EXPECT_EQ(Fire::versionNumber, vt::app().version());
    EXPECT_EQ(at(scenes::VERSION_LABEL)->getComponent<vt::Text>()->text, "Version " + vt::app().version());
    // A panel toggles; nothing without a panel.
    vt::GameObject& holder = vt::engine().createObject("Toggle");
    auto& toggle = holder.addComponent<PanelToggle>();
    vt::GameObject& panel = vt::engine().createObject("Panel");
    panel.setActive(false);
    toggle.TogglePanel(&panel);
    EXPECT_TRUE(panel.activeSelf());
    toggle.TogglePanel(&panel);
    EXPECT_FALSE(panel.activeSelf());
    // Nothing is expected afterwards; the call only has to return without using the null pointer.
    toggle.TogglePanel(nullptr);
    // Hidden at once with 0 seconds, and the count starts again each time it is enabled.
    vt::GameObject& flash = vt::engine().createObject("Flash");
    // Inactive while the component is added, so that its seconds are set before it is enabled for
    // the first time.
    flash.setActive(false);
    flash.addComponent<DisableAfterSeconds>().seconds = 0.0f;
    flash.setActive(true);
    vt::engine().runFrames(1);
    EXPECT_FALSE(flash.activeSelf());
    flash.getComponent<DisableAfterSeconds>()->seconds = 0.5f;
    flash.setActive(true);
    // 20 frames are 0.33 s, short of the 0.5 s; the next 20 bring it to 0.67 s. A count that went
    // on from the first use would hide the object too early.
    vt::engine().runFrames(20);
    EXPECT_TRUE(flash.activeSelf());
    vt::engine().runFrames(20);
    EXPECT_FALSE(flash.activeSelf());
    // The multiplier badge: hidden at 1, its text at 3.
    for (const int multiplier : {1, 3}) {
        // Set before the badge is made, so that the component finds the value from its first frame
        // on.
        MainManager::coinMultiplier = multiplier;
        vt::GameObject& badge = vt::engine().createObject("Badge");
        vt::engine().createObject("Text", &badge).addComponent<vt::Text>();
        badge.addComponent<CoinMultiplier>();
        vt::engine().runFrames(1);
        EXPECT_EQ(badge.activeSelf(), multiplier > 1);
        if (multiplier > 1) {
            EXPECT_EQ(badge.getComponentInChildren<vt::Text>()->text, "3x Coins Right Now!!");
        }
    }
    // The multiplier is static and would carry the 3 over into later tests.
    MainManager::coinMultiplier = 1;
}

}  // namespace
