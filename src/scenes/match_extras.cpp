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

const Color GOLD{1.0f, 0.85f, 0.3f, 1.0f};
const Color GREEN{0.3f, 0.85f, 0.45f, 1.0f};

const Color ROW_SHADE{1.0f, 1.0f, 1.0f, 0.06f};
const Color BLOCK_RED{0.75f, 0.25f, 0.25f, 1.0f};
const Color MUTE_GREY{0.35f, 0.40f, 0.50f, 1.0f};
const Color UNMUTE_ORANGE{0.85f, 0.55f, 0.15f, 1.0f};
// Room for 19 rows under the title: a full session of 20 players seen by one of them.
constexpr float ROW_HEIGHT = 24.0f;
constexpr float PANEL_TOP = 290.0f;  // half the panel's height
const Vector2 LIST_SIZE{484.0f, 512.0f};

GameObject* matchCanvas() { return vt::engine().findIncludingInactive("/MainCanvas"); }

// A row button whose label stays clear of its edges; unavailable, it shows the colour the row gives it.
vt::Button& rowButton(GameObject& row, const std::string& name, const std::string& caption, float x, float width, Color color,
                      const vt::Ref<FriendInGameManager>& owner, void (FriendInGameManager::*handler)()) {
    vt::Button& button = addButton(row, name, caption, Vector2{x, 0.0f}, Vector2{width, ROW_HEIGHT - 2.0f}, color);
    button.disabledColor = WHITE;
    insetLabel(button, Vector2{6.0f, 2.0f}, 12);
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
    row.addComponent<vt::Image>().color = ROW_SHADE;
    auto& manager = row.addComponent<FriendInGameManager>();
    const vt::Ref<FriendInGameManager> owner(&manager);

    vt::Text& name = addLabel(row, "NameText", "", Vector2{-167.0f, 0.0f}, Vector2{150.0f, ROW_HEIGHT}, 14);
    name.align = vt::Text::Align::Left;
    name.shrinkToFit = true;
    name.richText = false;  // a display name shows as it was typed
    vt::Button& add = rowButton(row, "Button_addFriend", "ADD FRIEND", -16.0f, 136.0f, BUTTON, owner,
                                &FriendInGameManager::OnAddFriendButtonPressed);
    vt::Button& block = rowButton(row, "Button_block", "BLOCK", 104.0f, 88.0f, BLOCK_RED, owner,
                                  &FriendInGameManager::OnBlockPlayerButtonPressed);
    vt::Button& mute = rowButton(row, "Button_mute", "MUTE", 198.0f, 88.0f, MUTE_GREY, owner, &FriendInGameManager::MutePlayer);
    vt::Button& unmute =
        rowButton(row, "Button_unmute", "UNMUTE", 198.0f, 88.0f, UNMUTE_ORANGE, owner, &FriendInGameManager::UnMutePlayer);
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

// Top middle, under the counters: the two steps with a tick each, and the closing hint.
void buildSoloTutorial(MainManager& manager) {
    GameObject* canvas = matchCanvas();
    if (!canvas) return;
    GameObject& panel = uiObject(*canvas, "Panel_soloTutorial", Vector2{0.0f, 230.0f}, Vector2{520.0f, 110.0f});
    auto& tutorial = panel.addComponent<TutorialSoloMode>();
    GameObject& steps = uiObject(panel, "Panel_steps", Vector2{0.0f}, Vector2{520.0f, 110.0f});
    steps.addComponent<vt::Image>().color = Color{0.05f, 0.07f, 0.12f, 0.75f};
    steps.getComponent<vt::Image>()->raycastTarget = false;
    addLabel(steps, "Text_title", "Tutorial", Vector2{0.0f, 36.0f}, Vector2{500.0f, 30.0f}, 20, GOLD);
    addLabel(steps, "Text_coinStep", "Collect 25 coins", Vector2{-60.0f, 4.0f}, Vector2{300.0f, 30.0f}, 20);
    addLabel(steps, "Text_windStep", "Grow to 200 mph", Vector2{-60.0f, -32.0f}, Vector2{300.0f, 30.0f}, 20);
    GameObject& coinDone = addLabel(steps, "Text_coinDone", "Done!", Vector2{150.0f, 4.0f}, Vector2{120.0f, 30.0f}, 20, GREEN).gameObject();
    GameObject& windDone = addLabel(steps, "Text_windDone", "Done!", Vector2{150.0f, -32.0f}, Vector2{120.0f, 30.0f}, 20, GREEN).gameObject();
    coinDone.setActive(false);
    windDone.setActive(false);
    GameObject& final = addLabel(panel, "Text_final", "Tutorial done! Spend your coins on a symbol in the shop", Vector2{0.0f},
                                 Vector2{520.0f, 40.0f}, 20, GOLD)
                            .gameObject();
    final.setActive(false);
    tutorial.tutorialAllButLast = &steps;
    tutorial.coinTutorialStepUI = &coinDone;
    tutorial.windTutorialStepUI = &windDone;
    tutorial.finalTutorialStepUI = &final;
    manager.tutorialSoloMode = &panel;
}

void buildMatchAdvert() {
    GameObject* board = vt::engine().findIncludingInactive("/MainCanvas/Panel_gameover");
    if (!board) return;
    vt::Button& button = addButton(*board, "Button_advert", "+100 coins: watch an advert", Vector2{0.0f, -300.0f},
                                   Vector2{320.0f, 48.0f}, Color{0.2f, 0.45f, 0.85f, 1.0f});
    button.gameObject().getComponentInChildren<vt::Text>(true)->fontSize = 20;
    auto& advert = button.gameObject().addComponent<RewardAd>();
    advert.coinReward = true;
    GameObject& granted = addLabel(*board, "Text_advertGranted", "Thanks for watching!", Vector2{260.0f, -300.0f}, Vector2{200.0f, 30.0f},
                                   18, GOLD)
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
    panel.getComponent<vt::RectTransform>()->anchoredPosition = Vector2{125.0f, -40.0f};
    addLabel(panel, "Text_title", "Players", Vector2{0.0f, PANEL_TOP - 24.0f}, Vector2{LIST_SIZE.x, 36.0f}, 24, GOLD);
    GameObject& content = uiObject(panel, "Content", Vector2{0.0f, PANEL_TOP - 48.0f - LIST_SIZE.y / 2.0f}, LIST_SIZE);
    auto& list = panel.addComponent<PlayerListManager>();
    list.socialPanelContent = &content;
    list.socialPrefab = PLAYER_ROW_TEMPLATE;
    list.socialUpdateTimer = &panel.addComponent<SocialUpdateTimer>();
    panel.setActive(false);

    vt::Button& open = addButton(*canvas, "Button_social", "Players", Vector2{-570.0f, 170.0f}, Vector2{110.0f, 40.0f});
    insetLabel(open, Vector2{8.0f, 4.0f}, 20);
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
