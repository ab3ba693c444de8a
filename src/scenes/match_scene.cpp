#include "scenes/match_scene.h"

#include <cmath>
#include <string>

#include "match/hud_widgets.h"
#include "match/main_manager.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "storm/extra_attack_button.h"
#include "storm/fps_display.h"
#include "storm/symact_update.h"
#include "scenes/survivor_room.h"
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

const Color WHITE{1.0f, 1.0f, 1.0f, 1.0f};
const Color PANEL_DARK{0.05f, 0.08f, 0.12f, 0.72f};
const Color BUTTON_BLUE{0.16f, 0.45f, 0.86f, 1.0f};
const Color GOLD{1.0f, 0.84f, 0.2f, 1.0f};
// The speed indicator slides along the HUD's width, up to 560 at 200 mph and above.
constexpr float HUD_WIDTH = 560.0f;
constexpr float RANK_WIDTH = 220.0f;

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

// A button with its label as the child "Text".
GameObject& buttonObject(GameObject& parent, const std::string& name, Vector2 anchor, Vector2 position, Vector2 size,
                         const std::string& caption, Color color = BUTTON_BLUE) {
    GameObject& object = imageObject(parent, name, anchor, position, size, WHITE);  // the button's colours tint it
    auto& button = object.addComponent<vt::Button>();
    button.normalColor = color;
    GameObject& label = uiFill(object, "Text");
    addText(label, caption, 22);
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
    GameObject& tip = textObject(button, "keytip", TOP_RIGHT, Vector2{-10.0f, -10.0f}, Vector2{24.0f, 20.0f}, key, 14);
    tip.setTag("TAG_KEYTIP");
    return tip;
}

// ---- the world -------------------------------------------------------------------------------------

struct LandArea {
    Vector3 center;
    Vector3 size;
};

// On one ground copy (x -100..100, z -40..40). The polar strips come first.
constexpr LandArea LAND_AREAS[LAND_AREA_COUNT] = {
    {{0.0f, 0.0f, -37.0f}, {200.0f, 1.0f, 6.0f}},  // south polar strip
    {{0.0f, 0.0f, 37.0f}, {200.0f, 1.0f, 6.0f}},   // north polar strip
    {{-62.0f, 0.0f, 14.0f}, {34.0f, 1.0f, 26.0f}},
    {{-48.0f, 0.0f, -14.0f}, {16.0f, 1.0f, 24.0f}},
    {{0.0f, 0.0f, 16.0f}, {30.0f, 1.0f, 20.0f}},
    {{6.0f, 0.0f, -10.0f}, {22.0f, 1.0f, 26.0f}},
    {{52.0f, 0.0f, 16.0f}, {50.0f, 1.0f, 24.0f}},
    {{70.0f, 0.0f, -22.0f}, {18.0f, 1.0f, 10.0f}},
};

GameObject& buildGround(const std::string& name, float x) {
    GameObject& ground = vt::engine().createObject(name);
    ground.transform().setLocalPosition(Vector3{x, 0.0f, 0.0f});
    // The camera's background is the sea; each land area is covered with ground-textured tiles so land
    // and sea differ. Small tiles keep every drawn quad in front of the camera (no huge clipped triangles).
    auto& renderer = ground.addComponent<vt::Renderer>();  // the map's extent; the copy itself draws nothing
    renderer.localBounds = vt::Bounds{Vector3{0.0f}, Vector3{MAP_WIDTH, 0.0f, MAP_DEPTH}};
    renderer.texture = "earth";
    renderer.sortingLayer = "Earth";
    constexpr float TILE = 8.0f;
    for (int i = 0; i < LAND_AREA_COUNT; ++i) {
        GameObject& land = vt::engine().createObject("land_" + std::to_string(i), &ground);
        land.setTag("TAG_LAND");
        land.transform().setLocalPosition(LAND_AREAS[i].center);
        auto& box = land.addComponent<vt::BoxCollider>();
        box.isTrigger = true;
        box.size = LAND_AREAS[i].size;
        const int nx = static_cast<int>(std::ceil(LAND_AREAS[i].size.x / TILE));
        const int nz = static_cast<int>(std::ceil(LAND_AREAS[i].size.z / TILE));
        const float w = LAND_AREAS[i].size.x / nx, d = LAND_AREAS[i].size.z / nz;
        for (int ix = 0; ix < nx; ++ix)
            for (int iz = 0; iz < nz; ++iz) {
                GameObject& tile = vt::engine().createObject("tile", &land);
                tile.transform().setLocalPosition(Vector3{(ix + 0.5f) * w - 0.5f * LAND_AREAS[i].size.x, 0.0f,
                                                          (iz + 0.5f) * d - 0.5f * LAND_AREAS[i].size.z});
                auto& patch = tile.addComponent<vt::MeshRenderer>();
                patch.setMesh(vt::MeshRenderer::Mesh::Quad, Vector3{w, 0.0f, d});
                patch.texture = "world/ground";
                patch.sortingLayer = "Earth";
            }
    }
    return ground;
}

