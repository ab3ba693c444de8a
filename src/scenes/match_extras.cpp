#include "scenes/match_extras.h"

#include "match/main_button_click.h"
#include "match/main_manager.h"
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

GameObject* matchCanvas() { return vt::engine().findIncludingInactive("/MainCanvas"); }

// A see-through dark card that lets presses through to the map.
void backdrop(GameObject& object) {
    auto& image = object.addComponent<vt::Image>();
    image.color = Color{0.05f, 0.07f, 0.12f, 0.75f};
    image.raycastTarget = false;
}

}  // namespace

void placeUnderTheBoard(GameObject& object) {
    if (GameObject* board = vt::engine().findIncludingInactive("/MainCanvas/Panel_gameover"))
        object.transform().setSiblingIndex(board->transform().siblingIndex());
}

// Top middle, under the HUD and clear of the tips: the two steps with a tick each, and the closing hint.
// It draws under the game-over board and the first-play tutorial, which cover the match.
void buildSoloTutorial(MainManager& manager) {
    GameObject* canvas = matchCanvas();
    if (!canvas) return;
    GameObject& panel = uiObject(*canvas, "Panel_soloTutorial", Vector2{0.0f, 165.0f}, Vector2{460.0f, 110.0f});
    auto& tutorial = panel.addComponent<TutorialSoloMode>();
    GameObject& steps = uiObject(panel, "Panel_steps", Vector2{0.0f}, Vector2{460.0f, 110.0f});
    backdrop(steps);
    addLabel(steps, "Text_title", "Tutorial", Vector2{0.0f, 36.0f}, Vector2{440.0f, 30.0f}, 20, GOLD);
    addLabel(steps, "Text_coinStep", "Collect 25 coins", Vector2{-60.0f, 4.0f}, Vector2{300.0f, 30.0f}, 20);
    addLabel(steps, "Text_windStep", "Grow to 200 mph", Vector2{-60.0f, -32.0f}, Vector2{300.0f, 30.0f}, 20);
    GameObject& coinDone = addLabel(steps, "Text_coinDone", "Done!", Vector2{150.0f, 4.0f}, Vector2{120.0f, 30.0f}, 20, GREEN).gameObject();
    GameObject& windDone = addLabel(steps, "Text_windDone", "Done!", Vector2{150.0f, -32.0f}, Vector2{120.0f, 30.0f}, 20, GREEN).gameObject();
    coinDone.setActive(false);
    windDone.setActive(false);
    GameObject& final = uiObject(panel, "Panel_final", Vector2{0.0f}, Vector2{460.0f, 70.0f});
    backdrop(final);
    addLabel(final, "Text", "Tutorial done!\nSpend your coins on a symbol in the shop", Vector2{0.0f}, Vector2{440.0f, 60.0f}, 20, GOLD);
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

}  // namespace scenes
