// The title menu: mode switch, keyboard, Play and Cancel, the switches, the menu's start-up and the
// party room name.
#include "menu/menu_fixture.h"

#include "common/bl_utils.h"

namespace {

// Drives the title menu through its public methods, simulated clicks and key presses, then checks
// what is on screen, what is stored in the preferences and which session starts the scripted
// runners recorded. Each test loads the title scene itself, and several load it more than once,
// because much of the behaviour is decided at load from state left in preferences and statics.
// Mode, connection and sound live in statics shared with the menu, so the order of setting them
// and calling loadTitle matters. Session starts arrive some frames after the call, so tests wait
// with runUntil before reading them.
class TitleMenuTest : public MenuFixture {};

TEST_F(TitleMenuTest, ModeSwitchHighlightsOneButtonAndShowsItsExtras) {
    MainMenuButtons& menu = loadTitle();
    // The position gives the mode: buttons[i] belongs to mode i + 1, so the Solo button at index 4
    // is mode 5. The loops below rely on this order.
    const vt::Ref<vt::Button> buttons[5] = {menu.buttonOnline, menu.buttonOffline, menu.buttonParty, menu.buttonSurvivor,
                                            menu.buttonSolo};
    const vt::Color dimmed = menu.buttonOnline->disabledColor;
    // 0 and 7 lie outside the modes and come last on purpose. MenuNet::VorlMode still takes the
    // raw number, while GlobleDeclaration::vorlMode keeps the 5 set just before. No button matches
    // i + 1, so all five must be dimmed.
    for (int mode : {1, 2, 3, 4, 5, 0, 7}) {
        SCOPED_TRACE(mode);
        const VorlMode before = GlobleDeclaration::vorlMode;
        menu.SwitchGameMode(mode);
        EXPECT_EQ(MenuNet::VorlMode, mode);
        EXPECT_EQ(GlobleDeclaration::vorlMode, mode >= 1 && mode <= 5 ? static_cast<VorlMode>(mode) : before);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(buttons[i]->normalColor == menu.buttonOnline->hoverColor, i + 1 == mode) << "button " << i + 1;
        for (int i = 0; i < 5; ++i)
            if (i + 1 != mode) {
                EXPECT_TRUE(buttons[i]->normalColor == dimmed);
            }
        EXPECT_EQ(shown("/menu_canvas/Panel_mode/InputField_room"), mode == 3);
        EXPECT_EQ(shown("/menu_canvas/Panel_mode/Button_survivor/Text_tip"), mode == 4);
        EXPECT_FALSE(shown("/menu_canvas/Panel_mode/Button_room"));
    }
}

TEST_F(TitleMenuTest, KeyboardCyclesOfflineLivePartyFromTheRestoredMode) {
    // The rows fit a ring of 1, 3, 2. Right, Tab and Down step forward, Left and Up step back, and
    // both ends wrap: Down from 2 gives 1, Up from 1 gives 2. Modes 4 and 5 have no place in the
    // ring and act as if at 3, so 4 with Right gives 2 and 5 with Left gives 1.
    const struct {
        int startMode;
        vt::Key key;
        int expected;
    } rows[] = {
        {3, vt::Key::RightArrow, 2}, {2, vt::Key::LeftArrow, 3}, {4, vt::Key::RightArrow, 2},
        {5, vt::Key::LeftArrow, 1},  {1, vt::Key::Tab, 3},       {1, vt::Key::UpArrow, 2},
        {2, vt::Key::DownArrow, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.startMode);
        // Set before the load, because the menu takes the keyboard's place from the mode it finds
        // when it starts.
        MenuNet::VorlMode = row.startMode;
        loadTitle();
        press(row.key);
        EXPECT_EQ(MenuNet::VorlMode, row.expected);
        EXPECT_EQ(GlobleDeclaration::vorlMode, static_cast<VorlMode>(row.expected));
    }
    // A mode chosen by its button does not move the keyboard's place.
    MenuNet::VorlMode = 1;
    MainMenuButtons& menu = loadTitle();
    menu.BtnGameMode(5);
    // The place is still 1 from the load, so Right gives 3. Had the button moved it to 5, which
    // acts like 3, Right would give 2.
    press(vt::Key::RightArrow);
    EXPECT_EQ(MenuNet::VorlMode, 3);
}

TEST_F(TitleMenuTest, PlayWithNobodySignedInShowsTheSignInScreen) {
    MainMenuButtons& menu = loadTitle();
    // Loading with nobody signed in already opens this screen. It is hidden by hand so that only
    // StartGame can account for it showing again.
    at(scenes::LOGIN_SCREEN)->setActive(false);
    menu.SwitchGameMode(1);
    menu.StartGame();
    vt::engine().runFrames(2);
    EXPECT_TRUE(shown(scenes::LOGIN_SCREEN));
    EXPECT_TRUE(current()->starts.empty());
}

TEST_F(TitleMenuTest, SoloPlayOpensThePanelFirstAndStartsFromIt) {
    signIn();
    MainMenuButtons& menu = loadTitle();
    menu.SwitchGameMode(5);
    menu.StartGame();
    vt::engine().runFrames(2);
    EXPECT_TRUE(shown(scenes::SOLO_START_PANEL));
    // The only runner so far has no start recorded: opening the panel must not begin a session.
    EXPECT_TRUE(runners_.size() == 1 && runners_[0]->starts.empty());
    // The same call now acts differently, because the Solo panel is open: it starts the match.
    menu.StartGame();
    // The start is recorded only after some frames. The ASSERT also guards the starts[0] reads
    // below, which would be out of range on an empty list.
    ASSERT_TRUE(runUntil([&] { return current() && !current()->starts.empty(); }));
    EXPECT_EQ(current()->starts[0].sceneIndex, 4);
    EXPECT_EQ(current()->starts[0].sessionName, "offline");
}

TEST_F(TitleMenuTest, CancelShutsTheConnectedRunnerDownThroughTheSessionManager) {
    signIn();
    MainMenuButtons& menu = loadTitle();
    menu.SwitchGameMode(1);
    menu.StartGame();
    ASSERT_TRUE(runUntil([&] { return MainManager::ActiveRunner != nullptr; }));
    // A shared copy, so that the shutdown list can be read after the cancel has cleared both
    // pointers to the runner.
    std::shared_ptr<ScriptedRunner> runner = runners_.back();
    ASSERT_TRUE(runner->isConnected());
    menu.CancelGame();
    // Comparing the whole list also catches a second shutdown or a different reason.
    EXPECT_EQ(runner->shutdowns, std::vector<vt::ShutdownReason>{vt::ShutdownReason::Ok});
    EXPECT_EQ(MainManager::ActiveRunner, nullptr);
    EXPECT_EQ(SessionNetworking::Instance()->runner(), nullptr);

    // Without a connected runner, cancel puts the play controls back.
    at("/menu_canvas/Middle Buttons/Button_play")->setActive(false);
    at("/menu_canvas/Middle Buttons/Button_cancel")->setActive(true);
    menu.CancelGame();
    EXPECT_TRUE(shown("/menu_canvas/Middle Buttons/Button_play"));
    EXPECT_FALSE(shown("/menu_canvas/Middle Buttons/Button_cancel"));
    // And Play after a cancel makes a fresh runner that joins the lobby first.
    menu.StartGame();
    ASSERT_TRUE(runUntil([&] { return current() && !current()->starts.empty(); }));
    EXPECT_EQ(current()->lobbyJoins.size(), 1u);
}

TEST_F(TitleMenuTest, JoinFriendJoinsTheSessionTheFriendStartedAndIgnoresAnEmptyId) {
    signIn();
    MainMenuButtons& menu = loadTitle();
    // Kept only to tell runners apart by address; it is never dereferenced.
    ScriptedRunner* lobby = current();
    // The friend is found by the UID property, not by the session name: the id f1 has to lead to a
    // start named theirs.
    SessionNetworking::Instance()->availableSessions =
        std::vector<vt::SessionInfo>{{"theirs", 2, 20, true, true, {{"UID", std::string("f1")}, {"VorlMode", 1}}}};
    // The tap clip is a static, so its old value is kept and put back at the end. Clearing the
    // recorded calls makes the counts below start from zero.
    const std::string tap = std::exchange(AudioFX::sButtonTap, "tap");
    audio_->calls.clear();
    menu.BtnJoinFriend("");
    vt::engine().runFrames(3);
    EXPECT_TRUE(logged("BtnJoinFriend: friendUserId empty"));
    EXPECT_TRUE(audio_->oneShots().empty()) << "no tap for an empty id";
    EXPECT_EQ(current(), lobby);

    menu.BtnJoinFriend("f1");
    EXPECT_EQ(audio_->oneShots().size(), 1u);
    // Joining replaces the lobby runner, so the wait asks for a different runner that also has a
    // start recorded.
    ASSERT_TRUE(runUntil([&] { return current() != lobby && current() && !current()->starts.empty(); }));
    EXPECT_EQ(current()->starts.back().sessionName, "theirs");
    AudioFX::sButtonTap = tap;
}

TEST_F(TitleMenuTest, MuteAndSteeringSwitchesKeepTheirPreferences) {
    signIn();
    MainMenuButtons& menu = loadTitle();
    // One click must move four things together: the stored preference, the static flag, the icon
    // and the master volume. The second click must bring all four back.
    ASSERT_TRUE(clickOn("/menu_canvas/Button_mute"));
    EXPECT_EQ(vt::prefs().getInt(MainMenuButtons::PREF_MUTE), 1);
    EXPECT_TRUE(AudioFX::soundMuted);
    EXPECT_EQ(menu.muteIcon->sprite, menu.volumeOffSprite);
    EXPECT_FLOAT_EQ(vt::audio().masterVolumeDb(), -80.0f);
    ASSERT_TRUE(clickOn("/menu_canvas/Button_mute"));
    EXPECT_EQ(vt::prefs().getInt(MainMenuButtons::PREF_MUTE), 0);
    EXPECT_FALSE(AudioFX::soundMuted);
    EXPECT_EQ(menu.muteIcon->sprite, menu.volumeOnSprite);
    EXPECT_FLOAT_EQ(vt::audio().masterVolumeDb(), 0.0f);

    // A stored value that is neither 0 nor 1 counts as off: from 7 the first click writes 1 and
    // the second writes 0.
    vt::prefs().setInt(MainMenuButtons::PREF_AUTOCONTROL, 7);
    ASSERT_TRUE(clickOn("/menu_canvas/Button_controls"));
    EXPECT_EQ(vt::prefs().getInt(MainMenuButtons::PREF_AUTOCONTROL), 1);
    EXPECT_EQ(menu.controlsIcon->sprite, menu.controlsOnSprite);
    ASSERT_TRUE(clickOn("/menu_canvas/Button_controls"));
    EXPECT_EQ(vt::prefs().getInt(MainMenuButtons::PREF_AUTOCONTROL), 0);
    EXPECT_EQ(menu.controlsIcon->sprite, menu.controlsOffSprite);

    // A muted start restores the mute.
    vt::prefs().setInt(MainMenuButtons::PREF_MUTE, 1);
    // The last click left the flag false, so true here can only come from the load reading the
    // preference.
    loadTitle();
    EXPECT_TRUE(AudioFX::soundMuted);
}

// While the name field has the keyboard its keys edit it; otherwise they are the menu's keys.
TEST_F(TitleMenuTest, AFocusedNameFieldKeepsItsKeysFromTheMenu) {
    signIn();
    MainMenuButtons& menu = loadTitle();
    menu.SwitchGameMode(5);  // Solo: Play opens the Solo panel, which shows whether Return played
    vt::InputField* field = menu.displayName.get();
    ASSERT_NE(field, nullptr);
    field->setTextWithoutNotify("");
    ASSERT_TRUE(clickOn("/menu_canvas/Panel_account/InputField_name"));
    ASSERT_TRUE(field->focused);
    type("Gale");
    // After Gale, two steps left put the caret behind Ga. Typing xy gives Gaxyle, Right steps over
    // the l, and Backspace removes it, leaving Gaxye.
    press(vt::Key::LeftArrow);
    press(vt::Key::LeftArrow);
    type("xy");
    press(vt::Key::RightArrow);
    press(vt::Key::Backspace);
    EXPECT_EQ(field->text(), "Gaxye");
    for (vt::Key key : {vt::Key::Tab, vt::Key::RightArrow, vt::Key::DownArrow, vt::Key::UpArrow}) press(key);
    EXPECT_EQ(MenuNet::VorlMode, 5) << "the arrows and Tab moved the mode while typing";
    // Return both ends an edit and presses Play, so the field has to use up this key press;
    // otherwise the Solo panel would open at once.
    press(vt::Key::Return);
    EXPECT_FALSE(field->focused) << "Return ends the edit";
    EXPECT_FALSE(shown(scenes::SOLO_START_PANEL)) << "the Return that ended the edit also pressed Play";

    // Without a focused field the same keys are the menu's.
    press(vt::Key::RightArrow);
    EXPECT_NE(MenuNet::VorlMode, 5);
    // The arrow moved the mode away from Solo. It is set back because only in Solo does Play open
    // the panel checked next.
    menu.SwitchGameMode(5);
    press(vt::Key::Return);
    EXPECT_TRUE(shown(scenes::SOLO_START_PANEL));
}

// The connecting panel covers the menu while a match starts; its Cancel is the way back.
TEST_F(TitleMenuTest, CancelOnTheConnectingPanelPutsTheMenuBack) {
    signIn();
    MainMenuButtons& menu = loadTitle();
    menu.SwitchGameMode(1);
    nextHoldStart = true;  // the session start stays under way
    ASSERT_TRUE(clickOn("/menu_canvas/Middle Buttons/Button_play"));
    // The panel is checked only once the held start is recorded, which places the cancel in the
    // middle of connecting.
    ASSERT_TRUE(runUntil([&] { return !runners_.empty() && !runners_.back()->starts.empty(); }));
    ASSERT_TRUE(shown("/SessionNetworking/Panel_connecting"));
    ASSERT_TRUE(clickOn("/SessionNetworking/Panel_connecting/Button_cancel")) << "no way to cancel while connecting";
    EXPECT_FALSE(shown("/SessionNetworking/Panel_connecting"));
    EXPECT_TRUE(shown("/menu_canvas/Middle Buttons/Button_play"));
}

// The panels' own buttons, clicked where a player clicks them.
TEST_F(TitleMenuTest, ThePanelsCloseByTheirOwnButtons) {
    MainMenuButtons& menu = loadTitle();
    ASSERT_TRUE(shown(scenes::LOGIN_SCREEN));
    ASSERT_TRUE(clickOn(std::string(scenes::LOGIN_SCREEN) + "/Panel/Button_close"));
    EXPECT_FALSE(shown(scenes::LOGIN_SCREEN));

    // Signing in after the load is enough here: Play looks at the user when pressed, and without
    // one it would open the sign-in screen instead.
    signIn();
    menu.SwitchGameMode(5);
    ASSERT_TRUE(clickOn("/menu_canvas/Middle Buttons/Button_play"));
    ASSERT_TRUE(shown(scenes::SOLO_START_PANEL));
    // The panel lies over Play: a click there lands on the panel, not on the button under it.
    ASSERT_TRUE(clickOn("/menu_canvas/Middle Buttons/Button_play"));
    // A click that reached Play would count as the second press with the panel open, which is the
    // one that starts a match.
    EXPECT_TRUE(runners_.empty() || runners_.back()->starts.empty()) << "Play took a click through the Solo panel";
    ASSERT_TRUE(clickOn(std::string(scenes::SOLO_START_PANEL) + "/Button_close"));
    EXPECT_FALSE(shown(scenes::SOLO_START_PANEL));

    // The popup is decided while the title loads, so the flag must be set first.
    MainManager::disconnected = true;
    loadTitle();
    ASSERT_TRUE(shown(scenes::DISCONNECT_POPUP));
    ASSERT_TRUE(clickOn(std::string(scenes::DISCONNECT_POPUP) + "/Panel/Button_close"));
    EXPECT_FALSE(shown(scenes::DISCONNECT_POPUP));
}

TEST_F(TitleMenuTest, FirstStartPaysTheGiftOnceAndRenewsTheCheckCode) {
    loadTitle();
    EXPECT_EQ(vt::prefs().getInt(MenuNet::PREF_COIN), 50);
    // The default of 1 makes a missing key fail: the load must really have written 0.
    EXPECT_EQ(vt::prefs().getInt(MenuNet::PREF_GIFT_DUE, 1), 0);
    // The check code is derived from the coin amount, so the two have to be written in step.
    EXPECT_EQ(vt::prefs().getString(MenuNet::PREF_CODE), BLUtils::genCCode(50));
    EXPECT_EQ(vt::prefs().getInt(MenuNet::PREF_LAYOUT), 134);
    const std::string room = vt::prefs().getString(MenuNet::PREF_PARTY_ROOM);
    // rfind at position 0 tests for the prefix. It is an ASSERT because std::stoi below throws if
    // no number follows the four letters.
    ASSERT_EQ(room.rfind("room", 0), 0u);
    const int number = std::stoi(room.substr(4));
    EXPECT_GE(number, 1);
    EXPECT_LE(number, 9998);

    loadTitle();
    EXPECT_EQ(vt::prefs().getInt(MenuNet::PREF_COIN), 50) << "the gift is paid once";
    EXPECT_EQ(vt::prefs().getString(MenuNet::PREF_PARTY_ROOM), room);
    EXPECT_EQ(at("/menu_canvas/Panel_mode/Button_room")->getComponentInChildren<vt::Text>(true)->text, room);

    // An older layout renews the code from whatever is stored.
    vt::prefs().setInt(MenuNet::PREF_COIN, 777);
    // The coins are changed without their code, which still matches 50. A layout below 134 makes
    // the load compute it again from 777.
    vt::prefs().setInt(MenuNet::PREF_LAYOUT, 120);
    loadTitle();
    EXPECT_EQ(vt::prefs().getString(MenuNet::PREF_CODE), BLUtils::genCCode(777));
    const std::string label = at("/menu_canvas/text_region")->getComponent<vt::Text>()->text;
    EXPECT_EQ(label, "ver " + vt::app().version() + "." + Fire::versionNumber + ".");
}

TEST_F(TitleMenuTest, TypedRoomNamesAreTrimmedAndCutToSixteenCharacters) {
    const struct {
        std::string typed, kept;
    } rows[] = {
        {"  myroom  ", "myroom"},
        {"abcdefghijklmnopqrst", "abcdefghijklmnop"},
        // Characters, not bytes: sixteen CJK characters are 48 bytes.
        {"風暴風暴風暴風暴風暴風暴風暴風暴風暴", "風暴風暴風暴風暴風暴風暴風暴風暴"},
        {"   ", ""},
    };
    for (const auto& row : rows) EXPECT_EQ(MenuNet::CleanRoomName(row.typed), row.kept) << row.typed;

    signIn();
    loadTitle();
    const std::string stored = vt::prefs().getString(MenuNet::PREF_PARTY_ROOM);
    EXPECT_EQ(GlobleDeclaration::sessionName, stored) << "the shown room is the room until another is typed";
    auto* input = at("/menu_canvas/Panel_mode/InputField_room")->getComponent<vt::InputField>();
    input->setText("    ");
    // The callback is invoked by hand to stand for the player leaving the field, which is when the
    // name is cleaned and stored.
    input->onEndEdit.invoke(input->text());
    EXPECT_EQ(vt::prefs().getString(MenuNet::PREF_PARTY_ROOM), stored) << "blanks keep the stored name";
    input->setText(" Storm Chasers Club!! ");
    input->onEndEdit.invoke(input->text());
    // Blanks are trimmed before the cut. Cutting first would count the leading blank and leave
    // only Storm Chasers C, one letter short.
    EXPECT_EQ(vt::prefs().getString(MenuNet::PREF_PARTY_ROOM), "Storm Chasers Cl");
    EXPECT_EQ(at("/menu_canvas/Panel_mode/InputField_room/Placeholder")->getComponent<vt::Text>()->text, "Storm Chasers Cl");

    // A Party start uses the typed room, open and not listed.
    MainMenuButtons::instance()->SwitchGameMode(3);
    MainMenuButtons::instance()->StartGame();
    ASSERT_TRUE(runUntil([&] { return current() && !current()->starts.empty(); }));
    EXPECT_EQ(current()->starts[0].sessionName, "Storm Chasers Cl");
    EXPECT_TRUE(current()->starts[0].isOpen);
    EXPECT_FALSE(current()->starts[0].isVisible);
}

TEST_F(TitleMenuTest, SoloLabelOffersOnlyASavedSpeedAboveThirtyFive) {
    loadTitle();
    MainMenuButtons::instance()->soloStartPanel->setActive(true);
    // The panel fills in its label and picks which part to show once it is active, so it needs
    // frames after being opened.
    vt::engine().runFrames(2);
    // The label is written even while its panel is hidden; with nothing saved it reads 0.
    EXPECT_EQ(at("/menu_canvas/Panel_soloStart/Panel_load/Text_savedSpeed")->getComponent<vt::Text>()->text, "Load 0 mph Storm");
    EXPECT_FALSE(at("/menu_canvas/Panel_soloStart/Panel_load")->activeSelf());
    EXPECT_TRUE(at("/menu_canvas/Panel_soloStart/Panel_loadNotAvailable")->activeSelf());
    vt::prefs().setInt(MainMenuButtons::PREF_SOLO_SAVED_WIND, 120);
    loadTitle();
    MainMenuButtons::instance()->soloStartPanel->setActive(true);
    vt::engine().runFrames(2);
    EXPECT_EQ(at("/menu_canvas/Panel_soloStart/Panel_load/Text_savedSpeed")->getComponent<vt::Text>()->text, "Load 120 mph Storm");
    EXPECT_TRUE(at("/menu_canvas/Panel_soloStart/Panel_load")->activeSelf());
    MainMenuButtons::instance()->ResetSoloWindSpeed();
    // The reset stores 35 rather than removing the key or writing 0.
    EXPECT_EQ(vt::prefs().getInt(MainMenuButtons::PREF_SOLO_SAVED_WIND), 35);
}

TEST_F(TitleMenuTest, TheDisconnectPopupShowsAfterALostConnection) {
    loadTitle();
    // This first load shows that the popup stays away without the flag, so the second result is
    // due to the flag alone.
    EXPECT_FALSE(shown(scenes::DISCONNECT_POPUP));
    MainManager::disconnected = true;
    loadTitle();
    EXPECT_TRUE(shown(scenes::DISCONNECT_POPUP));
}

}  // namespace