// ---- the match canvas: one function per panel ------------------------------------------------------

// Coin and score counters, top left: the caption carries the number as its child "Text_value".
void buildCounters(GameObject& canvas, MainManager& manager) {
    GameObject& coin = textObject(canvas, "Text_coin", TOP_LEFT, Vector2{110.0f, -28.0f}, Vector2{120.0f, 32.0f}, "Coins", 22,
                                  vt::Text::Align::Left, GOLD);
    imageObject(coin, "Image_coin", CENTER, Vector2{-76.0f, 0.0f}, Vector2{28.0f, 28.0f}, WHITE, "ui/icon_coin");
    GameObject& coinValue = textObject(coin, "Text_value", CENTER, Vector2{110.0f, 0.0f}, Vector2{100.0f, 32.0f}, "0", 24,
                                       vt::Text::Align::Left, GOLD);
    GameObject& score = textObject(canvas, "Text_score", TOP_LEFT, Vector2{110.0f, -62.0f}, Vector2{120.0f, 32.0f}, "Score", 22,
                                   vt::Text::Align::Left);
    GameObject& scoreValue = textObject(score, "Text_value", CENTER, Vector2{110.0f, 0.0f}, Vector2{100.0f, 32.0f}, "0", 24,
                                        vt::Text::Align::Left);
    for (GameObject* text : {&coin, &coinValue, &score, &scoreValue}) text->getComponent<vt::Text>()->shrinkToFit = true;
    manager.textCoin = &coinValue;
    manager.textScore = &scoreValue;
}

// The storm's wind speed and category, top centre, with the speed indicator and the three property bars.
// Rows from the top: the indicator's strip, the speed with its label, the name and the category, the
// bars. Each text has its own stretch of a row and shrinks to fit it, so none runs into another at any
// value (wind up to 5 digits, names of 16 characters, every language).
void buildHud(GameObject& canvas, MainManager& manager) {
    GameObject& hud = imageObject(canvas, "Panel_hud", TOP, Vector2{0.0f, -50.0f}, Vector2{HUD_WIDTH, 92.0f}, PANEL_DARK);
    const auto fitted = [](GameObject& object) -> GameObject& {
        object.getComponent<vt::Text>()->shrinkToFit = true;
        return object;
    };
    fitted(textObject(hud, "Text_mph", CENTER, Vector2{-66.0f, 6.0f}, Vector2{124.0f, 36.0f}, "30", 32, vt::Text::Align::Right));
    fitted(textObject(hud, "Text_winds", CENTER, Vector2{58.0f, 2.0f}, Vector2{108.0f, 24.0f}, "mph", 18, vt::Text::Align::Left));
    fitted(textObject(hud, "Text_name", BOTTOM_LEFT, Vector2{140.0f, 22.0f}, Vector2{260.0f, 20.0f}, "", 16, vt::Text::Align::Left));
    fitted(textObject(hud, "Text_cat", BOTTOM_RIGHT, Vector2{-140.0f, 22.0f}, Vector2{260.0f, 20.0f}, "", 16, vt::Text::Align::Right));
    imageObject(hud, "Image_indc", TOP_LEFT, Vector2{0.0f, -9.8f}, Vector2{6.0f, 14.0f}, WHITE);
    const Color barColors[3] = {{0.9f, 0.25f, 0.25f, 1.0f}, {0.25f, 0.85f, 0.3f, 1.0f}, {0.25f, 0.45f, 0.95f, 1.0f}};
    vt::Ref<GameObject>* bars[3] = {&manager.imagePropertyR, &manager.imagePropertyG, &manager.imagePropertyB};
    const char* names[3] = {"Image_propertyR", "Image_propertyG", "Image_propertyB"};
    for (int i = 0; i < 3; ++i) {
        GameObject& bar = imageObject(hud, names[i], BOTTOM_LEFT, Vector2{100.0f + 180.0f * static_cast<float>(i), 6.0f},
                                      Vector2{170.0f, 6.0f}, barColors[i]);
        bar.getComponent<vt::Image>()->fillAmount = 0.0f;
        *bars[i] = &bar;
    }
}

