/*
 * Builds the shop side of the title menu under the canvas: the right-hand buttons, the tutorial
 * hints, the shop popup with its tiles, the symbol tooltips, the daily reward popup and the
 * version label. The builders create the objects once and store references to many of them in
 * MainMenuButtons or in the components on the tiles, which is how the menu code reaches them
 * later. Click handlers hold a vt::Ref or ask for the menu instance at click time, and check for
 * null before they act. The call order in buildTitleShop matters, both for what draws on top and
 * because the tooltips look up the finished shop panel.
 */
#include "scenes/title_shop.h"

#include "menu/main_menu_buttons.h"
#include "menu/menu_widgets.h"
#include "menu/new_ads_manager.h"
#include "menu/shop.h"
#include "menu/tutorials.h"
#include "platform/ui.h"
#include "scenes/ui_build.h"
#include "storm/vorl_update.h"

namespace scenes {
namespace {

using vt::Color;
using vt::GameObject;
using vt::Vector2;
using namespace ui;

// Indexed by symbol number minus one, since symbols count from 1. The tooltip texts and slots in
// buildTooltips follow the same order, so a change here has to be made there too. SYMBOL_COUNT
// must not exceed these five entries.
const char* const SYMBOL_NAMES[5] = {"Earth", "Shield", "Wind", "Fire", "Lightning"};

// The button sits on parent but hides panel. Callers pass the shade as panel, so the dimming goes
// away together with the box that holds the button.
GameObject& closeButton(GameObject& parent, GameObject& panel, Vector2 position, const std::string& caption = "Close") {
    const vt::Ref<GameObject> ref(&panel);
    vt::Button& close = addButton(parent, "Button_close", caption, position, Vector2{176.0f, 48.0f}, SECONDARY);
    close.onClick.add([ref] {
        if (GameObject* p = ref.get()) p->setActive(false);
    });
    return close.gameObject();
}

// Each tile is a button as a whole, with a smaller upgrade button on it; both act on the tile's
// own SymbolButton. Tile centres run from -416 to 416 in steps of 208, so tiles 190 wide leave
// gaps of 18 and stay inside the row's 1040.
void buildSymbolTiles(GameObject& shop) {
    GameObject& row = uiObject(shop, "Panel_symbols", Vector2{0.0f, 150.0f}, Vector2{1040.0f, 200.0f});
    // The headings stand at the left: the symbol tooltips show in the middle above the tiles.
    addLabel(row, "Text_title", "Symbols", Vector2{-440.0f, 112.0f}, Vector2{160.0f, 36.0f}, FONT_HEADING, ACCENT);
    for (int n = 1; n <= shop::SYMBOL_COUNT; ++n) {
        GameObject& tile = uiObject(row, "Symbol_" + std::to_string(n), Vector2{-416.0f + 208.0f * (n - 1), 0.0f}, Vector2{190.0f, 180.0f});
        addPanelFace(tile, ROW);
        auto& symbol = tile.addComponent<SymbolButton>();
        symbol.symbolNum = n;
        const vt::Ref<SymbolButton> ref(&symbol);
        tile.addComponent<vt::Button>().onClick.add([ref] {
            if (SymbolButton* s = ref.get()) s->SymbolClick();
        });
        GameObject& icon = uiObject(tile, "Image_icon", Vector2{0.0f, 30.0f}, Vector2{84.0f, 84.0f});
        auto& iconImage = icon.addComponent<vt::Image>();
        iconImage.sprite = "symbol/new/sb_" + std::to_string(n) + "_w";
        // The icon lies over the tile's button, so it must not catch the pointer itself; the
        // labels are set the same way in addLabel.
        iconImage.raycastTarget = false;
        addLabel(tile, "Text_name", SYMBOL_NAMES[n - 1], Vector2{0.0f, -26.0f}, Vector2{176.0f, 28.0f}, FONT_BODY);
        // The coin word, the price and the upgrade button share the strip at y -60 and overlap.
        // All of them are left active here, and SymbolButton gets a reference to each.
        symbol.coin = &addLabel(tile, "Text_coin", "coins", Vector2{40.0f, -60.0f}, Vector2{80.0f, 28.0f}, FONT_CAPTION, ACCENT).gameObject();
        symbol.purchasedText = &addLabel(tile, "Text_price", std::to_string(MainMenuButtons::SYMBOL_PRICE), Vector2{-20.0f, -60.0f},
                                         Vector2{80.0f, 28.0f}, FONT_BODY, ACCENT);
        vt::Button& upgrade = addButton(tile, "Button_upgrade", "", Vector2{0.0f, -60.0f}, Vector2{168.0f, 36.0f}, SUCCESS);
        upgrade.onClick.add([ref] {
            if (SymbolButton* s = ref.get()) s->UpgradeClick();
        });
        // The price text starts with four blanks: room for the caption on its left.
        addLabel(upgrade.gameObject(), "Text_caption", "Up", Vector2{-52.0f, 0.0f}, Vector2{40.0f, 28.0f}, FONT_CAPTION);
        // buttonLabel looks for the child named "Text", which addButton creates even for an empty
        // caption. The extra label is therefore called "Text_caption"; naming it "Text" as well
        // would make this lookup ambiguous.
        symbol.upgradePrice = &buttonLabel(upgrade);
        symbol.upgradeButton = &upgrade.gameObject();
    }
}

// Tiles are added in skin order, so index k in both skinButtonList and the outlines' skinIcons
// belongs to skin k. Keep the loop free of skips, or the two lists drift away from the skin
// numbers.
void buildSkinTiles(GameObject& shop, MainMenuButtons& menu) {
    GameObject& grid = uiObject(shop, "Panel_skins", Vector2{0.0f, -120.0f}, Vector2{1040.0f, 300.0f});
    addLabel(grid, "Text_title", "Skins", Vector2{-440.0f, 152.0f}, Vector2{160.0f, 36.0f}, FONT_HEADING, ACCENT);
    auto& outlines = grid.addComponent<SkinSelectionMainMenu>();
    menu.skinMenu = &outlines;
    // The list lives in the menu, not in the new grid, so entries from before are dropped first;
    // otherwise index k would no longer mean skin k.
    menu.skinButtonList.clear();
    for (int k = 0; k < shop::SKIN_COUNT; ++k) {
        // Ten tiles to a row, in two rows. Skin 13 has column 3, so x is -468 + 312 = -156, and y
        // is -75. The second row takes everything from 10 up, so a skin number of 20 or more would
        // land on top of an earlier tile.
        const Vector2 at{-468.0f + 104.0f * static_cast<float>(k % 10), k < 10 ? 60.0f : -75.0f};
        GameObject& tile = uiObject(grid, "Skin_" + std::to_string(k), at, Vector2{96.0f, 124.0f});
        addPanelFace(tile, ROW);
        auto& skin = tile.addComponent<SkinButton>();
        skin.skinNum = k;
        skin.skinCost = skinPrice(k);
        skin.skinMenu = &outlines;
        const vt::Ref<SkinButton> ref(&skin);
        tile.addComponent<vt::Button>().onClick.add([ref] {
            if (SkinButton* s = ref.get()) s->SkinClick();
        });
        GameObject& icon = uiObject(tile, "Image_icon", Vector2{0.0f, 16.0f}, Vector2{80.0f, 80.0f});
        auto& image = icon.addComponent<vt::Image>();
        // Skins count from 0 here, while skinTexture is asked with a number that starts at 1.
        image.sprite = VorlUpdate::skinTexture(k + 1);
        image.raycastTarget = false;
        // The outline sits on the icon, not on the tile, and starts switched off. The icon is what
        // goes into skinIcons, so the selection component can reach the outline through it.
        auto& outline = icon.addComponent<vt::Outline>();
        outline.effectColor = ACCENT;
        outline.effectDistance = Vector2{4.0f, -4.0f};
        outline.setEnabled(false);
        outlines.skinIcons.push_back(&icon);
        // The reward skin costs 0 coins, so its label names the condition instead of a price.
        const std::string price = k == shop::REWARD_SKIN ? "25 levels" : std::to_string(skin.skinCost);
        skin.upgradePrice = &addLabel(tile, "Text_price", price, Vector2{0.0f, -46.0f}, Vector2{88.0f, 26.0f}, FONT_CAPTION, ACCENT);
        // Takes the same place as the price label, so the two should not show together; this one
        // starts hidden.
        skin.purchasedText = &addLabel(tile, "Text_owned", "Owned", Vector2{0.0f, -46.0f}, Vector2{88.0f, 26.0f}, FONT_CAPTION, TEXT_DIM);
        skin.purchasedText->gameObject().setActive(false);
        // The default skin is everyone's from the start.
        skin.unlocked = k == 0;
        menu.skinButtonList.push_back(&tile);
    }
}

// The shade carries the name "Panel_shop" and the box inside it is "Panel". SHOP_PANEL, the tile
// paths and the lookup in buildTooltips all rely on these names.
void buildShopPanel(GameObject& canvas, MainMenuButtons& menu) {
    GameObject& shade = addShade(canvas, "Panel_shop");
    GameObject& panel = addPanel(shade, "Panel", Vector2{1120.0f, 680.0f});
    addLabel(panel, "Text_title", "Shop", Vector2{0.0f, 304.0f}, Vector2{400.0f, 48.0f}, FONT_TITLE);
    auto& coins = addLabel(panel, "Text_coins", "", Vector2{416.0f, 304.0f}, Vector2{224.0f, 40.0f}, FONT_HEADING, ACCENT);
    coins.gameObject().addComponent<CoinsPull>();
    buildSymbolTiles(panel);
    buildSkinTiles(panel, menu);
    closeButton(panel, shade, Vector2{0.0f, -300.0f});
    shade.setActive(false);
}

// Returns the column because the tutorial keeps a reference to it.
GameObject& buildRightButtons(GameObject& canvas) {
    GameObject& column = uiObject(canvas, "Panel_rightButtons", Vector2{MENU_RIGHT_X, -40.0f}, Vector2{144.0f, 224.0f});
    const Vector2 size{144.0f, 52.0f};
    auto& toggle = column.addComponent<PanelToggle>();
    const vt::Ref<PanelToggle> toggleRef(&toggle);
    // The shop panel is looked up at click time, since it is not built yet when this handler is
    // added. The lookup has to include inactive objects because the shop starts hidden.
    addButton(column, "Button_shop", "Shop", Vector2{0.0f, 64.0f}, size, ACCENT).onClick.add([toggleRef] {
        if (MainMenuButtons* m = MainMenuButtons::instance()) m->ButtonSFX();
        if (PanelToggle* t = toggleRef.get()) t->TogglePanel(vt::engine().findIncludingInactive(SHOP_PANEL));
    });
    addButton(column, "Button_share", "Share", Vector2{0.0f, 0.0f}, size, SUCCESS).onClick.add([] {
        if (MainMenuButtons* m = MainMenuButtons::instance()) m->ShareButtonClick();
    });
    vt::Button& advert = addButton(column, "Button_advert", "+100 coins", Vector2{0.0f, -64.0f}, size);
    // Stands below the button's face: the button is 52 high, so its lower edge is at -26, and this
    // text spans -28 to -48.
    addShadow(addLabel(advert.gameObject(), "Text_watch", "watch an advert", Vector2{0.0f, -38.0f}, Vector2{160.0f, 20.0f}, FONT_SMALL,
                       TEXT_DIM));
    auto& reward = advert.gameObject().addComponent<RewardAd>();
    reward.coinReward = true;
    GameObject& granted = addLabel(column, "Text_granted", "Thanks!", Vector2{0.0f, -128.0f}, Vector2{144.0f, 24.0f}, FONT_CAPTION, ACCENT).gameObject();
    granted.setActive(false);
    reward.rewardGranted = &granted;
    const vt::Ref<RewardAd> rewardRef(&reward);
    advert.onClick.add([rewardRef] {
        if (MainMenuButtons* m = MainMenuButtons::instance()) m->ButtonSFX();
        if (RewardAd* r = rewardRef.get()) r->ShowAd();
    });
    return column;
}

void buildDailyPanel(GameObject& canvas, MainMenuButtons& menu) {
    GameObject& shade = addShade(canvas, "Panel_dailyLogin");
    GameObject& panel = addPanel(shade, "Panel", Vector2{864.0f, 384.0f});
    addLabel(panel, "Text_title", "Daily reward", Vector2{0.0f, 136.0f}, Vector2{496.0f, 56.0f}, FONT_TITLE);
    addLabel(panel, "Text_message", "Come back every day: the fifth day pays the most.", Vector2{0.0f, 88.0f}, Vector2{784.0f, 32.0f},
             FONT_BODY, TEXT_DIM);
    vt::Ref<GameObject>* marks[5] = {&menu.day1Checkmark, &menu.day2Checkmark, &menu.day3Checkmark, &menu.day4Checkmark,
                                     &menu.day5Checkmark};
    // These numbers feed only the labels below; changing them alters what is shown, not what is
    // paid.
    const int rewards[5] = {100, 200, 300, 400, 1000};
    for (int d = 0; d < 5; ++d) {
        GameObject& day = uiObject(panel, "Day_" + std::to_string(d + 1), Vector2{-320.0f + 160.0f * d, -10.0f}, Vector2{140.0f, 150.0f});
        addPanelFace(day, ROW);
        addLabel(day, "Text_day", "Day " + std::to_string(d + 1), Vector2{0.0f, 48.0f}, Vector2{128.0f, 30.0f}, FONT_BODY);
        addLabel(day, "Text_reward", std::to_string(rewards[d]), Vector2{0.0f, 0.0f}, Vector2{128.0f, 40.0f}, FONT_HEADING, ACCENT);
        GameObject& mark = uiObject(day, "Image_checkmark", Vector2{0.0f, -48.0f}, Vector2{120.0f, 32.0f});
        addButtonFace(mark);
        // addButtonFace leaves the image white for a button to tint. This mark has no Button, so
        // it is coloured directly.
        mark.getComponent<vt::Image>()->color = SUCCESS;
        addLabel(mark, "Text", "Collected", Vector2{0.0f}, Vector2{104.0f, 28.0f}, FONT_CAPTION);
        mark.setActive(false);
        *marks[d] = &mark;
    }
    // The caption differs, but the click does just what the other close button does: it hides the
    // shade.
    closeButton(panel, shade, Vector2{0.0f, -140.0f}, "Collect");
    shade.setActive(false);
    menu.dailyLoginPanel = &shade;
}

// The title tutorial: step 0 asks to sign in, step 1 points at the shop, the symbol hint asks for a first
// symbol and the closing hint follows the first purchase.
void buildTutorial(GameObject& canvas, MainMenuButtons& menu, GameObject& rightButtons) {
    // The overlay has no image, only a rectangle that holds the hints. It stays active while each
    // hint box starts hidden, so showing a hint takes just activating its box.
    GameObject& overlay = uiObject(canvas, "Panel_tutorial", Vector2{0.0f}, Vector2{1280.0f, 720.0f});
    auto& tutorial = overlay.addComponent<Tutorial>();
    tutorial.tutorial = &overlay;
    tutorial.rightButtonsUI = &rightButtons;
    const auto hint = [&](const std::string& name, const std::string& text, Vector2 at) -> GameObject& {
        // The width depends on the name: the symbol hint gets 300, the others 560. Renaming that
        // hint without changing this test would make its box wide.
        const float width = name == "Image_symbolTutorial" ? 300.0f : 560.0f;
        GameObject& box = uiObject(overlay, name, at, Vector2{width, 56.0f});
        addPanelFace(box, Color{PANEL.r, PANEL.g, PANEL.b, 0.94f});
        vt::Text& line = addLabel(box, "Text", text, Vector2{0.0f}, Vector2{width - 2.0f * LABEL_PAD_X, 48.0f}, FONT_BODY, ACCENT);
        line.shrinkToFit = true;
        // The click handler outlives this function, so it keeps its own reference by value instead
        // of using the lambda's captured locals.
        const vt::Ref<GameObject> ref(&box);
        box.addComponent<vt::Button>().onClick.add([ref] {
            if (GameObject* b = ref.get()) b->setActive(false);
        });
        box.setActive(false);
        return box;
    };
    // Step 0 and the closing hint sit between Play and the account panel.
    tutorial.steps.push_back(&hint("Step_0", "Sign in first: your coins and symbols stay with your account", Vector2{0.0f, -107.0f}));
    // The position in steps is the step number, so the push order counts.
    tutorial.steps.push_back(&hint("Step_1", "Earn coins in Solo, then spend them in the Shop", Vector2{0.0f, 60.0f}));
    tutorial.symbolTutorial = &hint("Image_symbolTutorial", "Buy a symbol in the Shop ->", Vector2{312.0f, 24.0f});
    tutorial.finalTutorial = &hint("Image_finalTutorial", "Well done! Pick your symbol, then Play", Vector2{0.0f, -107.0f});
    menu.tutorial = &tutorial;
}

void buildTooltips(GameObject& canvas, MainMenuButtons& menu) {
    const char* texts[5] = {"Earth: shakes the ground under other storms", "Shield: holds off damage for a while",
                            "Wind: pushes storms away", "Fire: burns what it touches", "Lightning: strikes from afar"};
    // Slot i belongs to SYMBOL_NAMES[i]. The second pair is Shield with iceTooltip, so match them
    // by position and not by name.
    vt::Ref<GameObject>* slots[5] = {&menu.earthTooltip, &menu.iceTooltip, &menu.windTooltip, &menu.fireTooltip,
                                     &menu.lightningTooltip};
    // Needs buildShopPanel to have run, and must include inactive objects because the shop is
    // hidden by then. If the panel is not found, the tips go on the canvas.
    GameObject* shop = vt::engine().findIncludingInactive("/menu_canvas/Panel_shop/Panel");
    GameObject& parent = shop ? *shop : canvas;
    for (int i = 0; i < 5; ++i) {
        // All five tips share one place. In the panel it spans y 250 to 278, just above the tiles,
        // whose top edge is at 240.
        GameObject& tip = addLabel(parent, std::string("Text_tooltip_") + SYMBOL_NAMES[i], texts[i], Vector2{0.0f, 264.0f},
                                   Vector2{896.0f, 28.0f}, FONT_BODY, ACCENT)
                              .gameObject();
        tip.addComponent<DisableAfterSeconds>().seconds = 3.0f;
        tip.setActive(false);
        *slots[i] = &tip;
    }
}

}  // namespace

// Symbols count from 1 and skins from 0, matching the object names given by the tile builders.
std::string symbolTilePath(int symbol) { return std::string(SHOP_PANEL) + "/Panel/Panel_symbols/Symbol_" + std::to_string(symbol); }
std::string skinTilePath(int skin) { return std::string(SHOP_PANEL) + "/Panel/Panel_skins/Skin_" + std::to_string(skin); }

// Skins below 10 cost 1000, 10 to 14 cost 2000 and the rest 3000, so skin 14 gives 2000 and skin
// 15 gives 3000. The default and reward skins are tested first, or they would fall into one of
// these bands.
int skinPrice(int skin) {
    if (skin == 0 || skin == shop::REWARD_SKIN) return 0;
    return skin < 10 ? 1000 : skin < 15 ? 2000 : 3000;
}

// The canvas has to be the object at "/menu_canvas", since the shop is found by that path.
void buildTitleShop(GameObject& canvas, MainMenuButtons& menu) {
    // One advert manager lives on across scenes; the copy of a later title scene removes itself.
    vt::engine().createObject("NewAdsManager").addComponent<NewAdsManager>();
    // Set menu.coinValueText before this call; when it is empty the label is skipped and gets no
    // CoinsPull.
    if (vt::Text* coins = menu.coinValueText.get()) coins->gameObject().addComponent<CoinsPull>();
    // Later siblings draw on top: the shop covers the buttons and the hints, the daily panel covers all.
    GameObject& rightButtons = buildRightButtons(canvas);
    buildTutorial(canvas, menu, rightButtons);
    buildShopPanel(canvas, menu);
    buildTooltips(canvas, menu);
    buildDailyPanel(canvas, menu);
    vt::Text& version = addLabel(canvas, "Text_version", "", Vector2{-520.0f, MENU_BOTTOM_Y + 12.0f}, Vector2{240.0f, 24.0f}, FONT_CAPTION, TEXT_DIM);
    addShadow(version);
    version.gameObject().addComponent<VersionNumberPull>();
}

}  // namespace scenes
