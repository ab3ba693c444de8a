// What a storm reads from other peers (sanitised), skins, the Solo saved speed and spawn protection.
#include "fakes/fake_docs.h"
#include "storm_fixture.h"

#include <limits>

namespace {

class StateTest : public StormFixture {};

// One remote storm serves all the rows. Each row sets wind, property and scale anew and sends the
// whole state block again, so no value carries over from the row before. The checks read through
// the properties, the same way the game does, so they see the cleaned value and not the raw word
// that was sent.
TEST_F(StateTest, OtherPeersValuesAreSanitisedWithoutChangingHonestOnes) {
    useFake();
    spawnLocal();
    RemoteState r;
    r.position = vt::Vector3{5, 0, 5};
    VorlUpdate& o = spawnRemote(r);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        float wind;
        vt::Vector3 property;
        float scale;
        float expectWind;
        vt::Vector3 expectProperty;
        float expectScale;
    };
    // Each of the later rows bends one value and leaves the other two plain, which ties a failure
    // to one rule. 5150 must come through as it is: only values below zero are raised to 0, there
    // is no upper cut on wind here.
    const Case cases[] = {
        {"honest values pass unchanged", 734.5f, {0.25f, 0.5f, 1.0f}, 3.1f, 734.5f, {0.25f, 0.5f, 1.0f}, 3.1f},
        {"above the cap is still seen", 5150.0f, {0, 0, 0}, 1.0f, 5150.0f, {0, 0, 0}, 1.0f},
        {"negative wind reads 0", -40.0f, {0, 0, 0}, 1.0f, 0.0f, {0, 0, 0}, 1.0f},
        {"properties clamp to 0..1", 100.0f, {2.0f, -1.0f, 0.5f}, 1.0f, 100.0f, {1.0f, 0.0f, 0.5f}, 1.0f},
        {"negative scale reads 0", 100.0f, {0, 0, 0}, -2.0f, 100.0f, {0, 0, 0}, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        r.wind = c.wind;
        r.property = c.property;
        r.scale = c.scale;
        setRemoteState(o, r);
        EXPECT_FLOAT_EQ(o.windSpeed, c.expectWind);
        EXPECT_EQ(o.vorlProperty.get(), c.expectProperty);
        EXPECT_FLOAT_EQ(o.netScaleX.get(), c.expectScale);
    }
    // Non-finite values count as absent: the last sane value stands.
    r.wind = 321.0f;
    // This block is the sane value to fall back on: wind 321, with the zero property left in r by
    // the last row. The next block has NaN for the wind and for one component of the property, and
    // the reads must still give 321 and (0, 0, 0).
    setRemoteState(o, r);
    r.wind = nan;
    r.property = vt::Vector3{nan, 0.0f, 0.0f};
    fake->injectState(o.networkId(), objectWords(r));
    EXPECT_FLOAT_EQ(o.windSpeed, 321.0f);
    EXPECT_EQ(o.vorlProperty.get(), (vt::Vector3{0.0f, 0.0f, 0.0f}));
}

// Type and level are judged as a pair: a known type with level 0 or 9 gives no symbol, and neither
// does a good level with type 0 or 7.
TEST_F(StateTest, ASymbolOutsideTheKnownOnesMeansNoSymbol) {
    useFake();
    spawnLocal();
    struct Case {
        int type, level;
        SymbolType expect;
    };
    const Case cases[] = {{3, 2, SymbolType::Wind}, {7, 3, SymbolType::None}, {3, 9, SymbolType::None},
                          {0, 4, SymbolType::None}, {5, 0, SymbolType::None}, {255, 255, SymbolType::None}};
    for (const Case& c : cases) {
        // Packs both numbers into one trace value: type 3 with level 9 shows as 3009.
        SCOPED_TRACE(c.type * 1000 + c.level);
        RemoteState r;
        r.position = vt::Vector3{5, 0, 5};
        r.symType = c.type;
        r.symLevel = c.level;
        VorlUpdate& o = spawnRemote(r);
        vt::engine().runFrames(2);
        EXPECT_EQ(o.symbol.Type, c.expect);
        // Takes the storm away before the next row spawns another for the same owner, so the
        // storms do not pile up in the scene.
        fake->injectRemoteDespawn(o.networkId());
    }
}

// The two storms differ from a placeable one in one value each: the first has a good scale but a
// position of exactly zero, the second a good position but a scale of -1, which reads as 0. Both
// must keep waiting, however many frames pass.
TEST_F(StateTest, ARemoteStormWithoutPositionOrScaleStaysUnplaced) {
    useFake();
    spawnLocal();
    RemoteState r;
    r.position = vt::Vector3{0.0f};
    VorlUpdate& atZero = spawnRemote(r);
    r.position = vt::Vector3{3, 0, 3};
    r.scale = -1.0f;
    VorlUpdate& noScale = spawnRemote(r);
    vt::engine().runFrames(10);
    EXPECT_TRUE(atZero.isFirstNetUpdate);
    EXPECT_TRUE(noScale.isFirstNetUpdate);
    EXPECT_FALSE(noScale.gameObject().getComponent<vt::MeshRenderer>()->enabled());
    // Only the scale changes here, the position was good from the start. That one update must be
    // enough to place the storm and switch its renderer on.
    r.scale = 0.5f;
    setRemoteState(noScale, r);
    vt::engine().runFrames(2);
    EXPECT_FALSE(noScale.isFirstNetUpdate);
    EXPECT_TRUE(noScale.gameObject().getComponent<vt::MeshRenderer>()->enabled());
}

TEST_F(StateTest, RemoteSkinComesFromTheProfileOrFallsBack) {
    struct Case {
        const char* name;
        vt::Json profile;  // null: no document
        std::string uid;
        bool backend, fails;
        std::string texture;
    };
    // curSkin counts from 0 and the skin number from 1, so 7 gives "vor_8" and 8 gives "gal_1".
    // The value 4 means skin 5, which has no registered texture. The values 20 and -1 lead to
    // "vor_21" and "vor_0", which are registered, so the range check alone can turn them down.
    const Case cases[] = {
        {"skin 9 is the gale skin", vt::Json{{"curSkin", 8}}, "uid-remote", true, false, "gal_1"},
        {"skin 1", vt::Json{{"curSkin", 0}}, "uid-remote", true, false, "vor_1"},
        {"skin 8", vt::Json{{"curSkin", 7}}, "uid-remote", true, false, "vor_8"},
        {"skin without a texture", vt::Json{{"curSkin", 4}}, "uid-remote", true, false, "vor_1"},
        {"skin number too high", vt::Json{{"curSkin", 20}}, "uid-remote", true, false, "vor_1"},
        {"negative skin number", vt::Json{{"curSkin", -1}}, "uid-remote", true, false, "vor_1"},
        {"not a number", vt::Json{{"curSkin", "7"}}, "uid-remote", true, false, "vor_1"},
        {"no field", vt::Json{{"displayName", "x"}}, "uid-remote", true, false, "vor_1"},
        {"no document", nullptr, "uid-remote", true, false, "vor_1"},
        {"read fails", vt::Json{{"curSkin", 7}}, "uid-remote", true, true, "vor_1"},
        {"no backend", vt::Json{{"curSkin", 7}}, "uid-remote", false, false, "vor_1"},
        {"user id with a slash", vt::Json{{"curSkin", 7}}, "../uid-remote", true, false, "vor_1"},
        {"empty user id", vt::Json{{"curSkin", 7}}, "", true, false, "vor_1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh scene for each row. SetUp also removes the document store, which is what the row
        // without a backend relies on.
        TearDown();
        SetUp();
        useFake();
        // Changes the id the runner knows for player 2. The pID inside the state block stays
        // "uid-remote", so a lookup by that value would find the document and show "vor_8" in the
        // rows with a bad id.
        fake->players[2] = c.uid;
        auto store = std::make_shared<vt::FakeDocumentStore>();
        if (!c.profile.is_null()) {
            vt::DocumentSnapshot doc;
            doc.exists = true;
            doc.data = c.profile;
            // The profile is stored under the plain id and under the row's own id as written. With
            // "../uid-remote" or an empty id a document therefore exists on either path, and the
            // fallback can only come from refusing the id, not from a missing document.
            store->documents["users/uid-remote/public/data"] = doc;
            store->documents["users/" + c.uid + "/public/data"] = doc;
        }
        if (c.fails) store->failAll = true;
        if (c.backend) vt::installDocs(store);
        spawnLocal();
        RemoteState r;
        r.position = vt::Vector3{5, 0, 5};
        VorlUpdate& o = spawnRemote(r);
        vt::engine().runFrames(5);
        EXPECT_EQ(o.textureString, c.texture);
        EXPECT_EQ(o.gameObject().getComponent<vt::MeshRenderer>()->texture, c.texture);
    }
}

// The stored selection counts from 0 and vorlNO from 1: selection 7 gives number 8. With nothing
// stored the storm gets number 1, the same as for selection 0.
TEST_F(StateTest, OwnSkinComesFromTheSkinSelection) {
    struct Case {
        int selection;  // -1: none stored
        int number;
        const char* texture;
    };
    for (const Case c : {Case{7, 8, "vor_8"}, Case{8, 9, "gal_1"}, Case{0, 1, "vor_1"}, Case{-1, 1, "vor_1"}}) {
        SCOPED_TRACE(c.selection);
        if (c.selection >= 0) {
            vt::prefs().setInt("SKIN_SELECTION", c.selection);
        } else {
            // The preferences live through the whole loop, so the value of the row before has to
            // be deleted to test the case with none stored.
            vt::prefs().deleteKey("SKIN_SELECTION");
        }
        useSinglePlayer();
        VorlUpdate& s = spawnLocal();
        EXPECT_EQ(s.vorlNO, c.number);
        EXPECT_EQ(s.gameObject().getComponent<vt::MeshRenderer>()->texture, c.texture);
        vt::engine().destroy(&s.gameObject());
        vt::engine().runFrames(1);
    }
}

TEST_F(StateTest, SoloStartsAtTheSavedSpeedOnlyWhenASaveCouldHaveMadeIt) {
    struct Case {
        int saved;  // -1: nothing saved
        float wind;
    };
    // The accepted range is 26 to 5000 with both ends included. Its neighbours 25 and 5001, a
    // negative number and a missing entry all start at 30.
    const Case cases[] = {{-1, 30.0f}, {800, 800.0f}, {26, 26.0f}, {5000, 5000.0f}, {25, 30.0f}, {-7, 30.0f}, {5001, 30.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saved);
        GlobleDeclaration::vorlMode = VorlMode::Solo;
        MenuNet::VorlMode = static_cast<int>(VorlMode::Solo);
        if (c.saved == -1) {
            vt::prefs().deleteKey("SOLO_SAVED_WIND");
        } else {
            vt::prefs().setInt("SOLO_SAVED_WIND", c.saved);
        }
        useSinglePlayer();
        VorlUpdate& s = spawnLocal();
        EXPECT_FLOAT_EQ(s.windSpeed, c.wind);
        // The size must follow the wind that was accepted: for a saved 25 the expected scale is
        // that of 30.
        EXPECT_NEAR(s.transform().localScale().x, VorlUpdate::sizeCurve(c.wind).scale, 1e-4);
        // The HUD shows the saved speed at once.
        EXPECT_EQ(hudText("Text_mph"), std::to_string(static_cast<int>(c.wind)));
        vt::engine().destroy(&s.gameObject());
        vt::engine().runFrames(1);
    }
}

TEST_F(StateTest, SpawnProtection) {
    useSinglePlayer();
    VorlUpdate& offline = spawnLocal();
    // spawnLocal has already run one frame, so this reaches frame 596, about 9.9 s at 60 frames a
    // second. The ten frames after the check pass the 10 s mark, where the protection ends.
    vt::engine().runFrames(595);
    EXPECT_TRUE(offline.invulnerable);
    vt::engine().runFrames(10);
    EXPECT_FALSE(offline.invulnerable);

    // The mode changes before the second storm is spawned, and its protection then depends on the
    // match start and not on the clock: 20 s, twice the offline time, must not end it.
    MenuNet::VorlMode = static_cast<int>(VorlMode::Survivor);
    bool started = false;
    // The hook holds a reference to a local variable of this test, so it must not outlive it;
    // TearDown clears it.
    VorlUpdate::survivorMatchStarted = [&] { return started; };
    VorlUpdate& survivor = spawnLocal(vt::Vector3{10, 0, 0});
    vt::engine().runFrames(60 * 20);
    EXPECT_TRUE(survivor.invulnerable);
    started = true;
    // 31 frames are just over half a second, the longest the storm may take to notice that the
    // match has started.
    vt::engine().runFrames(31);
    EXPECT_FALSE(survivor.invulnerable);
    EXPECT_TRUE(logged("Invulnerability disabled for Tester - match started"));
}

TEST_F(StateTest, NamesAndIdsReachOthersAsTheirFirst16Characters) {
    // Both texts have 20 characters, four more than are sent. They must be set before the spawn,
    // because the storm takes its name and id from the logged-in user.
    User::loggedIn().displayName = "ABCDEFGHIJKLMNOPQRST";
    User::loggedIn().userid = "0123456789abcdefghij";
    useFake();
    VorlUpdate& s = spawnLocal();
    vt::engine().runFrames(1);
    const vt::FakeNetworkRunner::SentState* sent = nullptr;
    // There is no break, so the pointer ends on the latest state sent for this storm. Behaviour 0
    // is the storm's own block, the one its property offsets count into.
    for (const auto& st : fake->sentStates)
        if (st.object == s.networkId() && st.behaviour == 0) sent = &st;
    ASSERT_NE(sent, nullptr);
    const auto& w = sent->words;
    EXPECT_EQ(vt::decodeText16(&w[static_cast<size_t>(s.displayName.offset())]), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(vt::decodeText16(&w[static_cast<size_t>(s.pID.offset())]), "0123456789abcdef");
    // The object's name is built from the shortened text too, so the owner sees the same 16
    // characters as the others.
    EXPECT_EQ(s.gameObject().name(), "@ABCDEFGHIJKLMNOP");
}

}  // namespace