// The tips banner under the counters: a left bar, the message block and the time block. Both blocks
// wait just left of the banner and slide in when a tip shows.
void buildTips(GameObject& canvas, MainManager& manager) {
    GameObject& tips = uiObject(canvas, "Panel_tips", TOP_LEFT, Vector2{210.0f, -120.0f}, Vector2{400.0f, 70.0f});
    GameObject& left = imageObject(tips, "Image_left", TOP_LEFT, Vector2{3.0f, -35.0f}, Vector2{6.0f, 70.0f}, GOLD);
    left.transform().setLocalScale(Vector3{1.0f, 0.0f, 1.0f});
    GameObject& message = imageObject(tips, "Image_tips", TOP_LEFT, Vector2{-100.0f, -17.0f}, Vector2{200.0f, 34.0f}, PANEL_DARK);
    addText(uiFill(message, "Text"), "", 20, vt::Text::Align::Left);
    GameObject& time = imageObject(tips, "Image_time", TOP_LEFT, Vector2{-60.0f, -48.0f}, Vector2{120.0f, 28.0f}, PANEL_DARK);
    addText(uiFill(time, "Text"), "", 16, vt::Text::Align::Left);
    tips.setActive(false);
    manager.panelTips = &tips;
    manager.imageTips = &message;
    manager.timeTips = &time;
    manager.leftTips = &left;
}

// One row of the rank board: place, name and wind speed.
void buildRankRow(GameObject& detail, const std::string& name, float y) {
    GameObject& row = uiObject(detail, name, TOP, Vector2{0.0f, y}, Vector2{RANK_WIDTH, 20.0f});
    imageObject(row, "Image", CENTER, Vector2{0.0f}, Vector2{RANK_WIDTH, 20.0f}, Color{0.0f, 0.0f, 0.0f, 0.24f});
    // Place, name and speed each keep their own stretch of the row.
    for (GameObject* cell :
         {&textObject(row, "Text_rno", CENTER, Vector2{-98.0f, 0.0f}, Vector2{24.0f, 20.0f}, "", 14),
          &textObject(row, "Text_rname", CENTER, Vector2{-16.0f, 0.0f}, Vector2{136.0f, 20.0f}, "", 14, vt::Text::Align::Left),
          &textObject(row, "Text_rspeed", CENTER, Vector2{82.0f, 0.0f}, Vector2{56.0f, 20.0f}, "", 14, vt::Text::Align::Right)})
        cell->getComponent<vt::Text>()->shrinkToFit = true;
}

// The rank board, top right: closed it shows "place / count", open the six strongest and the own row.
void buildRankBoard(GameObject& canvas) {
    GameObject& board = imageObject(canvas, "Button_rank", TOP_RIGHT, Vector2{-130.0f, -30.0f}, Vector2{RANK_WIDTH, 40.0f}, PANEL_DARK);
    board.addComponent<vt::Button>();
    callOnClick(board, &MainButtonClick::switchRank);
    board.addComponent<RankUpdate>();
    GameObject& info = uiFill(board, "rank_info");
    textObject(info, "Text_info", CENTER, Vector2{0.0f}, Vector2{RANK_WIDTH - 10.0f, 36.0f}, "", 20).getComponent<vt::Text>()->shrinkToFit = true;
    GameObject& detail = uiFill(board, "rank_detail");
    for (int r = 1; r <= 6; ++r) buildRankRow(detail, "rank_" + std::to_string(r), -12.0f - 22.0f * static_cast<float>(r - 1));
    buildRankRow(detail, "rank_me", -12.0f - 22.0f * 6.0f - 4.0f);
    detail.setActive(false);
}

