// The coin shop against the in-memory document store: sale outcomes, conflicts, the balance floor, skin
// widening, the reward skin, tiles and the tooltips.
#include <algorithm>

#include "menu/daily_reward.h"
#include "menu/menu_fixture.h"
#include "menu/shop.h"
#include "menu/tutorials.h"
#include "scenes/title_shop.h"

namespace {

// Runs the shop through the menu's own calls, with the document at this path as the server's side
// and User::loggedIn() as the local one. open() seeds both, loads the scene and then clears the
// recorded writes and sounds, so a test counts just what its own clicks cause. A sale spans
// several frames: it reads the document, decides on what it read and writes against that revision.
// settle() gives it the frames to finish, and holdAll keeps replies back so a test can act in the
// middle. The path contains u1, so it must match the user that open() signs in.
const std::string DOC = "users/u1/public/data";

class ShopTest : public MenuFixture {
protected:
    void SetUp() override {
        MenuFixture::SetUp();
        // Three different names, so sounds() can tell by the clip which outcome was played.
        AudioFX::sActionFail = "fail";
        AudioFX::sGotCoinB = "coinB";
        AudioFX::sButtonTap = "tap";
    }

    // A signed-in player with `localCoins` here and `server` as the public profile.
    MainMenuButtons& open(int localCoins, vt::Json server, std::vector<int> symbols = std::vector<int>(10, 0)) {
        // The account, the local profile and the document are all in place before loadTitle(), so
        // the scene starts with them. Tests call open() again for each row; preferences set by an
        // earlier row are not reset here.
        signIn("u1");
        User::loggedIn().userid = "u1";
        User::loggedIn().setCoins(localCoins);
        User::loggedIn().symbols = symbols;
        // Revision 7 is what a sale reads first; a test raises it to make that read stale.
        docs_->documents[DOC] = vt::DocumentSnapshot{true, 7, std::move(server)};
        vt::prefs().setString(MainMenuButtons::PREF_LAST_LOGGED_IN, daily::localToday());  // today's reward is paid
        MainMenuButtons& menu = loadTitle();
        docs_->writes.clear();
        audio_->calls.clear();
        return menu;
    }
    // The stored document, not the local copy, so a test can tell a landed write from a change in
    // memory.
    const vt::Json& server() { return docs_->documents[DOC].data; }
    int sounds(const std::string& clip) const {
        const auto all = audio_->oneShots();
        return static_cast<int>(std::count(all.begin(), all.end(), clip));
    }
    void settle() { vt::engine().runFrames(6); }
};

TEST_F(ShopTest, SymbolSalesFollowTheServersBalanceAndLevels) {
    const vt::Json none = vt::Json::array({0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    const vt::Json earthOwned = vt::Json::array({0, 1, 0, 0, 0, 0, 0, 0, 0, 0});
    // The first level costs 300 and the second 800. With 400 here and 250 on the server, the local
    // check passes, the server's refuses, and the local balance drops to 250. With 400 here and
    // 500 there, the sale charges the server's figure: 500 - 300 = 200. When the levels differ,
    // nothing is charged and the local level becomes the server's.
    const struct {
        const char* name;
        int local;
        int serverCoins;
        vt::Json serverSymbols;
        int localEarth;  // the local level of symbol 1 before the click
        bool upgrade;
        int coinsAfter;   // local, and the server's when a write landed
        int earthAfter;   // the level of symbol 1 after, here and on the server
        int writes;
        // coinB plays once the local balance is enough, even if the server then refuses; fail
        // plays for a refusal on either side. A sale refused by the server therefore plays both.
        int fail, coinB;
    } rows[] = {
        {"exactly 300 buys", 300, 300, none, 0, false, 0, 1, 1, 0, 1},
        {"299 is refused before the server", 299, 299, none, 0, false, 299, 0, 0, 1, 0},
        {"server balance lower than the price", 400, 250, none, 0, false, 250, 0, 0, 1, 1},
        {"the server's higher balance wins", 400, 500, none, 0, false, 200, 1, 1, 0, 1},
        {"levels out of sync refuse and take the server's", 400, 400, earthOwned, 0, false, 400, 1, 0, 1, 1},
        {"upgrade to level 2 costs 800", 1000, 1000, earthOwned, 1, true, 200, 2, 1, 0, 1},
        {"upgrade short of coins", 799, 799, earthOwned, 1, true, 799, 1, 0, 1, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<int> local(10, 0);
        local[1] = row.localEarth;
        MainMenuButtons& menu = open(row.local, {{"coins", row.serverCoins}, {"symbols", row.serverSymbols}}, local);
        // Marks this symbol's tooltip as already seen, so the click is not also a first visit.
        vt::prefs().setInt("vorl_tooltip_1", 1);
        if (row.upgrade)
            menu.UpgradeSymbol(1);
        else
            menu.BtnSelectSign(1);
        settle();
        EXPECT_EQ(User::loggedIn().Coins(), row.coinsAfter);
        EXPECT_EQ(server()["symbols"][1], row.earthAfter);
        EXPECT_EQ(User::loggedIn().symbols[1], row.earthAfter);
        if (row.writes) {
            EXPECT_EQ(server()["coins"], row.coinsAfter);
        }
        EXPECT_EQ(static_cast<int>(docs_->writes.size()), row.writes);
        EXPECT_EQ(sounds("fail"), row.fail);
        EXPECT_EQ(sounds("coinB"), row.coinB);
        // Holds for refusals as well as purchases: a loading cover or a running flag left behind
        // would block the next sale.
        EXPECT_FALSE(shown(scenes::MENU_LOADING));
        EXPECT_FALSE(menu.saleRunning());
    }
}

TEST_F(ShopTest, AFirstPurchaseSelectsInMemoryOnlyAndALaterClickStoresTheSelection) {
    MainMenuButtons& menu = open(300, {{"coins", 300}, {"symbols", vt::Json::array({0, 0, 0, 0, 0, 0, 0, 0, 0, 0})}});
    menu.BtnSelectSign(3);
    settle();
    EXPECT_EQ(User::loggedIn().curSymbol, 3);
    EXPECT_FALSE(vt::prefs().hasKey(User::PREF_SYMBOL_SELECTION));
    // activeSelf() reads the object's own flag, so the result does not depend on whether the panel
    // around it is open.
    EXPECT_TRUE(at("/menu_canvas/Panel_tutorial/Image_finalTutorial")->activeSelf());
    EXPECT_FALSE(at("/menu_canvas/Panel_tutorial/Image_symbolTutorial")->activeSelf());
    // The symbol is owned by now, so this click only selects. The preference is there at once,
    // with no frames run.
    menu.BtnSelectSign(3);
    EXPECT_EQ(vt::prefs().getInt(User::PREF_SYMBOL_SELECTION), 3);
}

// Another device's sale lands between this sale's read and its write: the write is refused as stale, the
// sale reads again and both purchases stand.
TEST_F(ShopTest, AConflictReadsAgainAndLosesNeitherPurchase) {
    MainMenuButtons& menu = open(1000, {{"coins", 1000}, {"symbols", vt::Json::array({0, 0, 0, 0, 0, 0, 0, 0, 0, 0})}});
    vt::prefs().setInt("vorl_tooltip_2", 1);
    docs_->holdAll = true;
    menu.BtnSelectSign(2);
    vt::engine().runFrames(2);  // the read has taken revision 7 and waits
    auto& doc = docs_->documents[DOC];
    // What the other device leaves after paying 300 of the 1000 for symbol 4.
    doc.data["coins"] = 700;
    doc.data["symbols"][4] = 1;
    // Without this the revision would still match the 7 already read, and the write would go
    // through over the other purchase.
    ++doc.revision;
    // Lifted before the release, so the second read and its write are not held in their turn.
    docs_->holdAll = false;
    docs_->release();
    settle();
    // 1000 - 300 on the other device, then 700 - 300 here.
    EXPECT_EQ(server()["coins"], 400);
    EXPECT_EQ(server()["symbols"][2], 1);
    EXPECT_EQ(server()["symbols"][4], 1);
    EXPECT_EQ(User::loggedIn().Coins(), 400);
    EXPECT_EQ(User::loggedIn().symbols[4], 1);
    EXPECT_TRUE(logged("reading it again"));
}

TEST_F(ShopTest, ASecondSaleCannotStartWhileOneRuns) {
    MainMenuButtons& menu = open(5000, {{"coins", 5000}, {"skins", vt::Json::array()}});
    // The first sale cannot finish while its replies are held, so the second click is sure to find
    // it running.
    docs_->holdAll = true;
    menu.BtnSelectSkin(3, 1000);
    menu.BtnSelectSkin(4, 1000);
    EXPECT_TRUE(menu.saleRunning());
    docs_->holdAll = false;
    for (int i = 0; i < 4; ++i) {
        docs_->release();
        vt::engine().runFrames(2);
    }
    settle();
    // One price was taken, not two. The stored skins began as an empty list, so entry 4 exists as
    // 0 because the first sale widened it.
    EXPECT_EQ(server()["coins"], 4000);
    EXPECT_EQ(server()["skins"][3], 1);
    EXPECT_EQ(server()["skins"][4], 0);
}

// Coins spent on another device between the read and the write: the write is refused, the sale reads
// again and ends with the not-enough-coins outcome.
TEST_F(ShopTest, CoinsSpentElsewhereDuringTheSaleEndWithTheFailSound) {
    MainMenuButtons& menu = open(1000, {{"coins", 1000}, {"skins", vt::Json::array()}});
    docs_->holdAll = true;
    menu.BtnSelectSkin(5, 1000);
    vt::engine().runFrames(2);
    // The first read saw 1000, just enough; the second sees 100 and has to refuse.
    docs_->documents[DOC].data["coins"] = 100;
    ++docs_->documents[DOC].revision;
    docs_->holdAll = false;
    docs_->release();
    settle();
    EXPECT_EQ(server()["coins"], 100);
    // A refused sale writes nothing at all, not even the widened list.
    EXPECT_EQ(server()["skins"].size(), 0u);
    EXPECT_EQ(User::loggedIn().Coins(), 100);
    EXPECT_EQ(sounds("fail"), 1);
    EXPECT_FALSE(shown(scenes::MENU_LOADING));
}

TEST_F(ShopTest, SkinPurchaseWidensShortArraysAndNeverLowersAnEntry) {
    const struct {
        const char* name;
        vt::Json skins;  // null: no such field
        int buy;
    } rows[] = {
        {"eight entries", vt::Json::array({1, 0, 1, 0, 0, 0, 0, 0}), 12},
        {"nine entries", vt::Json::array({1, 0, 0, 0, 0, 0, 0, 0, 1}), 19},
        {"no field", nullptr, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        vt::Json profile{{"coins", 5000}};
        // Leaves the field out altogether instead of storing a null in it.
        if (!row.skins.is_null()) profile["skins"] = row.skins;
        MainMenuButtons& menu = open(5000, profile);
        User::loggedIn().skins.assign(8, 0);  // loaded from an older profile
        docs_->holdAll = true;  // the shop's own check waits; the sale widens
        at(scenes::SHOP_PANEL)->setActive(true);
        docs_->holdAll = false;
        menu.BtnSelectSkin(row.buy, 1000);
        settle();
        const vt::Json& skins = server()["skins"];
        ASSERT_EQ(skins.size(), 20u);
        // Entries the player already had must survive the widening, such as the 1 at index 8 in
        // the nine-entry row.
        for (size_t i = 0; i < row.skins.size(); ++i) EXPECT_GE(skins[i], row.skins[i]) << i;
        EXPECT_EQ(skins[static_cast<size_t>(row.buy)], 1);
        EXPECT_EQ(server()["coins"], 4000);
        EXPECT_TRUE(User::loggedIn().CheckSkinPurchased(row.buy));
        EXPECT_EQ(vt::prefs().getInt(MainMenuButtons::PREF_SKIN_SELECTION), row.buy);
        EXPECT_EQ(server()["curSkin"], row.buy);
    }
    // Twenty skins are numbered 0 to 19, so 20 is the first number outside. The balance easily
    // covers the price of 10, which leaves the number as the reason nothing is written.
    MainMenuButtons& menu = open(5000, {{"coins", 5000}});
    menu.BtnSelectSkin(20, 10);
    settle();
    EXPECT_TRUE(docs_->writes.empty());
}

TEST_F(ShopTest, OpeningTheShopWidensOnceAndUnlocksTheOwnedTiles) {
    open(0, {{"coins", 0}, {"skins", vt::Json::array({1, 0, 1, 0, 0, 0, 0, 0})}});
    at(scenes::SHOP_PANEL)->setActive(true);
    settle();
    ASSERT_EQ(docs_->writes.size(), 1u);
    EXPECT_EQ(server()["skins"].size(), 20u);
    const auto tile = [](int k) { return at(scenes::skinTilePath(k))->getComponent<SkinButton>(); };
    EXPECT_TRUE(tile(2)->unlocked);
    EXPECT_FALSE(tile(1)->unlocked);
    // The owned mark and the price take each other's place, following the entries 1 and 0 in the
    // stored list.
    EXPECT_TRUE(shown(scenes::skinTilePath(2) + "/Text_owned"));
    EXPECT_TRUE(shown(scenes::skinTilePath(1) + "/Text_price"));
    // Opening it again reads once more; the array is wide already, so nothing is written.
    at(scenes::SHOP_PANEL)->setActive(false);
    at(scenes::SHOP_PANEL)->setActive(true);
    settle();
    EXPECT_EQ(docs_->writes.size(), 1u);
}

TEST_F(ShopTest, TheRewardSkinNeedsTwentyFiveSymbolLevels) {
    // The order matters: the selection preference outlives a pass, so 25 first would leave 8 where
    // the pass with 24 expects 0.
    for (const int levels : {24, 25}) {
        SCOPED_TRACE(levels);
        // Four symbols at level 5 make 20, and the fifth supplies the rest: 24 gives it level 4,
        // and 25 gives it level 5.
        std::vector<int> symbols{0, 5, 5, 5, 5, levels - 20, 0, 0, 0, 0};
        open(0, {{"coins", 0}, {"symbols", symbols}, {"skins", std::vector<int>(20, 0)}}, symbols);
        at(scenes::SHOP_PANEL)->setActive(true);
        settle();
        // Drops what opening the shop played, so the silence checked below is about the click
        // alone.
        audio_->calls.clear();
        SkinButton* reward = at(scenes::skinTilePath(8))->getComponent<SkinButton>();
        reward->SkinClick();
        settle();
        EXPECT_EQ(reward->unlocked, levels >= 25);
        EXPECT_EQ(vt::prefs().getInt(MainMenuButtons::PREF_SKIN_SELECTION), levels >= 25 ? 8 : 0);
        if (levels < 25) {
            // Too few levels is not treated as a failed sale: the click does nothing, without even
            // the fail sound.
            EXPECT_TRUE(audio_->oneShots().empty());
            EXPECT_TRUE(docs_->writes.empty());
        } else {
            EXPECT_EQ(server()["skins"][8], 1);  // a purchase for nothing
            EXPECT_EQ(server()["curSkin"], 8);
        }
    }
}

TEST_F(ShopTest, SymbolTilesShowThePriceTheNextUpgradeOrNothing) {
    // Level 0 shows the buying price alone, levels 1 and 4 the cost of the next level, and level 5
    // neither, as nothing is left to buy. The leading spaces are part of the label.
    const struct {
        int level;
        bool upgradeShown;
        const char* label;
    } rows[] = {{0, false, ""}, {1, true, "    800"}, {4, true, "    15000"}, {5, false, ""}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.level);
        std::vector<int> symbols(10, 0);
        symbols[2] = row.level;
        open(0, {{"coins", 0}}, symbols);
        at(scenes::SHOP_PANEL)->setActive(true);
        vt::engine().runFrames(2);
        const std::string tile = scenes::symbolTilePath(2);
        EXPECT_EQ(shown(tile + "/Button_upgrade"), row.upgradeShown);
        EXPECT_EQ(shown(tile + "/Text_price"), row.level == 0);
        if (row.upgradeShown) {
            EXPECT_EQ(at(tile + "/Button_upgrade/Text")->getComponent<vt::Text>()->text, row.label);
        }
    }
}

TEST_F(ShopTest, WithoutAnAccountTheShopAsksForASignIn) {
    // Skips open(), so no player is signed in.
    MainMenuButtons& menu = loadTitle();
    // Hidden first, and again before the upgrade, so that each click has to bring the screen back
    // by itself.
    at(scenes::LOGIN_SCREEN)->setActive(false);
    menu.BtnSelectSkin(3, 1000);
    EXPECT_TRUE(shown(scenes::LOGIN_SCREEN));
    at(scenes::LOGIN_SCREEN)->setActive(false);
    menu.UpgradeSymbol(1);
    EXPECT_TRUE(shown(scenes::LOGIN_SCREEN));
    EXPECT_TRUE(docs_->writes.empty());
}

TEST_F(ShopTest, TheFirstClickOnASymbolShowsItsTooltipAndGoesOn) {
    // No coins, but level 1 is already owned, so the click selects without a sale. The tooltip's
    // key is left unset here, unlike in the sale tests.
    MainMenuButtons& menu = open(0, {{"coins", 0}}, {0, 1, 0, 0, 0, 0, 0, 0, 0, 0});
    menu.BtnSelectSign(1);
    EXPECT_TRUE(at("/menu_canvas/Panel_shop/Panel/Text_tooltip_Earth")->activeSelf());
    EXPECT_EQ(User::loggedIn().curSymbol, 1);
    // Stored during the click itself, so that later clicks count the tooltip as seen.
    EXPECT_EQ(vt::prefs().getInt("vorl_tooltip_1"), 1);
}

}  // namespace
