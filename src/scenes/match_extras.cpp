#include "scenes/match_extras.h"

#include "match/hud_widgets.h"
#include "match/main_button_click.h"
#include "match/main_manager.h"
#include "match/player_list.h"
#include "menu/new_ads_manager.h"
#include "menu/tutorials.h"
#include "scenes/ui_build.h"

namespace scenes {
namespace {

using vt::Color;
using vt::GameObject;
using vt::Vector2;
using namespace ui;

// Room for 19 rows under the title: a full session of 20 players seen by one of them.
constexpr float ROW_HEIGHT = 24.0f;
constexpr float PANEL_TOP = 290.0f;  // half the panel's height
const Vector2 LIST_SIZE{456.0f, 512.0f};

GameObject* matchCanvas() { return vt::engine().findIncludingInactive("/MainCanvas"); }

// A row button whose label stays clear of its edges; unavailable, it shows the colour the row gives it.
vt::Button& rowButton(GameObject& row, const std::string& name, const std::string& caption, float x, float width, Color color,
                      const vt::Ref<FriendInGameManager>& owner, void (FriendInGameManager::*handler)()) {
    vt::Button& button = addButton(row, name, caption, Vector2{x, 0.0f}, Vector2{width, ROW_HEIGHT - 2.0f}, color);
    button.disabledColor = WHITE;
    insetLabel(button, Vector2{LABEL_PAD_X, 2.0f}, FONT_SMALL);
    button.onClick.add([owner, handler] {
        if (FriendInGameManager* target = owner.get()) (target->*handler)();
    });
    return button;
}

GameObject& buildPlayerRow(vt::Engine& engine) {
    GameObject& row = engine.createObject("Player");
    auto& rect = row.addComponent<vt::RectTransform>();
    rect.anchorMin = Vector2{0.0f, 1.0f};
    rect.anchorMax = Vector2{1.0f, 1.0f};
    rect.pivot = Vector2{0.5f, 1.0f};
    rect.sizeDelta = Vector2{0.0f, ROW_HEIGHT};
    row.addComponent<vt::Image>().color = ROW;
    auto& manager = row.addComponent<FriendInGameManager>();
    const vt::Ref<FriendInGameManager> owner(&manager);

    vt::Text& name = addLabel(row, "NameText", "", Vector2{-152.0f, 0.0f}, Vector2{136.0f, ROW_HEIGHT}, FONT_SMALL);
    name.align = vt::Text::Align::Left;
    name.shrinkToFit = true;
    name.richText = false;  // a display name shows as it was typed
    vt::Button& add = rowButton(row, "Button_addFriend", "ADD FRIEND", -20.0f, 120.0f, BUTTON, owner,
                                &FriendInGameManager::OnAddFriendButtonPressed);
    vt::Button& block = rowButton(row, "Button_block", "BLOCK", 84.0f, 80.0f, DANGER, owner,
                                  &FriendInGameManager::OnBlockPlayerButtonPressed);
    vt::Button& mute = rowButton(row, "Button_mute", "MUTE", 174.0f, 92.0f, SECONDARY, owner, &FriendInGameManager::MutePlayer);
    vt::Button& unmute = rowButton(row, "Button_unmute", "UNMUTE", 174.0f, 92.0f, ACCENT, owner, &FriendInGameManager::UnMutePlayer);
    unmute.gameObject().setActive(false);

    manager.addFriendButton = &add;
    manager.addFriendText = &buttonLabel(add);
    manager.blockPlayerButton = &block;
    manager.blockFriendText = &buttonLabel(block);
    manager.muteButton = &mute.gameObject();
    manager.unmuteButton = &unmute.gameObject();
    return row;
}

}  // namespace

void placeUnderTheBoard(GameObject& object) {
    if (GameObject* board = vt::engine().findIncludingInactive("/MainCanvas/Panel_gameover"))
        object.transform().setSiblingIndex(board->transform().siblingIndex());
}

// Top middle, under the wind panel: the two steps with a tick each, and the closing hint. It draws under
// the game-over board and the first-play tutorial, which cover the match.
void buildSoloTutorial(MainManager& manager) {
    GameObject* canvas = matchCanvas();
    if (!canvas) return;
    // Under the wind panel, level with the left column's slot, clear of the tips banner.
    const Vector2 size{520.0f, 112.0f};
    GameObject& panel = uiObject(*canvas, "Panel_soloTutorial", Vector2{0.0f, 360.0f - HUD_LEFT_SLOT_TOP - size.y / 2.0f}, size);
    auto& tutorial = panel.addComponent<TutorialSoloMode>();
    GameObject& steps = uiObject(panel, "Panel_steps", Vector2{0.0f}, size);
    addPanelFace(steps, HUD_PANEL).raycastTarget = false;
    addLabel(steps, "Text_title", "Tutorial", Vector2{0.0f, 36.0f}, Vector2{496.0f, 30.0f}, FONT_BODY, ACCENT);
    addLabel(steps, "Text_coinStep", "Collect 25 coins", Vector2{-60.0f, 4.0f}, Vector2{296.0f, 30.0f}, FONT_BODY);
    addLabel(steps, "Text_windStep", "Grow to 200 mph", Vector2{-60.0f, -32.0f}, Vector2{296.0f, 30.0f}, FONT_BODY);
    GameObject& coinDone = addLabel(steps, "Text_coinDone", "Done!", Vector2{152.0f, 4.0f}, Vector2{120.0f, 30.0f}, FONT_BODY, SUCCESS).gameObject();
    GameObject& windDone = addLabel(steps, "Text_windDone", "Done!", Vector2{152.0f, -32.0f}, Vector2{120.0f, 30.0f}, FONT_BODY, SUCCESS).gameObject();
    coinDone.setActive(false);
    windDone.setActive(false);
    vt::Text& finalText = addLabel(panel, "Text_final", "Tutorial done! Spend your coins on a symbol in the shop", Vector2{0.0f},
                                   Vector2{520.0f, 40.0f}, FONT_BODY, ACCENT);
    finalText.shrinkToFit = true;
    addShadow(finalText);
    GameObject& final = finalText.gameObject();
    final.setActive(false);
    tutorial.tutorialAllButLast = &steps;
    tutorial.coinTutorialStepUI = &coinDone;
    tutorial.windTutorialStepUI = &windDone;
    tutorial.finalTutorialStepUI = &final;
    manager.tutorialSoloMode = &panel;
    placeUnderTheBoard(panel);
}

void buildMatchAdvert() {
    GameObject* board = vt::engine().findIncludingInactive("/MainCanvas/Panel_gameover");
    if (!board) return;
    // A match started without the title menu has no advert manager yet; the title's, when there is one,
    // stays and this copy removes itself.
    vt::engine().createObject("NewAdsManager").addComponent<NewAdsManager>();
    vt::Button& button = addButton(*board, "Button_advert", "+100 coins: watch an advert", Vector2{0.0f, -304.0f}, Vector2{320.0f, 48.0f});
    auto& advert = button.gameObject().addComponent<RewardAd>();
    advert.coinReward = true;
    GameObject& granted = addLabel(*board, "Text_advertGranted", "Thanks for watching!", Vector2{272.0f, -304.0f}, Vector2{200.0f, 30.0f},
                                   FONT_CAPTION, ACCENT)
                              .gameObject();
    granted.setActive(false);
    advert.rewardGranted = &granted;
    const vt::Ref<RewardAd> ref(&advert);
    button.onClick.add([ref] {
        if (MainButtonClick* click = MainButtonClick::instance()) click->showAdReward();
        if (RewardAd* a = ref.get()) a->ShowAd();
    });
}

void registerPlayerRowTemplate() { vt::Resources::registerTemplate(PLAYER_ROW_TEMPLATE, buildPlayerRow); }

// The panel sits between the chat and the symbol panel, below the wind HUD; it and its button go under
// the game-over board and the panels after it.
void buildPlayerList() {
    GameObject* canvas = matchCanvas();
    GameObject* gameOver = vt::engine().findIncludingInactive("/MainCanvas/Panel_gameover");
    if (!canvas) return;
    GameObject& panel = addPanel(*canvas, "Panel_social", Vector2{LIST_SIZE.x + 40.0f, 2.0f * PANEL_TOP});
    panel.getComponent<vt::RectTransform>()->anchoredPosition = Vector2{126.0f, -40.0f};
    addLabel(panel, "Text_title", "Players", Vector2{0.0f, PANEL_TOP - 24.0f}, Vector2{LIST_SIZE.x, 36.0f}, FONT_BUTTON, ACCENT);
    GameObject& content = uiObject(panel, "Content", Vector2{0.0f, PANEL_TOP - 48.0f - LIST_SIZE.y / 2.0f}, LIST_SIZE);
    auto& list = panel.addComponent<PlayerListManager>();
    list.socialPanelContent = &content;
    list.socialPrefab = PLAYER_ROW_TEMPLATE;
    list.socialUpdateTimer = &panel.addComponent<SocialUpdateTimer>();
    panel.setActive(false);

    // The left column's slot under the counters and the tips.
    const Vector2 size{112.0f, BUTTON_SMALL};
    vt::Button& open = addButton(*canvas, "Button_social", "Players", Vector2{HUD_EDGE_X + size.x / 2.0f, -HUD_LEFT_SLOT_TOP - size.y / 2.0f}, size);
    anchorAt(open.gameObject(), Vector2{0.0f, 1.0f});
    insetLabel(open, Vector2{LABEL_PAD_X, LABEL_PAD_Y}, FONT_BODY);
    auto& toggle = open.gameObject().addComponent<SocialPanelToggle>();
    toggle.panel = &panel;
    const vt::Ref<SocialPanelToggle> ref(&toggle);
    open.onClick.add([ref] {
        if (SocialPanelToggle* t = ref.get()) t->toggle();
    });
    if (!gameOver) return;
    const int at = gameOver->transform().siblingIndex();
    panel.transform().setSiblingIndex(at);
    open.transform().setSiblingIndex(at);
}

}  // namespace scenes