// A fill that grows from the left edge of its parent (its width is the charge), holding its image.
GameObject& chargeFill(GameObject& parent, Vector2 size, Color color) {
    GameObject& fill = uiObject(parent, "fill", Vector2{0.0f, 0.5f}, Vector2{0.0f}, Vector2{0.0f, size.y});
    fill.getComponent<vt::RectTransform>()->pivot = Vector2{0.0f, 0.5f};
    addImage(uiFill(fill, "Image_fill"), color);
    return fill;
}

// The symbol panel, bottom right: three charge bars (pressing a full one starts the symbol action; so
// does F), the extra-attack button and the key hint.
void buildSymbolPanel(GameObject& canvas) {
    GameObject& panel = uiObject(canvas, "Panel_sym", BOTTOM_RIGHT, Vector2{-140.0f, 150.0f}, Vector2{220.0f, 90.0f});
    for (int i = 0; i < 3; ++i) {
        GameObject& bar = imageObject(panel, "Symact_" + std::to_string(i), CENTER,
                                      Vector2{-60.0f + 60.0f * static_cast<float>(i), 26.0f}, Vector2{50.0f, 18.0f}, PANEL_DARK);
        chargeFill(bar, Vector2{SymactUpdate::FILL_WIDTH, 14.0f}, WHITE);
        imageObject(bar, "Image_icon", CENTER, Vector2{0.0f}, Vector2{16.0f, 16.0f}, WHITE).setActive(false);
        bar.addComponent<SymactUpdate>();
        bar.addComponent<vt::Button>().onClick.add([&bar] {
            if (MainButtonClick* clicks = MainButtonClick::instance()) clicks->skillSymact(&bar);
        });
    }
    GameObject& extra = imageObject(panel, "Button_extra_attack", CENTER, Vector2{0.0f, -22.0f}, Vector2{64.0f, 64.0f}, GOLD,
                                    "ui/white");
    GameObject& extraFill = chargeFill(extra, Vector2{SymactUpdate::FILL_WIDTH, 10.0f}, WHITE);
    extraFill.getComponent<vt::RectTransform>()->anchoredPosition = Vector2{9.0f, -20.0f};
    auto& tint = extraFill.addComponent<vt::Image>();
    tint.color = Color{1.0f, 1.0f, 1.0f, 0.75f};
    imageObject(extra, "Image_icon", CENTER, Vector2{0.0f, 6.0f}, Vector2{36.0f, 36.0f}, WHITE);
    textObject(extra, "Text", CENTER, Vector2{0.0f, 22.0f}, Vector2{64.0f, 16.0f}, "Attack", 12);
    auto& attack = extra.addComponent<ExtraAttackButton>();
    attack.imag = &tint;
    extra.addComponent<vt::Button>().onClick.add([&attack] { attack.buttonPress(); });
    extra.setActive(false);
    keyTip(panel, "F");
    panel.setActive(false);
}

// The skill buttons along the right edge, each with its key hint.
void buildSkillButtons(GameObject& canvas, MainManager& manager) {
    struct Skill {
        const char* name;
        const char* caption;
        const char* key;
        float y;
        void (MainButtonClick::*handler)();
    };
    const Skill skills[] = {
        {"Button_skill_hide", "Hide", "4", 420.0f, &MainButtonClick::skillHide},
        {"Button_skill_sprint", "Sprint", "3", 340.0f, &MainButtonClick::skillSprint},
        {"Button_skill_satcam", "Satellite", "2", 260.0f, &MainButtonClick::skillSatcam},
        {"Button_skill_mark", "Mark", "1", 500.0f, &MainButtonClick::skillMark},
    };
    for (const auto& s : skills) {
        GameObject& button = buttonObject(canvas, s.name, BOTTOM_RIGHT, Vector2{-60.0f, s.y}, Vector2{90.0f, 64.0f}, s.caption);
        keyTip(button, s.key);
        callOnClick(button, s.handler);
    }
    GameObject& cancel = buttonObject(canvas, "Button_skill_mark_cancel", BOTTOM_RIGHT, Vector2{-160.0f, 500.0f},
                                      Vector2{90.0f, 64.0f}, "Cancel", Color{0.7f, 0.2f, 0.2f, 1.0f});
    keyTip(cancel, "E");
    callOnClick(cancel, &MainButtonClick::skillMarkCancel);
    cancel.setActive(false);
    GameObject& action = buttonObject(canvas, "Button_skill_mark_action", BOTTOM_RIGHT, Vector2{-60.0f, 580.0f},
                                      Vector2{90.0f, 64.0f}, "Strike", Color{0.85f, 0.5f, 0.1f, 1.0f});
    keyTip(action, "Q");
    callOnClick(action, &MainButtonClick::skillMarkAction);
    action.setActive(false);
    manager.buttonMarkCancel = &cancel;
    manager.buttonMarkAction = &action;
}

