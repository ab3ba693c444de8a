// The title scene drawn through the offscreen SDL window: the title menu, the sign-in screen and the
// disconnect popup are captured for a look (build/screenshots/) and must draw more than a blank screen;
// the facts of its look (captions inside their buttons, switch icons, button states, the art behind it)
// are checked on the drawn pixels.
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "fakes/fake_game_services.h"
#include "menu/friends_fixture.h"
#include "menu/menu_fixture.h"
#include "platform/sdl/window.h"
#include "render/button_labels.h"
#include "render/screen_colours.h"
#include "scenes/social_panel.h"
#include "scenes/title_shop.h"
#include "scenes/ui_build.h"
#include "render/offscreen_window.h"

namespace {

class TitleRenderTest : public MenuFixture {
protected:
    void SetUp() override {
        MenuFixture::SetUp();
        vt::testing::openOffscreenWindow(window_);
    }
    void TearDown() override {
        window_.reset();
        MenuFixture::TearDown();
    }
    std::string shoot(const std::string& name, const std::filesystem::path& dir = std::filesystem::path(VT_BINARY_DIR) / "screenshots") {
        for (int i = 0; i < 3; ++i) {
            window_->pollEvents();
            window_->frame(1.0f / 60.0f);
        }
        std::filesystem::create_directories(dir);
        const std::string path = (dir / name).string();
        EXPECT_TRUE(vt::sdl::captureScreen(path));
        return path;
    }
    std::unique_ptr<vt::sdl::Window> window_;
};

// A captured picture, read once; pixels addressed as the canvas counts (origin bottom-left).
class Picture {
public:
    explicit Picture(const std::string& path) {
        if (SDL_Surface* loaded = IMG_Load(path.c_str())) {
            s_ = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
            SDL_FreeSurface(loaded);
        }
    }
    ~Picture() {
        if (s_) SDL_FreeSurface(s_);
    }
    SDL_Color at(vt::Vector2 p) const {
        if (!s_) return SDL_Color{0, 0, 0, 0};
        const int x = static_cast<int>(p.x), y = s_->h - 1 - static_cast<int>(p.y);
        const Uint8* px = static_cast<const Uint8*>(s_->pixels) + y * s_->pitch + x * 4;
        return SDL_Color{px[0], px[1], px[2], px[3]};
    }
    // The pixels of a rectangle, every `step` pixels.
    std::vector<SDL_Color> region(vt::Vector2 lo, vt::Vector2 hi, float step) const {
        std::vector<SDL_Color> out;
        for (float y = lo.y; y < hi.y; y += step)
            for (float x = lo.x; x < hi.x; x += step) out.push_back(at({x, y}));
        return out;
    }

private:
    SDL_Surface* s_ = nullptr;
};

SDL_Color pixelAt(const std::string& path, vt::Vector2 at) { return Picture(path).at(at); }

// How many of the pixels differ clearly between two samples of the same places.
int changed(const std::vector<SDL_Color>& a, const std::vector<SDL_Color>& b, int threshold) {
    int n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        n += std::abs(a[i].r - b[i].r) + std::abs(a[i].g - b[i].g) + std::abs(a[i].b - b[i].b) > threshold;
    return n;
}

::testing::AssertionResult sameColour(SDL_Color got, vt::Color want) {
    const int w[3] = {int(want.r * 255.0f + 0.5f), int(want.g * 255.0f + 0.5f), int(want.b * 255.0f + 0.5f)};
    const int g[3] = {got.r, got.g, got.b};
    for (int i = 0; i < 3; ++i)
        if (std::abs(g[i] - w[i]) > 2)
            return ::testing::AssertionFailure() << "drawn (" << g[0] << ", " << g[1] << ", " << g[2] << "), wanted (" << w[0]
                                                 << ", " << w[1] << ", " << w[2] << ")";
    return ::testing::AssertionSuccess();
}

// The middle of an object's rectangle, moved by an offset, in screen pixels.
vt::Vector2 pointIn(const std::string& path, vt::Vector2 offset = vt::Vector2{0.0f}) {
    vt::Vector2 lo, hi;
    vt::engine().findIncludingInactive(path)->getComponent<vt::RectTransform>()->worldRect(lo, hi);
    return (lo + hi) * 0.5f + offset;
}

// A panel over the menu hides what lies under it: its own colour is drawn there, nothing shows through.
TEST_F(TitleRenderTest, PanelsOverTheMenuAreOpaque) {
    signIn();
    MainMenuButtons& menu = loadTitle();
    const std::string play = "/menu_canvas/Middle Buttons/Button_play";
    // Under Play's label, left of its text: the button's own colour.
    EXPECT_TRUE(sameColour(pixelAt(shoot("title_play.png"), pointIn(play, {-125.0f, 0.0f})), scenes::ui::BUTTON));

    menu.SwitchGameMode(5);
    menu.StartGame();
    ASSERT_TRUE(at(scenes::SOLO_START_PANEL)->activeSelf());
    // Play lies under the Solo panel, between the panel's own widgets.
    EXPECT_TRUE(sameColour(pixelAt(shoot("title_solo_panel.png"), pointIn(play, {-125.0f, 0.0f})), scenes::ui::PANEL));

    // The loading overlay over the Welcome panel: its text sits on its own panel.
    auth_->user.reset();
    loadTitle();
    MainMenuButtons::instance()->StartLoading();
    const std::string loadingShot = shoot("title_loading.png");
    const std::string loadingText = std::string(scenes::MENU_LOADING) + "/Panel/Text";
    ASSERT_NE(at(loadingText), nullptr) << "the loading text has no panel of its own";
    EXPECT_TRUE(sameColour(pixelAt(loadingShot, pointIn(std::string(scenes::MENU_LOADING) + "/Panel", {-170.0f, 0.0f})),
                           scenes::ui::PANEL));
}

TEST_F(TitleRenderTest, TitleMenuSignInScreenAndDisconnectPopupDraw) {
    MenuNet::VorlMode = 3;
    signIn();
    loadTitle();
    EXPECT_GT(vt::testing::screenColours(shoot("title_menu.png")), 8u);

    auth_->user.reset();
    loadTitle();
    EXPECT_GT(vt::testing::screenColours(shoot("title_sign_in.png")), 8u);

    MainManager::disconnected = true;
    signIn();
    loadTitle();
    EXPECT_TRUE(at(scenes::DISCONNECT_POPUP)->activeInHierarchy());
    EXPECT_GT(vt::testing::screenColours(shoot("title_disconnected.png")), 8u);
}

TEST_F(TitleRenderTest, TheBoardScreenDrawsItsThreeColumns) {
    auto services = std::make_unique<vt::FakeGameServices>();
    services->signedIn = true;
    services->boards["2026_score"] = {{"Gale-12", 5300}, {"Tempest-4", 9100}};
    services->boards["2026_kills"] = {{"Tempest-4", 15}};
    services->boards["2026_time"] = {{"Gale-12", 42}};
    vt::installGameServices(std::move(services));
    signIn();
    MainMenuButtons& menu = loadTitle();
    menu.BtnRank();
    vt::engine().runFrames(3);
    ASSERT_TRUE(at("/menu_canvas/Panel_leaderboards")->activeInHierarchy());
    const std::string shot = shoot("title_leaderboards.png");
    EXPECT_GT(vt::testing::screenColours(shot), 8u);
    // The menu's right column lies under the board screen's panel (right of its columns), its Friends
    // button under the shade.
    EXPECT_TRUE(sameColour(pixelAt(shot, pointIn(scenes::SHOP_BUTTON, {-4.0f, 20.0f})), scenes::ui::PANEL));
    EXPECT_FALSE(sameColour(pixelAt(shot, pointIn(scenes::SOCIAL_BUTTON, {-64.0f, -20.0f})), scenes::ui::BUTTON));
    vt::installGameServices(nullptr);
}

// The shop, a skin purchase, the daily reward panel and a tutorial step, as a new player sees them.
TEST_F(TitleRenderTest, ShopDailyRewardAndTutorialDraw) {
    const std::filesystem::path shots = std::getenv("VT_SHOTS_DIR") ? std::getenv("VT_SHOTS_DIR") : std::string(VT_BINARY_DIR) + "/screenshots";
    signIn("u1");
    User::loggedIn().userid = "u1";
    User::loggedIn().setCoins(2600);
    docs_->documents["users/u1/public/data"] = vt::DocumentSnapshot{true, 1, {{"coins", 2500}, {"skins", vt::Json::array({1, 0, 0})}}};
    loadTitle();
    EXPECT_TRUE(at(scenes::DAILY_PANEL)->activeSelf());
    EXPECT_GT(vt::testing::screenColours(shoot("daily_reward.png", shots)), 8u);
    at(scenes::DAILY_PANEL)->setActive(false);
    EXPECT_TRUE(at("/menu_canvas/Panel_tutorial/Image_symbolTutorial")->activeSelf());
    EXPECT_GT(vt::testing::screenColours(shoot("tutorial_step.png", shots)), 8u);
    at(scenes::SHOP_BUTTON)->getComponent<vt::Button>()->click();
    vt::engine().runFrames(4);
    EXPECT_GT(vt::testing::screenColours(shoot("shop.png", shots)), 8u);
    at(scenes::skinTilePath(4))->getComponent<vt::Button>()->click();
    vt::engine().runFrames(8);
    EXPECT_TRUE(User::loggedIn().CheckSkinPurchased(4));
    EXPECT_GT(vt::testing::screenColours(shoot("skin_purchase.png", shots)), 8u);
}

// The daily reward's shade and the shop cover the whole menu, the buttons and labels built after them too:
// under the shade the Friends button shows dimmed, and the shop's panel hides the version label.
TEST_F(TitleRenderTest, TheDailyRewardAndTheShopCoverEveryMenuButton) {
    signIn("u1");
    User::loggedIn().userid = "u1";
    loadTitle();
    ASSERT_TRUE(at(scenes::DAILY_PANEL)->activeSelf());
    const vt::Vector2 friends = pointIn(scenes::SOCIAL_BUTTON, {0.0f, 20.0f});  // above its caption
    const SDL_Color shaded = pixelAt(shoot("title_daily_over_menu.png"), friends);
    at(scenes::DAILY_PANEL)->setActive(false);
    const SDL_Color bare = pixelAt(shoot("title_menu_bare.png"), friends);
    const vt::Color expected(0.4f * bare.r / 255.0f, 0.4f * bare.g / 255.0f, 0.4f * bare.b / 255.0f, 1.0f);
    EXPECT_TRUE(sameColour(shaded, expected)) << "the Friends button draws over the daily reward's shade";

    at(scenes::SHOP_BUTTON)->getComponent<vt::Button>()->click();
    const std::string shop = shoot("title_shop_over_menu.png");
    vt::Vector2 lo, hi, panelLo, panelHi;
    at(scenes::VERSION_LABEL)->getComponent<vt::RectTransform>()->worldRect(lo, hi);
    at(std::string(scenes::SHOP_PANEL) + "/Panel")->getComponent<vt::RectTransform>()->worldRect(panelLo, panelHi);
    for (float x = std::max(lo.x, panelLo.x + 8.0f); x < hi.x - 2.0f; x += 3.0f)  // inside the panel's rim
        ASSERT_TRUE(sameColour(pixelAt(shop, {x, (lo.y + hi.y) * 0.5f}), scenes::ui::PANEL)) << "the version label shows on the shop";

    // A symbol's tooltip over the tiles leaves the section heading readable.
    const std::string shopPanel = std::string(scenes::SHOP_PANEL) + "/Panel";
    at(shopPanel + "/Text_tooltip_Earth")->setActive(true);
    window_->frame(1.0f / 60.0f);
    vt::Vector2 tipLo, tipHi, headLo, headHi;
    ASSERT_TRUE(vt::sdl::drawnTextBox(*at(shopPanel + "/Text_tooltip_Earth")->getComponent<vt::Text>(), tipLo, tipHi));
    ASSERT_TRUE(vt::sdl::drawnTextBox(*at(shopPanel + "/Panel_symbols/Text_title")->getComponent<vt::Text>(), headLo, headHi));
    EXPECT_TRUE(tipHi.x <= headLo.x || headHi.x <= tipLo.x || tipHi.y <= headLo.y || headHi.y <= tipLo.y) << "the tooltip covers the heading";
}

// The social panel with a friend who can be joined, an offline friend and a blocked player; then the title
// menu with the Friends button's badge.
TEST_F(TitleRenderTest, TheSocialPanelDrawsOnlineAndOfflineFriendsAndABlockedPlayer) {
    const std::filesystem::path shots = std::getenv("VT_SHOTS_DIR") ? std::getenv("VT_SHOTS_DIR") : std::string(VT_BINARY_DIR) + "/screenshots";
    const auto profile = [this](const std::string& uid, vt::Json data) {
        docs_->documents[Fire::publicDocument(uid)] = vt::DocumentSnapshot{true, 1, std::move(data)};
    };
    profile("me01", {{"friends", {"tempest24", "gale0012"}}, {"blocks", {"squall093"}}});
    profile("gale0012", {{"displayName", "Gale-12"}, {"presence", friendPresence("Live-3", true, 1, 0)}});
    profile("tempest24", {{"displayName", "Tempest-4"}});
    profile("squall093", {{"displayName", "Squall-9"}});
    signIn("me01");
    User::loggedIn().userid = "me01";
    loadTitle();
    at(scenes::DAILY_PANEL)->setActive(false);
    at(scenes::SOCIAL_BUTTON)->getComponent<vt::Button>()->click();
    vt::engine().runFrames(20);
    ASSERT_TRUE(at(scenes::SOCIAL_SHADE)->activeInHierarchy());

    const std::string shot = shoot("title_social.png", shots);
    EXPECT_GT(vt::testing::screenColours(shot), 8u);
    const std::string online = scenes::friendRowPath("gale0012"), offline = scenes::friendRowPath("tempest24");
    ASSERT_TRUE(at(online) && at(offline) && at(scenes::blockedRowPath("squall093")));
    EXPECT_TRUE(sameColour(pixelAt(shot, pointIn(online + "/Image_status")), FriendObjMMFunctions::OnlineColor));
    EXPECT_TRUE(sameColour(pixelAt(shot, pointIn(offline + "/Image_status")), FriendObjMMFunctions::OfflineColor));
    // Left of the captions: the join button is green where the friend can be joined, grey elsewhere.
    EXPECT_TRUE(sameColour(pixelAt(shot, pointIn(online + "/Button_join", {-40.0f, 0.0f})), FriendObjMMFunctions::OnlineColor));
    EXPECT_TRUE(sameColour(pixelAt(shot, pointIn(offline + "/Button_join", {-40.0f, 0.0f})), vt::Color(0.5f, 0.5f, 0.5f, 1.0f)));
    // The online friend heads the list.
    vt::Vector2 onlineLo, onlineHi, offlineLo, offlineHi;
    at(online)->getComponent<vt::RectTransform>()->worldRect(onlineLo, onlineHi);
    at(offline)->getComponent<vt::RectTransform>()->worldRect(offlineLo, offlineHi);
    EXPECT_GT(onlineLo.y, offlineHi.y);

    at(scenes::SOCIAL_CLOSE)->getComponent<vt::Button>()->click();
    EXPECT_TRUE(at(scenes::SOCIAL_BADGE)->activeInHierarchy());
    EXPECT_GT(vt::testing::screenColours(shoot("title_social_badge.png", shots)), 8u);
}

// Every caption keeps clear of its button's edges, in every language and on the rows the social panel
// makes at run time.
TEST_F(TitleRenderTest, EveryCaptionStaysInsideItsButtonInEveryLanguage) {
    for (const char* language : {"English.json", "ChineseSimplified.json", "ChineseTraditional.json", "Japanese.json"}) {
        SCOPED_TRACE(language);
        loadTitle();
        const LocalizationManager& texts = makeLocalization(language);
        vt::GameObject* canvas = at(scenes::MENU_CANVAS);
        ASSERT_EQ(at("/menu_canvas/Panel_mode/Button_online")->getComponentInChildren<vt::Text>()->text,
                  texts.GetLocalizedValue("online_mode"));
        for (const char* row : {scenes::FRIEND_ROW_TEMPLATE, scenes::BLOCKED_ROW_TEMPLATE})
            vt::engine().instantiate(row)->transform().setParent(&canvas->transform(), false);
        for (vt::GameObject* root : {canvas, at(scenes::SESSION_OBJECT)})
            for (const auto& clash : vt::testing::captionsOutsideTheirButtons(*root, scenes::ui::LABEL_PAD_X - 1.0f, 2.0f))
                ADD_FAILURE() << clash;
    }
}

// The two switches draw a different icon in each of their states.
TEST_F(TitleRenderTest, SwitchesShowADifferentIconInEachState) {
    signIn();
    loadTitle();
    for (const char* button : {"/menu_canvas/Button_mute", "/menu_canvas/Button_controls"}) {
        SCOPED_TRACE(button);
        const std::string icon = std::string(button) + "/Image_icon";
        vt::Vector2 lo, hi;
        at(icon)->getComponent<vt::RectTransform>()->worldRect(lo, hi);
        const auto before = Picture(shoot("switch_before.png")).region(lo, hi, 2.0f);
        at(button)->getComponent<vt::Button>()->click();
        const auto after = Picture(shoot("switch_after.png")).region(lo, hi, 2.0f);
        const int differ = changed(before, after, 60);
        EXPECT_GT(differ, static_cast<int>(before.size()) / 20) << "the icon barely changed";
    }
}

// The chosen mode shows the accent face and the others the idle one; a mode button under the mouse shows
// the chosen face and darkens while held.
TEST_F(TitleRenderTest, ModeButtonsShowTheChosenOneAndTheirHoverAndPressedFaces) {
    signIn();
    MainMenuButtons& menu = loadTitle();
    menu.SwitchGameMode(2);
    const std::string live = "/menu_canvas/Panel_mode/Button_online", offline = "/menu_canvas/Panel_mode/Button_offline";
    // Near the left end of each face, away from the caption.
    const vt::Vector2 face{-92.0f, 0.0f};
    const Picture chosen(shoot("modes_chosen.png"));
    EXPECT_TRUE(sameColour(chosen.at(pointIn(offline, face)), scenes::ui::ACCENT));
    EXPECT_TRUE(sameColour(chosen.at(pointIn(live, face)), scenes::ui::SECONDARY));

    vt::Input::setMousePosition(pointIn(live));
    EXPECT_TRUE(sameColour(pixelAt(shoot("modes_hover.png"), pointIn(live, face)), scenes::ui::ACCENT));
    vt::Input::pressMouseButton(0);
    EXPECT_TRUE(sameColour(pixelAt(shoot("modes_pressed.png"), pointIn(live, face)), scenes::ui::pressedOf(scenes::ui::SECONDARY)));
    vt::Input::releaseMouseButton(0);
    shoot("modes_released.png");
    EXPECT_EQ(GlobleDeclaration::vorlMode, VorlMode::Live);
}

// Buttons and panels are rounded: a corner pixel of the face shows what lies behind it.
TEST_F(TitleRenderTest, ButtonAndPanelCornersAreRound) {
    signIn();
    MainMenuButtons& menu = loadTitle();
    menu.SwitchGameMode(5);
    menu.StartGame();
    const Picture shot(shoot("title_corners.png"));
    const std::string button = std::string(scenes::SOLO_START_PANEL) + "/Button_new";
    vt::Vector2 lo, hi;
    at(button)->getComponent<vt::RectTransform>()->worldRect(lo, hi);
    EXPECT_TRUE(sameColour(shot.at({lo.x + 1.0f, hi.y - 2.0f}), scenes::ui::PANEL)) << "the button's corner is square";
    EXPECT_TRUE(sameColour(shot.at({lo.x + 16.0f, (lo.y + hi.y) / 2.0f}), scenes::ui::BUTTON));
    at(scenes::SOLO_START_PANEL)->getComponent<vt::RectTransform>()->worldRect(lo, hi);
    EXPECT_FALSE(sameColour(shot.at({lo.x + 1.0f, hi.y - 2.0f}), scenes::ui::PANEL)) << "the panel's corner is square";
    EXPECT_TRUE(sameColour(shot.at({lo.x + 24.0f, hi.y - 24.0f}), scenes::ui::PANEL));
}

// The menu stands over a picture of the world, not a flat colour, and its storm turns as time passes.
TEST_F(TitleRenderTest, TheMenuStandsOverTheWorldAndItsStormTurns) {
    signIn();
    loadTitle();
    // Above Play, inside the storm and clear of every widget.
    vt::Vector2 lo, hi;
    at("/menu_canvas/Middle Buttons/Button_play")->getComponent<vt::RectTransform>()->worldRect(lo, hi);
    const vt::Vector2 from{lo.x + 64.0f, hi.y + 8.0f}, to{hi.x - 64.0f, hi.y + 88.0f};
    const std::string first = shoot("title_storm_a.png");
    EXPECT_GT(vt::testing::screenColours(first), 200u) << "the menu's background is flat";
    const auto before = Picture(first).region(from, to, 4.0f);
    vt::engine().runFrames(180);
    const int moved = changed(before, Picture(shoot("title_storm_b.png")).region(from, to, 4.0f), 30);
    EXPECT_GT(moved, static_cast<int>(before.size()) / 5) << "the storm has not turned";
}

}  // namespace
