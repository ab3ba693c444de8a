/*
 * Checks how the player's record is named, defaulted, queried and refreshed. The guest name and
 * the chosen symbol come from stored preferences, the identity from an installed sign-in service,
 * and User::Refresh() brings symbol and identity together in the record. Several tests write
 * through User::loggedIn(), a reference to the one shared record, while the ownership test fills a
 * record of its own. Coin and log-in events are watched through handlers that a test adds and must
 * remove again.
 */
#include "common/vorl_name_set.h"
#include "fakes/fake_auth.h"
#include "match/match_fixture.h"
#include "platform/auth.h"

namespace {

class UserTest : public GameFixture {
protected:
    void TearDown() override {
        // An installed service would stay for the tests that follow, so it is taken out before the
        // base fixture goes down.
        vt::installAuth(nullptr);
        GameFixture::TearDown();
    }
};

TEST_F(UserTest, GuestNameIsDrawnOnceAndKept) {
    vt::prefs().deleteAll();
    const std::string name = UserData::GetGuestName();
    // The last dash splits the name, so a storm name that has a dash itself stays whole.
    const auto dash = name.rfind('-');
    ASSERT_NE(dash, std::string::npos) << name;
    const std::string stormName = name.substr(0, dash);
    const std::string digits = name.substr(dash + 1);
    EXPECT_NE(std::find(VorlNameSet::NAMES.begin(), VorlNameSet::NAMES.end(), stormName), VorlNameSet::NAMES.end()) << name;
    ASSERT_FALSE(digits.empty()) << name;
    ASSERT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << name;
    const int number = std::stoi(digits);
    EXPECT_GE(number, 1);
    EXPECT_LE(number, 9998);
    EXPECT_EQ(vt::prefs().getString("displayName"), name);

    vt::Random::seed(99);  // a different draw would give another name if one were made
    EXPECT_EQ(UserData::GetGuestName(), name);
    EXPECT_EQ(UserData(0).displayName, name);
}

TEST_F(UserTest, DefaultRecordStandsForNobodySignedIn) {
    // The record is changed first, so the checks below can pass only if the assignment replaced it
    // through the reference.
    User::loggedIn().setCoins(999);
    User::loggedIn().userid = "someone";
    User::loggedIn() = UserData(0);  // log-out
    const UserData& record = User::loggedIn();
    EXPECT_EQ(record.userid, "guest");
    EXPECT_EQ(record.Coins(), 50);
    EXPECT_EQ(record.skins.size(), 9u);
    EXPECT_EQ(record.symbols.size(), 10u);
    EXPECT_EQ(record.curSymbol, 0);
    EXPECT_TRUE(record.friends.empty());
    EXPECT_EQ(User::UpgradePrices, (std::array<int, 6>{0, 300, 800, 1900, 7000, 15000}));
}

// Numbers below 1 count as owned; numbers beyond the record's arrays are not owned and have level 0.
TEST_F(UserTest, OwnershipChecksAreBoundsChecked) {
    UserData record(0);
    // Symbols hold a level, not a flag: with 2 stored, a demand for level 2 passes and one for
    // level 3 fails. A default record has symbols 0 to 9 and skins 0 to 8, so 10 and 9 are the
    // first numbers past the end.
    record.symbols[3] = 2;
    record.skins[8] = 1;
    struct Case {
        const char* what;
        bool got;
        bool want;
    };
    // The calls run while the table is built, so the record must be filled before this. Symbol 10
    // at level 0 shows that the bounds come before the level: its level reads as 0, yet it is not
    // owned.
    const Case cases[] = {
        {"symbol 0", record.CheckSymbolPurchased(0), true},
        {"symbol -4", record.CheckSymbolPurchased(-4), true},
        {"symbol 3 owned", record.CheckSymbolPurchased(3), true},
        {"symbol 4 not owned", record.CheckSymbolPurchased(4), false},
        {"symbol 10 past the end", record.CheckSymbolPurchased(10), false},
        {"symbol 1000", record.CheckSymbolPurchased(1000), false},
        {"symbol 3 at level 2", record.CheckSymbolPurchased(3, 2), true},
        {"symbol 3 at level 3", record.CheckSymbolPurchased(3, 3), false},
        {"symbol 10 at level 0", record.CheckSymbolPurchased(10, 0), false},
        {"skin 0", record.CheckSkinPurchased(0), true},
        {"skin 8 owned", record.CheckSkinPurchased(8), true},
        {"skin 7 not owned", record.CheckSkinPurchased(7), false},
        {"skin 9 past a default record", record.CheckSkinPurchased(9), false},
        {"skin 19 past a default record", record.CheckSkinPurchased(19), false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;

    EXPECT_EQ(record.CheckSymbolUpgrade(0), 0);
    EXPECT_EQ(record.CheckSymbolUpgrade(3), 2);
    EXPECT_EQ(record.CheckSymbolUpgrade(10), 0);
    EXPECT_EQ(record.CheckSymbolUpgrade(-1), 0);

    record.curSymbol = 3;
    EXPECT_EQ(record.curSymbolUpgrade(), 2);
    record.curSymbol = 42;
    EXPECT_EQ(record.curSymbolUpgrade(), 0);

    // The longer loaded array brings number 19 within bounds; the nine default skins refused it
    // above.
    record.skins.assign(UserData::LOADED_SKIN_ENTRIES, 0);
    record.skins[19] = 1;
    EXPECT_TRUE(record.CheckSkinPurchased(19));
}

TEST_F(UserTest, EveryCoinWriteRaisesCoinsChangeEvenWhenUnchanged) {
    int raised = 0;
    // The handler holds a reference to the local counter, so it has to be removed before the test
    // returns.
    const auto id = User::CoinsChange.add([&] { ++raised; });
    UserData& record = User::loggedIn();
    record.setCoins(record.Coins());
    EXPECT_EQ(raised, 1);
    record.setCoins(120);
    EXPECT_EQ(raised, 2);
    EXPECT_EQ(record.Coins(), 120);
    User::CoinsChange.remove(id);
}

TEST_F(UserTest, RefreshTakesIdentityAndOnlyAnOwnedSymbol) {
    auto service = std::make_unique<vt::FakeAuthService>();
    service->user = vt::AuthUser{"uid-7", "ann@example.com", "Ann"};
    vt::installAuth(std::move(service));

    UserData& record = User::loggedIn();
    record.setCoins(77);
    int coinEvents = 0;
    int loginEvents = 0;
    const auto c = User::CoinsChange.add([&] { ++coinEvents; });
    const auto l = User::LogInChanged.add([&] { ++loginEvents; });

    struct Case {
        int selected;
        int ownedLevel;  // written to symbols[3]
        int wantSymbol;
    };
    // Symbol 3 is kept at level 1 and falls back to 0 when not owned; 99 is past the array and
    // falls back too; -2 stays as it is, since numbers below 1 count as owned.
    for (const Case& k : {Case{3, 0, 0}, Case{3, 1, 3}, Case{99, 1, 0}, Case{-2, 1, -2}}) {
        vt::prefs().setInt("vorl_prefs_symsel", k.selected);
        record.symbols[3] = k.ownedLevel;
        // Deleted on each pass, or the name written by the first pass would satisfy the later
        // ones.
        vt::prefs().deleteKey("vorl_myname");
        User::Refresh();
        EXPECT_EQ(record.curSymbol, k.wantSymbol) << "selected " << k.selected << " level " << k.ownedLevel;
        EXPECT_EQ(vt::prefs().getString("vorl_myname"), "Ann");
    }
    EXPECT_EQ(record.userid, "uid-7");
    EXPECT_EQ(record.email, "ann@example.com");
    EXPECT_EQ(record.displayName, "Ann");
    EXPECT_EQ(record.Coins(), 77);
    EXPECT_EQ(coinEvents, 0);
    EXPECT_EQ(loginEvents, 0);
    User::CoinsChange.remove(c);
    User::LogInChanged.remove(l);
}

TEST_F(UserTest, RefreshWithNobodySignedInLeavesTheRecord) {
    for (bool installed : {false, true}) {
        // Nobody is signed in both when no service is installed and when one is installed whose
        // user was not set.
        vt::installAuth(installed ? std::make_unique<vt::FakeAuthService>() : nullptr);
        User::loggedIn() = UserData(0);
        const std::string guestName = User::loggedIn().displayName;
        User::Refresh();
        EXPECT_EQ(User::loggedIn().userid, "guest");
        EXPECT_EQ(User::loggedIn().displayName, guestName);
        EXPECT_FALSE(vt::prefs().hasKey("vorl_myname"));
    }
}

}  // namespace