// The chat line, bottom left, and its close button.
void buildChat(GameObject& canvas, MainManager& manager) {
    GameObject& chat = imageObject(canvas, "Panel_chat", BOTTOM_LEFT, Vector2{230.0f, 40.0f}, Vector2{420.0f, 44.0f}, PANEL_DARK);
    // The lines shown, newest first, above the typing line and the chat button.
    textObject(chat, "Text_lines", TOP_LEFT, Vector2{210.0f, 168.0f}, Vector2{420.0f, 200.0f}, "", 18, vt::Text::Align::Left)
        .getComponent<vt::Text>()
        ->raycastTarget = false;
    GameObject& input = uiFill(chat, "InputField_chat");
    auto& field = input.addComponent<vt::InputField>();
    field.placeholder = "Say something...";
    field.characterLimit = 60;
    addText(input, "", 20, vt::Text::Align::Left);
    callOnClick(buttonObject(canvas, "Button_chat", BOTTOM_LEFT, Vector2{40.0f, 100.0f}, Vector2{60.0f, 44.0f}, "Chat"),
                &MainButtonClick::chatShow);
    GameObject& close = buttonObject(canvas, "Button_chat_close", BOTTOM_LEFT, Vector2{470.0f, 40.0f}, Vector2{44.0f, 44.0f}, "X");
    callOnClick(close, &MainButtonClick::chatHide);
    manager.chatBox = &chat;
    manager.chatButtonClose = &close;
}

// The game-over board in the middle: title, the round's wind, kills and score, the survivor prize and
// the continue and exit buttons. Hidden until the match ends.
void buildGameOver(GameObject& canvas) {
    GameObject& panel = imageObject(canvas, "Panel_gameover", CENTER, Vector2{0.0f}, Vector2{1280.0f, 720.0f},
                                    Color{0.0f, 0.0f, 0.0f, 0.55f});
    textObject(panel, "Text_gameover", CENTER, Vector2{0.0f, 220.0f}, Vector2{600.0f, 60.0f}, "Game Over", 48);
    GameObject& board = imageObject(panel, "Panel_board", CENTER, Vector2{0.0f, 40.0f}, Vector2{460.0f, 240.0f}, PANEL_DARK);
    const char* rows[3][2] = {
        {"Text_labwinds", "Text_valwinds"}, {"Text_labkilled", "Text_valkilled"}, {"Text_labscore", "Text_valscore"}};
    for (int i = 0; i < 3; ++i) {
        const float y = 80.0f - 50.0f * static_cast<float>(i);
        textObject(board, rows[i][0], CENTER, Vector2{-100.0f, y}, Vector2{200.0f, 40.0f}, "", 24, vt::Text::Align::Left);
        textObject(board, rows[i][1], CENTER, Vector2{110.0f, y}, Vector2{180.0f, 40.0f}, "0", 28, vt::Text::Align::Right, GOLD);
    }
    textObject(board, "Text_pluscoinssv", CENTER, Vector2{20.0f, -80.0f}, Vector2{200.0f, 40.0f}, "", 28, vt::Text::Align::Left, GOLD)
        .setActive(false);
    imageObject(board, "Image_coinsv", CENTER, Vector2{-100.0f, -80.0f}, Vector2{36.0f, 36.0f}, WHITE, "ui/icon_coin").setActive(false);
    callOnClick(buttonObject(panel, "Button_continue", CENTER, Vector2{-120.0f, -160.0f}, Vector2{200.0f, 64.0f}, "Continue"),
                &MainButtonClick::continueGameOver);
    callOnClick(buttonObject(panel, "Button_exit", CENTER, Vector2{120.0f, -160.0f}, Vector2{200.0f, 64.0f}, "Exit",
                             Color{0.45f, 0.45f, 0.5f, 1.0f}),
                &MainButtonClick::exitGameOver);
    callOnClick(buttonObject(panel, "Button_share", CENTER, Vector2{0.0f, -240.0f}, Vector2{160.0f, 48.0f}, "Share",
                             Color{0.2f, 0.6f, 0.35f, 1.0f}),
                &MainButtonClick::shareButtonClick);
    panel.setActive(false);
}

