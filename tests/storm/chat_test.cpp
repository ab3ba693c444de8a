// The in-match chat: what a typed line keeps, how it is cut and framed, and which received lines show.
#include "storm/storm_fixture.h"
#include "common/icu_text.h"
#include "storm/vorl_chat.h"

namespace {

TEST(ChatText, CleaningKeepsLettersDigitsBlanksAndTheSevenMarks) {
    // Letters and digits of any script survive, while characters outside the set vanish without a
    // replacement. Blanks are not merged: the two around the dropped backslash and '@' stay as a
    // double blank. The tab is not a blank here, and the full-width comma is not one of the marks.
    const struct {
        const char* typed;
        const char* kept;
    } table[] = {
        {"Hi <color=#FF0000FF>red</color>", "Hi colorFF0000FFredcolor"},  // no markup of one's own
        {"(ok): 3/4 \\ @home", "ok 34  home"},
        {"it's \"fine\" - ok? yes, sure!", "it's \"fine\" - ok? yes, sure!"},
        {"你好，世界 Привет ١٢٣", "你好世界 Привет ١٢٣"},
        {"gg 🏆\tnext", "gg next"},
    };
    for (const auto& row : table) EXPECT_EQ(chat::clean(row.typed), row.kept) << row.typed;
}

// The limit counts UTF-16 units of the text alone. Exactly 256 units pass unchanged, and the three
// dots come on top, so a cut line can be 259 units long.
TEST(ChatText, TheCutKeeps256UnitsAndNeverSplitsASurrogatePair) {
    EXPECT_EQ(chat::cut(std::string(256, 'a')), std::string(256, 'a'));
    EXPECT_EQ(chat::cut(std::string(300, 'a')), std::string(256, 'a') + "...");
    // U+1D49C is one letter in two UTF-16 units, here the 256th and 257th.
    const std::string pair = "\xF0\x9D\x92\x9C";
    // Cutting after 256 units would leave half of the pair, so the whole letter goes and 255 units
    // remain. With 254 letters before it the pair ends exactly at the limit and stays.
    EXPECT_EQ(chat::cut(std::string(255, 'a') + pair + "bc"), std::string(255, 'a') + "...");
    EXPECT_EQ(chat::cut(std::string(254, 'a') + pair + "bc"), std::string(254, 'a') + pair + "...");
}

TEST(ChatText, OnlyTheColourTagAroundTheNameStaysMarkup) {
    const std::string line = chat::line(vt::Color{1.0f, 0.5f, 0.0f, 1.0f}, "Gale", "hi there");
    // Channels become two hex digits each: 0.5 * 255 is 127.5, which rounds to 128, or 80.
    EXPECT_EQ(line, "<color=#FF8000FF>Gale:</color> hi there");
    EXPECT_EQ(chat::forDisplay(line), line);
    const std::string zw = "\xE2\x80\x8B";
    // Tags are disarmed by putting zw right after the '<', so the text itself is kept. Spared are
    // the leading colour tag with eight hex digits and the closing tag that follows the name's
    // colon. The tag inside the name and the second colour pair are broken.
    EXPECT_EQ(chat::forDisplay("<color=#FF8000FF>G<b>:</color> <color=#00FF00FF>x</color>"),
              "<color=#FF8000FF>G<" + zw + "b>:</color> <" + zw + "color=#00FF00FF>x<" + zw + "/color>");
    // A colour given by name does not match the expected frame, so the opening and the closing tag
    // are both broken.
    EXPECT_EQ(chat::forDisplay("<color=red>Gale:</color> hi"), "<" + zw + "color=red>Gale:<" + zw + "/color> hi");
}

TEST(ChatText, TheBoxKeepsItsNewestLinesWithin512Units) {
    std::string box;
    // Each line takes 62 units with its line break, so ten lines would need 620. The bound below
    // allows 512 plus one more line, which forces the oldest out.
    for (int i = 0; i < 10; ++i) box = chat::prepend(std::to_string(i) + std::string(60, 'x'), box);
    EXPECT_EQ(box.rfind('9', 0), 0u) << "newest first";
    EXPECT_LE(vt::text::utf16Length(box), 512 + 62);
    EXPECT_EQ(box.find("0xxx"), std::string::npos) << "the oldest went";
    // Muting compares ten characters at most; a shorter id is used whole.
    EXPECT_EQ(chat::mutePrefix("abcdefghijKLMNOP"), "abcdefghij");
    EXPECT_EQ(chat::mutePrefix("short"), "short");
}

// Runs on the fake network in live mode with a small chat panel built by hand. Received lines are
// injected as remote calls and the result is read back from the panel's text.
class ChatTest : public StormFixture {
protected:
    void SetUp() override {
        StormFixture::SetUp();
        useFake();
        MenuNet::VorlMode = static_cast<int>(VorlMode::Live);
        vt::engine().build([&] {
            vt::GameObject* canvas = vt::engine().find("/MainCanvas");
            vt::GameObject& box = vt::engine().createObject("Panel_chat", canvas);
            vt::engine().createObject("Text_lines", &box).addComponent<vt::Text>();
            vt::GameObject& close = vt::engine().createObject("Button_chat_close", canvas);
            // The button starts hidden so that a test can see a shown line bring it up.
            close.setActive(false);
            manager().chatBox = &box;
            manager().chatButtonClose = &close;
        });
    }
    std::string shown() {
        return vt::engine().find("/MainCanvas/Panel_chat/Text_lines")->getComponent<vt::Text>()->text;
    }
    // Plays a chat call that arrives on the given storm. The player in from is the one the network
    // reports, while sender is just text in the payload, so a test can make the two disagree. The
    // message must be written before the sender.
    bool send(VorlUpdate& storm, vt::PlayerRef from, const std::string& msg, const std::string& sender) {
        vt::RpcWriter w;
        w.text(msg);
        w.text(sender);
        return fake->injectRpc(storm.networkId(), 0, VorlUpdate::RPC_CHAT_TO_ALL, from, w.bytes());
    }
};

TEST_F(ChatTest, TheOwnLineShowsAtOnceFramedWithTheColouredName) {
    VorlUpdate& mine = spawnLocal();
    mine.chatToAll("hello <b>all</b>!");
    ASSERT_EQ(fake->sentRpcs.size(), 1u);
    const std::string text = shown();
    EXPECT_EQ(text.rfind("<color=#", 0), 0u);
    // The typed line is cleaned before it is framed: without its brackets, "<b>all" becomes
    // "ball". The line shows without any reply being injected.
    EXPECT_NE(text.find(">Tester:</color> hello ball", 0), std::string::npos) << text;
    EXPECT_TRUE(vt::engine().find("/MainCanvas/Button_chat_close")->activeSelf());
}

// 200 characters stay under the cut at 256 units, so the line is not shortened, yet they take 600
// bytes. The refusal must also keep the line out of the sender's own box.
TEST_F(ChatTest, ALineOverTheProcedureLimitIsRefusedAndNotShown) {
    VorlUpdate& mine = spawnLocal();
    std::string wide;
    for (int i = 0; i < 200; ++i) wide += "字";  // three bytes each: past 512 with the name and the id
    mine.chatToAll(wide);
    EXPECT_TRUE(fake->sentRpcs.empty());
    EXPECT_EQ(shown(), "");
}

TEST_F(ChatTest, OnlyTheSendersOwnAuthorityIsShownAndMutingGoesByTheVerifiedId) {
    VorlUpdate& mine = spawnLocal();
    VorlUpdate& other = spawnRemote({});
    const std::string line = "<color=#FFFFFFFF>Remote:</color> hi";
    send(other, 3, line, "uid-remote");
    EXPECT_EQ(shown(), "") << "a third player cannot speak for the storm";

    // The payload's id is the sender's own claim: muting goes by the id the relay verified.
    mine.MutePlayer("forged-id");
    // The muted "forged-id" appears in the payload, but player 2 is known to the network as
    // "uid-remote", so the line is shown.
    send(other, 2, line, "forged-id");
    EXPECT_EQ(shown(), line + "\n");  // a new line goes on top of the box's text
    mine.MutePlayer("uid-remote");
    mine.MutePlayer("uid-remote");
    EXPECT_EQ(mine.mutedPlayers.size(), 2u) << "no duplicates";
    // The reverse case: the payload claims an id that is not muted, and the line is still dropped
    // because the verified id is.
    send(other, 2, line + " again", "someone-else");
    EXPECT_EQ(shown(), line + "\n");
    EXPECT_TRUE(std::any_of(logLines.begin(), logLines.end(), [](const std::string& l) {
        return l.find("Message from muted player ignored. UID prefix: uid-remote") != std::string::npos;
    }));
    mine.UnmutePlayer("uid-remote");
    send(other, 2, line + " back", "uid-remote");
    EXPECT_EQ(shown().rfind(line + " back", 0), 0u);
}

TEST_F(ChatTest, APlayerSharingTheFirstTenCharactersIsSilencedToo) {
    // The verified id of player 3 begins with the same ten characters as the muted one, and the
    // rest is not compared.
    fake->players[3] = "uid-remoteXYZ";
    VorlUpdate& mine = spawnLocal();
    VorlUpdate& third = spawnRemote({}, 3);
    mine.MutePlayer("uid-remote");
    send(third, 3, "<color=#FFFFFFFF>Third:</color> hey", "x");
    EXPECT_EQ(shown(), "");
}

}  // namespace
