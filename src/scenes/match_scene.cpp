#include "scenes/match_scene.h"

#include <cmath>
#include <string>

#include "match/hud_widgets.h"
#include "match/main_manager.h"
#include "match/world_look.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "storm/extra_attack_button.h"
#include "storm/fps_display.h"
#include "storm/symact_update.h"
#include "scenes/survivor_room.h"
#include "scenes/ui_build.h"
#include "scenes/match_extras.h"
#include "scenes/world_templates.h"
#include "match/main_button_click.h"
#include "storm/storm_templates.h"
#include "storm/camera_follow.h"

namespace scenes {
namespace {

using vt::Color;
using vt::GameObject;
using vt::Vector2;
using vt::Vector3;

using namespace ui;

// The speed indicator slides along the HUD's width, up to 560 at 200 mph and above.
constexpr float HUD_WIDTH = 560.0f;
// The rank board's width and closed height, as its own code sizes it.
constexpr float RANK_WIDTH = 180.0f;
constexpr float RANK_HEIGHT = 40.0f;
const Vector2 SKILL_SIZE{90.0f, 64.0f};

// Anchors, in the parent's rectangle.
const Vector2 TOP_LEFT{0.0f, 1.0f};
const Vector2 TOP{0.5f, 1.0f};
const Vector2 TOP_RIGHT{1.0f, 1.0f};
const Vector2 CENTER{0.5f, 0.5f};
const Vector2 BOTTOM_RIGHT{1.0f, 0.0f};
const Vector2 BOTTOM_LEFT{0.0f, 0.0f};

// ---- small builders --------------------------------------------------------------------------------

GameObject& uiObject(GameObject& parent, const std::string& name, Vector2 anchor, Vector2 position, Vector2 size) {
    GameObject& object = vt::engine().createObject(name, &parent);
    auto& rect = object.addComponent<vt::RectTransform>();
    rect.anchorMin = anchor;
    rect.anchorMax = anchor;
    rect.pivot = Vector2{0.5f};
    rect.anchoredPosition = position;
    rect.sizeDelta = size;
    return object;
}

// An object stretched over its whole parent.
GameObject& uiFill(GameObject& parent, const std::string& name) {
    GameObject& object = uiObject(parent, name, CENTER, Vector2{0.0f}, Vector2{0.0f});
    auto* rect = object.getComponent<vt::RectTransform>();
    rect->anchorMin = Vector2{0.0f};
    rect->anchorMax = Vector2{1.0f};
    return object;
}

vt::Text& addText(GameObject& object, const std::string& text, int fontSize,
                  vt::Text::Align align = vt::Text::Align::Center, Color color = WHITE) {
    auto& label = object.addComponent<vt::Text>();
    label.text = text;
    label.fontSize = fontSize;
    label.align = align;
    label.color = color;
    return label;
}

GameObject& textObject(GameObject& parent, const std::string& name, Vector2 anchor, Vector2 position, Vector2 size,
                       const std::string& text, int fontSize, vt::Text::Align align = vt::Text::Align::Center,
                       Color color = WHITE) {
    GameObject& object = uiObject(parent, name, anchor, position, size);
    addText(object, text, fontSize, align, color);
    return object;
}

GameObject& imageObject(GameObject& parent, const std::string& name, Vector2 anchor, Vector2 position, Vector2 size,
                        Color color, const std::string& sprite = "") {
    GameObject& object = uiObject(parent, name, anchor, position, size);
    auto& image = object.addComponent<vt::Image>();
    image.color = color;
    image.sprite = sprite;
    return object;
}

vt::Image& addImage(GameObject& object, Color color) {
    auto& image = object.addComponent<vt::Image>();
    image.color = color;
    return image;
}

// A rounded button with its caption as the child "Text".
GameObject& buttonObject(GameObject& parent, const std::string& name, Vector2 anchor, Vector2 position, Vector2 size,
                         const std::string& caption, Color color = BUTTON) {
    GameObject& object = uiObject(parent, name, anchor, position, size);
    addButtonFace(object);
    setFaceColours(object.addComponent<vt::Button>(), color);
    addCaption(object, caption, size);
    return object;
}

// A HUD panel's rounded face, dark and see-through so the map shows under it.
GameObject& panelObject(GameObject& parent, const std::string& name, Vector2 anchor, Vector2 position, Vector2 size,
                        Color color = HUD_PANEL) {
    GameObject& object = uiObject(parent, name, anchor, position, size);
    addPanelFace(object, color);
    return object;
}

// The HUD's handler on "/MainCanvas" answers the button; none is there before the canvas is built.
void callOnClick(GameObject& button, void (MainButtonClick::*handler)()) {
    button.getComponent<vt::Button>()->onClick.add([handler] {
        if (MainButtonClick* clicks = MainButtonClick::instance()) (clicks->*handler)();
    });
}

// The keyboard hint on a button's corner; the set-up hides these on every device.
GameObject& keyTip(GameObject& button, const std::string& key) {
    GameObject& tip = textObject(button, "keytip", TOP_RIGHT, Vector2{-10.0f, -10.0f}, Vector2{24.0f, 20.0f}, key, FONT_SMALL);
    tip.setTag("TAG_KEYTIP");
    return tip;
}

// ---- the match canvas: one function per panel ------------------------------------------------------
//
// The HUD lies on one grid (ui_style.h): the top row holds the counters, the wind panel and the rank
// board; the left column the tips banner and the player list's button under the counters; the right
// column the skill buttons over the symbol panel; the bottom row the chat. Every group keeps the HUD's
// edges and a GAP from its neighbours; the panels are dark and see-through, so text reads over sea and
// land alike.

constexpr float COUNTERS_WIDTH = 240.0f;
constexpr float COUNTERS_HEIGHT = 80.0f;
constexpr float HUD_HEIGHT = HUD_TOP_ROW;

// Coin and score counters, top left on a panel of their own: the caption carries the number as its
// child "Text_value".
void buildCounters(GameObject& canvas, MainManager& manager) {
    panelObject(canvas, "Panel_counters", TOP_LEFT, Vector2{HUD_EDGE_X + COUNTERS_WIDTH / 2.0f, -HUD_EDGE_Y - COUNTERS_HEIGHT / 2.0f},
                Vector2{COUNTERS_WIDTH, COUNTERS_HEIGHT})
        .getComponent<vt::Image>()
        ->raycastTarget = false;
    // Captions from 44 to 112 of the panel, numbers from 116 to its inner right edge.
    const auto row = [&](const char* name, const char* caption, float y, Color color) -> GameObject& {
        GameObject& text = textObject(canvas, name, TOP_LEFT, Vector2{HUD_EDGE_X + 78.0f, y}, Vector2{68.0f, 32.0f}, caption,
                                      FONT_BODY, vt::Text::Align::Left, color);
        GameObject& value = textObject(text, "Text_value", CENTER, Vector2{96.0f, 0.0f}, Vector2{112.0f, 32.0f}, "0", FONT_BUTTON,
                                       vt::Text::Align::Left, color);
        for (GameObject* t : {&text, &value}) t->getComponent<vt::Text>()->shrinkToFit = true;
        return text;
    };
    GameObject& coin = row("Text_coin", "Coins", -HUD_EDGE_Y - 20.0f, ACCENT);
    imageObject(coin, "Image_coin", CENTER, Vector2{-50.0f, 0.0f}, Vector2{28.0f, 28.0f}, WHITE, "ui/icon_coin");
    manager.textCoin = &coin.transform().find("Text_value")->gameObject();
    manager.textScore = &row("Text_score", "Score", -HUD_EDGE_Y - 60.0f, WHITE).transform().find("Text_value")->gameObject();
}

// The storm's wind speed and category, top centre, with the speed indicator and the three property bars.
// Rows from the top: the indicator's strip, the speed with its label, the name and the category, the
// bars. Each text has its own stretch of a row and shrinks to fit it, so none runs into another at any
// value (wind up to 5 digits, names of 16 characters, every language).
void buildHud(GameObject& canvas, MainManager& manager) {
    GameObject& hud = panelObject(canvas, "Panel_hud", TOP, Vector2{0.0f, -HUD_EDGE_Y - HUD_HEIGHT / 2.0f}, Vector2{HUD_WIDTH, HUD_HEIGHT});
    const auto fitted = [](GameObject& object) -> GameObject& {
        object.getComponent<vt::Text>()->shrinkToFit = true;
        return object;
    };
    fitted(textObject(hud, "Text_mph", CENTER, Vector2{-66.0f, 6.0f}, Vector2{124.0f, 36.0f}, "30", FONT_HEADING, vt::Text::Align::Right));
    fitted(textObject(hud, "Text_winds", CENTER, Vector2{58.0f, 2.0f}, Vector2{108.0f, 24.0f}, "mph", FONT_CAPTION, vt::Text::Align::Left,
                      TEXT_DIM));
    fitted(textObject(hud, "Text_name", BOTTOM_LEFT, Vector2{140.0f, 22.0f}, Vector2{256.0f, 20.0f}, "", FONT_CAPTION, vt::Text::Align::Left));
    fitted(textObject(hud, "Text_cat", BOTTOM_RIGHT, Vector2{-140.0f, 22.0f}, Vector2{256.0f, 20.0f}, "", FONT_CAPTION, vt::Text::Align::Right,
                      ACCENT));
    imageObject(hud, "Image_indc", TOP_LEFT, Vector2{0.0f, -9.8f}, Vector2{6.0f, 14.0f}, WHITE);
    const Color barColors[3] = {{0.9f, 0.25f, 0.25f, 1.0f}, {0.25f, 0.85f, 0.3f, 1.0f}, {0.25f, 0.45f, 0.95f, 1.0f}};
    vt::Ref<GameObject>* bars[3] = {&manager.imagePropertyR, &manager.imagePropertyG, &manager.imagePropertyB};
    const char* names[3] = {"Image_propertyR", "Image_propertyG", "Image_propertyB"};
    for (int i = 0; i < 3; ++i) {
        GameObject& bar = imageObject(hud, names[i], BOTTOM_LEFT, Vector2{100.0f + 180.0f * static_cast<float>(i), 8.0f},
                                      Vector2{168.0f, 6.0f}, barColors[i]);
        bar.getComponent<vt::Image>()->fillAmount = 0.0f;
        *bars[i] = &bar;
    }
}

// The tips banner under the counters: a left bar, the message block and the time block. Both blocks
// wait just left of the banner and slide in when a tip shows.
void buildTips(GameObject& canvas, MainManager& manager) {
    GameObject& tips = uiObject(canvas, "Panel_tips", TOP_LEFT, Vector2{HUD_EDGE_X + 200.0f, -HUD_TIPS_TOP - 35.0f}, Vector2{400.0f, 70.0f});
    GameObject& left = imageObject(tips, "Image_left", TOP_LEFT, Vector2{3.0f, -35.0f}, Vector2{6.0f, 70.0f}, ACCENT);
    left.transform().setLocalScale(Vector3{1.0f, 0.0f, 1.0f});
    GameObject& message = panelObject(tips, "Image_tips", TOP_LEFT, Vector2{-100.0f, -17.0f}, Vector2{200.0f, 34.0f});
    addText(uiFill(message, "Text"), "", FONT_BODY, vt::Text::Align::Left);
    GameObject& time = panelObject(tips, "Image_time", TOP_LEFT, Vector2{-60.0f, -48.0f}, Vector2{120.0f, 28.0f});
    addText(uiFill(time, "Text"), "", FONT_CAPTION, vt::Text::Align::Left, TEXT_DIM);
    tips.setActive(false);
    manager.panelTips = &tips;
    manager.imageTips = &message;
    manager.timeTips = &time;
    manager.leftTips = &left;
}

// One row of the rank board: place, name and wind speed, each in its own stretch of the row.
void buildRankRow(GameObject& detail, const std::string& name, float y) {
    GameObject& row = uiObject(detail, name, TOP, Vector2{0.0f, y}, Vector2{RANK_WIDTH - 12.0f, 20.0f});
    imageObject(row, "Image", CENTER, Vector2{0.0f}, Vector2{RANK_WIDTH - 12.0f, 20.0f}, Color{0.0f, 0.0f, 0.0f, 0.24f});
    GameObject& rowName = textObject(row, "Text_rname", CENTER, Vector2{-15.0f, 0.0f}, Vector2{88.0f, 20.0f}, "", FONT_SMALL, vt::Text::Align::Left);
    for (GameObject* cell : {&textObject(row, "Text_rno", CENTER, Vector2{-73.0f, 0.0f}, Vector2{20.0f, 20.0f}, "", FONT_SMALL), &rowName,
                             &textObject(row, "Text_rspeed", CENTER, Vector2{58.0f, 0.0f}, Vector2{50.0f, 20.0f}, "", FONT_SMALL,
                                         vt::Text::Align::Right)})
        cell->getComponent<vt::Text>()->shrinkToFit = true;
    // A long name is cut short rather than drawn too small to read; names show as typed.
    rowName.getComponent<vt::Text>()->minFitSize = 10;
    rowName.getComponent<vt::Text>()->richText = false;
}

// The rank board, top right: closed it shows "place / count", open the six strongest and the own row.
// Its own code grows it to the open size and back.
void buildRankBoard(GameObject& canvas) {
    GameObject& board = panelObject(canvas, "Button_rank", TOP_RIGHT, Vector2{-HUD_EDGE_X - RANK_WIDTH / 2.0f, -HUD_EDGE_Y - RANK_HEIGHT / 2.0f},
                                    Vector2{RANK_WIDTH, RANK_HEIGHT});
    board.addComponent<vt::Button>();
    callOnClick(board, &MainButtonClick::switchRank);
    board.addComponent<RankUpdate>();
    GameObject& info = uiFill(board, "rank_info");
    textObject(info, "Text_info", CENTER, Vector2{0.0f}, Vector2{RANK_WIDTH - 2.0f * LABEL_PAD_X, 32.0f}, "", FONT_BODY)
        .getComponent<vt::Text>()
        ->shrinkToFit = true;
    GameObject& detail = uiFill(board, "rank_detail");
    for (int r = 1; r <= 6; ++r) buildRankRow(detail, "rank_" + std::to_string(r), -16.0f - 22.0f * static_cast<float>(r - 1));
    buildRankRow(detail, "rank_me", -16.0f - 22.0f * 6.0f - 4.0f);
    detail.setActive(false);
}

// A fill that grows from the left edge of its parent (its width is the charge), holding its image.
GameObject& chargeFill(GameObject& parent, Vector2 size, Color color) {
    GameObject& fill = uiObject(parent, "fill", Vector2{0.0f, 0.5f}, Vector2{0.0f}, Vector2{0.0f, size.y});
    fill.getComponent<vt::RectTransform>()->pivot = Vector2{0.0f, 0.5f};
    addImage(uiFill(fill, "Image_fill"), color);
    return fill;
}

constexpr float SYMBOL_PANEL_WIDTH = 220.0f;
constexpr float SYMBOL_PANEL_HEIGHT = 90.0f;

// The symbol panel, bottom right: three charge bars (pressing a full one starts the symbol action; so
// does F), the extra-attack button and the key hint.
void buildSymbolPanel(GameObject& canvas) {
    GameObject& panel = uiObject(canvas, "Panel_sym", BOTTOM_RIGHT,
                                 Vector2{-HUD_EDGE_X - SYMBOL_PANEL_WIDTH / 2.0f, HUD_EDGE_Y + SYMBOL_PANEL_HEIGHT / 2.0f},
                                 Vector2{SYMBOL_PANEL_WIDTH, SYMBOL_PANEL_HEIGHT});
    for (int i = 0; i < 3; ++i) {
        GameObject& bar = imageObject(panel, "Symact_" + std::to_string(i), CENTER,
                                      Vector2{-60.0f + 60.0f * static_cast<float>(i), 26.0f}, Vector2{50.0f, 18.0f}, HUD_PANEL);
        chargeFill(bar, Vector2{SymactUpdate::FILL_WIDTH, 14.0f}, WHITE);
        imageObject(bar, "Image_icon", CENTER, Vector2{0.0f}, Vector2{16.0f, 16.0f}, WHITE).setActive(false);
        bar.addComponent<SymactUpdate>();
        bar.addComponent<vt::Button>().onClick.add([&bar] {
            if (MainButtonClick* clicks = MainButtonClick::instance()) clicks->skillSymact(&bar);
        });
    }
    GameObject& extra = imageObject(panel, "Button_extra_attack", CENTER, Vector2{0.0f, -22.0f}, Vector2{64.0f, 64.0f}, ACCENT,
                                    BUTTON_SPRITE);
    extra.getComponent<vt::Image>()->sliceBorder = BUTTON_SLICE;
    GameObject& extraFill = chargeFill(extra, Vector2{SymactUpdate::FILL_WIDTH, 10.0f}, WHITE);
    extraFill.getComponent<vt::RectTransform>()->anchoredPosition = Vector2{9.0f, -20.0f};
    auto& tint = extraFill.addComponent<vt::Image>();
    tint.color = Color{1.0f, 1.0f, 1.0f, 0.75f};
    imageObject(extra, "Image_icon", CENTER, Vector2{0.0f, 6.0f}, Vector2{36.0f, 36.0f}, WHITE);
    textObject(extra, "Text", CENTER, Vector2{0.0f, 22.0f}, Vector2{64.0f - 2.0f * LABEL_PAD_X, 16.0f}, "Attack", FONT_SMALL).getComponent<vt::Text>()->shrinkToFit = true;
    auto& attack = extra.addComponent<ExtraAttackButton>();
    attack.imag = &tint;
    extra.addComponent<vt::Button>().onClick.add([&attack] { attack.buttonPress(); });
    extra.setActive(false);
    keyTip(panel, "F");
    panel.setActive(false);
}

// The skill buttons up the right edge over the symbol panel, each with its key hint; the mark line's
// cancel sits left of Mark and its strike above it.
void buildSkillButtons(GameObject& canvas, MainManager& manager) {
    const float x = -HUD_EDGE_X - SKILL_SIZE.x / 2.0f;
    const auto slot = [](int n) { return HUD_EDGE_Y + SYMBOL_PANEL_HEIGHT + GAP + SKILL_SIZE.y / 2.0f + (SKILL_SIZE.y + GAP) * n; };
    struct Skill {
        const char* name;
        const char* caption;
        const char* key;
        int slot;
        void (MainButtonClick::*handler)();
    };
    const Skill skills[] = {
        {"Button_skill_hide", "Hide", "4", 2, &MainButtonClick::skillHide},
        {"Button_skill_sprint", "Sprint", "3", 1, &MainButtonClick::skillSprint},
        {"Button_skill_satcam", "Satellite", "2", 0, &MainButtonClick::skillSatcam},
        {"Button_skill_mark", "Mark", "1", 3, &MainButtonClick::skillMark},
    };
    for (const auto& s : skills) {
        GameObject& button = buttonObject(canvas, s.name, BOTTOM_RIGHT, Vector2{x, slot(s.slot)}, SKILL_SIZE, s.caption);
        keyTip(button, s.key);
        callOnClick(button, s.handler);
    }
    GameObject& cancel = buttonObject(canvas, "Button_skill_mark_cancel", BOTTOM_RIGHT, Vector2{x - SKILL_SIZE.x - GAP, slot(3)}, SKILL_SIZE,
                                      "Cancel", DANGER);
    keyTip(cancel, "E");
    callOnClick(cancel, &MainButtonClick::skillMarkCancel);
    cancel.setActive(false);
    GameObject& action = buttonObject(canvas, "Button_skill_mark_action", BOTTOM_RIGHT, Vector2{x, slot(4)}, SKILL_SIZE, "Strike",
                                      ACCENT);
    keyTip(action, "Q");
    callOnClick(action, &MainButtonClick::skillMarkAction);
    action.setActive(false);
    manager.buttonMarkCancel = &cancel;
    manager.buttonMarkAction = &action;
}

constexpr float CHAT_WIDTH = 420.0f;
constexpr float CHAT_HEIGHT = 44.0f;

// The chat line along the bottom left, its close button right of it and the chat button above it.
void buildChat(GameObject& canvas, MainManager& manager) {
    GameObject& chat = panelObject(canvas, "Panel_chat", BOTTOM_LEFT, Vector2{HUD_EDGE_X + CHAT_WIDTH / 2.0f, HUD_EDGE_Y + CHAT_HEIGHT / 2.0f},
                                   Vector2{CHAT_WIDTH, CHAT_HEIGHT});
    // The lines shown, newest first, above the typing line and the chat button.
    GameObject& lines = textObject(chat, "Text_lines", TOP_LEFT, Vector2{CHAT_WIDTH / 2.0f, 176.0f}, Vector2{CHAT_WIDTH, 200.0f}, "",
                                   FONT_BODY, vt::Text::Align::Left);
    lines.getComponent<vt::Text>()->raycastTarget = false;
    addShadow(*lines.getComponent<vt::Text>());
    GameObject& input = uiFill(chat, "InputField_chat");
    auto& field = input.addComponent<vt::InputField>();
    field.placeholder = "Say something...";
    field.characterLimit = 60;
    addText(input, "", FONT_BODY, vt::Text::Align::Left);
    callOnClick(buttonObject(canvas, "Button_chat", BOTTOM_LEFT, Vector2{HUD_EDGE_X + 36.0f, HUD_EDGE_Y + CHAT_HEIGHT + GRID + 22.0f},
                             Vector2{72.0f, 44.0f}, "Chat"),
                &MainButtonClick::chatShow);
    GameObject& close = buttonObject(canvas, "Button_chat_close", BOTTOM_LEFT,
                                     Vector2{HUD_EDGE_X + CHAT_WIDTH + GRID + 22.0f, HUD_EDGE_Y + CHAT_HEIGHT / 2.0f}, Vector2{44.0f, 44.0f},
                                     "X", SECONDARY);
    callOnClick(close, &MainButtonClick::chatHide);
    manager.chatBox = &chat;
    manager.chatButtonClose = &close;
}

// The game-over board in the middle: title, the round's wind, kills and score, the survivor prize and
// the continue and exit buttons. Hidden until the match ends.
void buildGameOver(GameObject& canvas) {
    GameObject& panel = imageObject(canvas, "Panel_gameover", CENTER, Vector2{0.0f}, Vector2{1280.0f, 720.0f}, SHADE);
    addShadow(*textObject(panel, "Text_gameover", CENTER, Vector2{0.0f, 224.0f}, Vector2{640.0f, 80.0f}, "Game Over", FONT_DISPLAY)
                   .getComponent<vt::Text>());
    GameObject& board = panelObject(panel, "Panel_board", CENTER, Vector2{0.0f, 40.0f}, Vector2{464.0f, 240.0f}, PANEL);
    const char* rows[3][2] = {
        {"Text_labwinds", "Text_valwinds"}, {"Text_labkilled", "Text_valkilled"}, {"Text_labscore", "Text_valscore"}};
    for (int i = 0; i < 3; ++i) {
        const float y = 80.0f - 48.0f * static_cast<float>(i);
        textObject(board, rows[i][0], CENTER, Vector2{-96.0f, y}, Vector2{200.0f, 40.0f}, "", FONT_BUTTON, vt::Text::Align::Left, TEXT_DIM)
            .getComponent<vt::Text>()
            ->shrinkToFit = true;
        textObject(board, rows[i][1], CENTER, Vector2{104.0f, y}, Vector2{176.0f, 40.0f}, "0", FONT_HEADING, vt::Text::Align::Right, ACCENT);
    }
    textObject(board, "Text_pluscoinssv", CENTER, Vector2{24.0f, -80.0f}, Vector2{200.0f, 40.0f}, "", FONT_HEADING, vt::Text::Align::Left,
               ACCENT)
        .setActive(false);
    imageObject(board, "Image_coinsv", CENTER, Vector2{-96.0f, -80.0f}, Vector2{36.0f, 36.0f}, WHITE, "ui/icon_coin").setActive(false);
    callOnClick(buttonObject(panel, "Button_continue", CENTER, Vector2{-120.0f, -160.0f}, Vector2{208.0f, 64.0f}, "Continue"),
                &MainButtonClick::continueGameOver);
    callOnClick(buttonObject(panel, "Button_exit", CENTER, Vector2{120.0f, -160.0f}, Vector2{208.0f, 64.0f}, "Exit", SECONDARY),
                &MainButtonClick::exitGameOver);
    callOnClick(buttonObject(panel, "Button_share", CENTER, Vector2{0.0f, -240.0f}, Vector2{176.0f, 48.0f}, "Share", SUCCESS),
                &MainButtonClick::shareButtonClick);
    panel.setActive(false);
}

// The first-play tutorial: the touch picture, the desktop picture and the mouse hint. Hidden until the
// set-up shows it on a first play.
void buildTutorial(GameObject& canvas) {
    GameObject& panel = imageObject(canvas, "Panel_tutorial", CENTER, Vector2{0.0f}, Vector2{1280.0f, 720.0f}, SHADE);
    // The captions sit under the picture's four cells (cell centres at ±80 and ±240 of its 640 width).
    const auto captions = [](GameObject& picture) {
        const char* lines[4] = {"Steer", "Clouds grow you", "Land shrinks you", "Hit weaker storms"};
        for (int i = 0; i < 4; ++i) {
            auto& step = *textObject(picture, "Text_step_" + std::to_string(i + 1), CENTER, Vector2{-240.0f + 160.0f * i, -120.0f},
                                     Vector2{144.0f, 40.0f}, lines[i], FONT_CAPTION)
                              .getComponent<vt::Text>();
            step.raycastTarget = false;
            step.shrinkToFit = true;
        }
        auto& close = *textObject(picture, "Text_close", CENTER, Vector2{0.0f, -235.0f}, Vector2{400.0f, 32.0f}, "Tap or click to play",
                                  FONT_BODY, vt::Text::Align::Center, ACCENT)
                           .getComponent<vt::Text>();
        close.raycastTarget = false;
        addShadow(close);
    };
    captions(imageObject(panel, "Image_tutorial", CENTER, Vector2{0.0f, 20.0f}, Vector2{640.0f, 400.0f}, WHITE, "ui/tutorial_touch"));
    GameObject& desktop =
        imageObject(panel, "Image_tutorial_mac", CENTER, Vector2{0.0f, 20.0f}, Vector2{640.0f, 400.0f}, WHITE, "ui/tutorial_desktop");
    captions(desktop);
    desktop.setActive(false);
    imageObject(panel, "Image_mouse", CENTER, Vector2{0.0f, -230.0f}, Vector2{64.0f, 64.0f}, WHITE, "ui/tutorial_mouse").setActive(false);
    // A tap anywhere on the panel closes it.
    auto& close = panel.addComponent<vt::Button>();
    close.normalColor = WHITE;  // the panel keeps its own shade under the mouse and when pressed
    close.hoverColor = WHITE;
    close.pressedColor = WHITE;
    callOnClick(panel, &MainButtonClick::hideTutorial);
    panel.setActive(false);
}

// Shown by Continue after game over while the match reconnects; the session manager hides it.
void buildLoadingPanel(GameObject& canvas) {
    GameObject& panel = imageObject(canvas, "loadingPanel", CENTER, Vector2{0.0f}, Vector2{1280.0f, 720.0f}, INK);
    textObject(panel, "Text", CENTER, Vector2{0.0f}, Vector2{400.0f, 60.0f}, "Loading...", FONT_HEADING);
    panel.setActive(false);
}

void buildCanvas(MainManager& manager) {
    GameObject& canvas = vt::engine().createObject("MainCanvas");
    auto& rect = canvas.addComponent<vt::RectTransform>();
    rect.anchorMin = Vector2{0.0f};
    rect.anchorMax = Vector2{0.0f};
    rect.pivot = Vector2{0.0f};
    rect.sizeDelta = Vector2{1280.0f, 720.0f};
    canvas.addComponent<vt::Canvas>().referenceSize = Vector2{1280.0f, 720.0f};
    canvas.addComponent<MainButtonClick>();

    uiFill(canvas, "Name_layer");  // storm name labels and score labels go here, under the HUD
    buildJoystick(canvas);
    buildCounters(canvas, manager);
    buildHud(canvas, manager);
    buildTips(canvas, manager);
    buildRankBoard(canvas);
    buildSymbolPanel(canvas);
    buildSkillButtons(canvas, manager);
    buildChat(canvas, manager);
    buildGameOver(canvas);
    buildTutorial(canvas);
    buildLoadingPanel(canvas);
}

// The Solo scene's save button: it keeps the storm's speed for the title menu's "Load N mph Storm".
void buildSoloSave() {
    GameObject* canvas = vt::engine().find("/MainCanvas");
    MainButtonClick* clicks = canvas ? canvas->getComponent<MainButtonClick>() : nullptr;
    if (!clicks) return;
    // The left column's slot, which the player list's button takes in the online modes.
    const Vector2 size{144.0f, 44.0f};
    const float y = -HUD_LEFT_SLOT_TOP - size.y / 2.0f;
    GameObject& save =
        buttonObject(*canvas, "Button_save_speed", TOP_LEFT, Vector2{HUD_EDGE_X + size.x / 2.0f, y}, size, "Save speed", SUCCESS);
    callOnClick(save, &MainButtonClick::SetSavedSoloSpeed);
    GameObject& label = textObject(*canvas, "Text_saved_speed", TOP_LEFT, Vector2{HUD_EDGE_X + size.x + GRID + 64.0f, y},
                                   Vector2{128.0f, 44.0f}, "", FONT_BODY, vt::Text::Align::Left);
    addShadow(*label.getComponent<vt::Text>());
    clicks->savedSpeedText = label.getComponent<vt::Text>();
    placeUnderTheBoard(save);
    placeUnderTheBoard(label);
}

}  // namespace

// The steering joystick: a ring with its dot as child 0, hidden until a press or touch starts. The
// storm's controls place both at the pointer and read the radius from the ring's width; neither takes
// the pointer, so the drag that steers never counts as a press on the HUD.
void buildJoystick(GameObject& canvas) {
    constexpr float RING = 180.0f;
    GameObject& ring = imageObject(canvas, "Image_ctrl_vorl", BOTTOM_LEFT, Vector2{640.0f, 360.0f}, Vector2{RING, RING}, WHITE,
                                   "ui/joystick_ring");
    ring.getComponent<vt::Image>()->raycastTarget = false;
    GameObject& dot = imageObject(ring, "Image_ctrl_vorl_dot", CENTER, Vector2{0.0f}, Vector2{RING * 0.4f, RING * 0.4f}, WHITE,
                                  "ui/joystick_dot");
    dot.getComponent<vt::Image>()->raycastTarget = false;
    ring.setActive(false);
}

void buildMatchScene(vt::Engine& engine) {
    GameObject& ground = buildGround("earth", 0.0f);
    // The spare copies start on the main ground; the local storm moves them ahead of it as it travels.
    GameObject& west = buildGround("earth_west", 0.0f);
    GameObject& east = buildGround("earth_east", 0.0f);
    GameObject* grounds[3] = {&ground, &west, &east};
    buildSea(grounds, 3);
    west.getComponent<GroundLook>()->earlier = {&ground};
    east.getComponent<GroundLook>()->earlier = {&ground, &west};
    GameObject& markSet = engine.createObject("MarkSet");

    // The camera looks straight down on the map, north up.
    GameObject& cameraObject = engine.createObject("Main Camera");
    cameraObject.setTag("MainCamera");
    cameraObject.transform().setLocalPosition(Vector3{0.0f, 20.0f, 0.0f});
    cameraObject.transform().setLocalEulerAngles(Vector3{90.0f, 0.0f, 0.0f});
    auto& camera = cameraObject.addComponent<vt::Camera>();
    camera.background = Color{0.09f, 0.27f, 0.48f, 1.0f};
    cameraObject.addComponent<FPSDisplay>().setEnabled(false);
    auto& manager = cameraObject.addComponent<MainManager>();
    cameraObject.addComponent<CameraFollow>();

    manager.earth = &ground;
    manager.earthWest = &west;
    manager.earthEast = &east;
    manager.markSet = &markSet;
    manager.preLabelName = "pre_label_name";
    manager.preVorlRobot = "pre_vorl_robot";
    manager.preDrop = "pre_drop";
    manager.preStuff = "pre_stuff";
    manager.preLabelScore = "pre_label_score";
    manager.preMark = "pre_mark";
    manager.MAX_CLOUDS = 20;
    buildCanvas(manager);
    buildMatchAdvert();
    buildPlayerList();
}

void registerMatchScene(vt::Engine& engine) {
    registerWorldTemplates();
    registerStormTemplates();
    registerPlayerRowTemplate();
    engine.registerScene(MATCH_SCENE_INDEX, MATCH_SCENE_NAME, [](vt::Engine& e) { buildMatchScene(e); });
    // Solo and survivor matches use the same map and HUD; the mode decides what the set-up fills in.
    engine.registerScene(SOLO_SCENE_INDEX, SOLO_SCENE_NAME, [](vt::Engine& e) {
        buildMatchScene(e);
        buildSoloSave();
        if (MainManager* manager = MainManager::ofMainCamera()) buildSoloTutorial(*manager);
    });
    registerSurvivorTemplates();
    engine.registerScene(SURVIVOR_SCENE_INDEX, SURVIVOR_SCENE_NAME, [](vt::Engine& e) {
        buildMatchScene(e);
        buildSurvivorRoom();
    });
}

}  // namespace scenes