// The first-play tutorial: the touch picture, the desktop picture and the mouse hint. Hidden until the
// set-up shows it on a first play.
void buildTutorial(GameObject& canvas) {
    GameObject& panel = imageObject(canvas, "Panel_tutorial", CENTER, Vector2{0.0f}, Vector2{1280.0f, 720.0f},
                                    Color{0.0f, 0.0f, 0.0f, 0.4f});
    // The captions sit under the picture's four cells (cell centres at ±80 and ±240 of its 640 width).
    const auto captions = [](GameObject& picture) {
        const char* lines[4] = {"Steer", "Clouds grow you", "Land shrinks you", "Hit weaker storms"};
        for (int i = 0; i < 4; ++i)
            textObject(picture, "Text_step_" + std::to_string(i + 1), CENTER, Vector2{-240.0f + 160.0f * i, -120.0f},
                       Vector2{144.0f, 40.0f}, lines[i], 15)
                .getComponent<vt::Text>()
                ->raycastTarget = false;
        textObject(picture, "Text_close", CENTER, Vector2{0.0f, -235.0f}, Vector2{400.0f, 32.0f}, "Tap or click to play", 20, vt::Text::Align::Center,
                   GOLD)
            .getComponent<vt::Text>()
            ->raycastTarget = false;
    };
    captions(imageObject(panel, "Image_tutorial", CENTER, Vector2{0.0f, 20.0f}, Vector2{640.0f, 400.0f}, WHITE, "ui/tutorial_touch"));
    GameObject& desktop =
        imageObject(panel, "Image_tutorial_mac", CENTER, Vector2{0.0f, 20.0f}, Vector2{640.0f, 400.0f}, WHITE, "ui/tutorial_desktop");
    captions(desktop);
    desktop.setActive(false);
    imageObject(panel, "Image_mouse", CENTER, Vector2{0.0f, -230.0f}, Vector2{64.0f, 64.0f}, WHITE, "ui/tutorial_mouse").setActive(false);
    // A tap anywhere on the panel closes it.
    auto& close = panel.addComponent<vt::Button>();
    close.normalColor = WHITE;  // the panel keeps its own shade when pressed
    close.pressedColor = WHITE;
    callOnClick(panel, &MainButtonClick::hideTutorial);
    panel.setActive(false);
}

// Shown by Continue after game over while the match reconnects; the session manager hides it.
void buildLoadingPanel(GameObject& canvas) {
    GameObject& panel = imageObject(canvas, "loadingPanel", CENTER, Vector2{0.0f}, Vector2{1280.0f, 720.0f},
                                    Color{0.02f, 0.04f, 0.08f, 1.0f});
    textObject(panel, "Text", CENTER, Vector2{0.0f}, Vector2{400.0f, 60.0f}, "Loading...", 32);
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
    GameObject& save = buttonObject(*canvas, "Button_save_speed", TOP_LEFT, Vector2{80.0f, -170.0f}, Vector2{140.0f, 44.0f}, "Save speed",
                                    Color{0.2f, 0.6f, 0.35f, 1.0f});
    callOnClick(save, &MainButtonClick::SetSavedSoloSpeed);
    GameObject& label = textObject(*canvas, "Text_saved_speed", TOP_LEFT, Vector2{220.0f, -170.0f}, Vector2{120.0f, 44.0f}, "", 20,
                                   vt::Text::Align::Left);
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
}

void registerMatchScene(vt::Engine& engine) {
    registerWorldTemplates();
    registerStormTemplates();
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
