#include "scenes/social_panel.h"

#include "menu/friend_manager_main_menu.h"
#include "menu/main_menu_buttons.h"
#include "platform/ui.h"
#include "platform/ui_list.h"
#include "scenes/ui_build.h"

namespace scenes {
namespace {

using vt::Color;
using vt::GameObject;
using vt::Vector2;
using namespace ui;

const Color HEADING{1.0f, 0.80f, 0.25f, 1.0f};
const Color ROW{1.0f, 1.0f, 1.0f, 0.06f};
const Color REMOVE{0.75f, 0.28f, 0.28f, 1.0f};
const Color GREY{0.45f, 0.45f, 0.5f, 1.0f};
constexpr float ROW_HEIGHT = 52.0f;
constexpr float FRIEND_ROW_WIDTH = 570.0f;
constexpr float BLOCKED_ROW_WIDTH = 520.0f;

// A row's background; the pointer passes through it to the buttons and the scroll view.
GameObject& rowObject(vt::Engine& engine, float width) {
    GameObject& row = engine.createObject("Row");
    row.addComponent<vt::RectTransform>().sizeDelta = Vector2{width, ROW_HEIGHT};
    auto& image = row.addComponent<vt::Image>();
    image.color = ROW;
    image.raycastTarget = false;
    return row;
}

vt::Text& nameText(GameObject& row, Vector2 at, float width) {
    vt::Text& name = addLabel(row, "NameText", "", at, Vector2{width, 40.0f}, 20);
    name.align = vt::Text::Align::Left;
    name.shrinkToFit = true;
    name.richText = false;  // names show as typed
    return name;
}

vt::Button& rowButton(GameObject& row, const std::string& name, const std::string& caption, Vector2 at, float width, Color color) {
    vt::Button& button = addButton(row, name, caption, at, Vector2{width, 40.0f}, WHITE);
    button.disabledColor = WHITE;
    button.gameObject().getComponent<vt::Image>()->color = color;
    buttonLabel(button).fontSize = 18;
    return button;
}

GameObject& friendRow(vt::Engine& engine) {
    GameObject& row = rowObject(engine, FRIEND_ROW_WIDTH);
    auto& f = row.addComponent<FriendObjMMFunctions>();
    const vt::Ref<FriendObjMMFunctions> ref(&f);
    GameObject& light = uiObject(row, "Image_status", Vector2{-267.0f, 0.0f}, Vector2{14.0f, 14.0f});
    f.statusIndicatorOnline = &light.addComponent<vt::Image>();
    f.statusIndicatorOnline->raycastTarget = false;
    nameText(row, Vector2{-135.0f, 0.0f}, 240.0f);
    f.statusText = &addLabel(row, "Text_status", "OFFLINE", Vector2{30.0f, 0.0f}, Vector2{80.0f, 30.0f}, 16);
    vt::Button& join = rowButton(row, "Button_join", "Join", Vector2{125.0f, 0.0f}, 90.0f, GREY);
    join.onClick.add([ref] {
        if (FriendObjMMFunctions* r = ref.get()) r->JoinPlayer();
    });
    f.joinButton = &join;
    vt::Button& remove = rowButton(row, "Button_remove", "Remove", Vector2{228.0f, 0.0f}, 104.0f, REMOVE);
    remove.onClick.add([ref] {
        if (FriendObjMMFunctions* r = ref.get()) r->OnRemoveFriendButtonPressed();
    });
    f.removeFriendButton = &remove;
    f.removeFriendText = &buttonLabel(remove);
    return row;
}

GameObject& blockedRow(vt::Engine& engine) {
    GameObject& row = rowObject(engine, BLOCKED_ROW_WIDTH);
    auto& b = row.addComponent<UnBlockObj>();
    const vt::Ref<UnBlockObj> ref(&b);
    nameText(row, Vector2{-85.0f, 0.0f}, 330.0f);
    vt::Button& unblock = rowButton(row, "Button_unblock", "Unblock", Vector2{180.0f, 0.0f}, 140.0f, BUTTON);
    unblock.onClick.add([ref] {
        if (UnBlockObj* r = ref.get()) r->OnUnBlockFriendButtonPressed();
    });
    b.unBlockPlayerButton = &unblock;
    b.unBlockFriendText = &buttonLabel(unblock);
    return row;
}

// One list column: its heading, a scroll view whose content takes the rows, and the text shown when
// the list is empty. Returns the content.
GameObject& listColumn(GameObject& panel, const std::string& name, const std::string& heading, const std::string& emptyName,
                       const std::string& emptyText, float x, float width, vt::Ref<GameObject>& empty) {
    GameObject& column = uiObject(panel, name, Vector2{x, 0.0f}, Vector2{width, 640.0f});
    addLabel(column, "Text_heading", heading, Vector2{0.0f, 285.0f}, Vector2{width, 44.0f}, 30, HEADING);
    GameObject& viewport = uiObject(column, "Scroll", Vector2{0.0f}, Vector2{width, 500.0f});
    viewport.addComponent<vt::Image>().color = Color{1.0f, 1.0f, 1.0f, 0.04f};
    GameObject& content = uiObject(viewport, "Content", Vector2{0.0f, -10.0f}, Vector2{0.0f});
    auto& rect = *content.getComponent<vt::RectTransform>();
    rect.anchorMin = Vector2{0.0f, 1.0f};
    rect.anchorMax = Vector2{1.0f, 1.0f};
    rect.pivot = Vector2{0.5f, 1.0f};
    viewport.addComponent<vt::ScrollView>().content = &rect;
    empty = &addLabel(column, emptyName, emptyText, Vector2{0.0f}, Vector2{width - 40.0f, 40.0f}, 22).gameObject();
    return content;
}

// The Friends button with its badge of online friends; hidden until a presence check counts one.
vt::Button& buildOpenButton(GameObject& canvas, vt::Ref<GameObject>& badgeSlot, vt::Ref<vt::Text>& countSlot) {
    vt::Button& open = addButton(canvas, "Button_social", "Friends", Vector2{240.0f, -320.0f}, Vector2{140.0f, 50.0f});
    // The caption moves left to make room for the badge inside the button's right end.
    vt::Text& caption = buttonLabel(open);
    caption.fontSize = 22;
    caption.gameObject().getComponent<vt::RectTransform>()->anchoredPosition.x = -14.0f;
    GameObject& badge = uiObject(open.gameObject(), "Image_onlineCount", Vector2{48.0f, 0.0f}, Vector2{28.0f, 28.0f});
    auto& dot = badge.addComponent<vt::Image>();
    dot.color = FriendObjMMFunctions::OnlineColor;
    dot.raycastTarget = false;  // a press on the badge is a press on the button
    countSlot = &addLabel(badge, "Text", "", Vector2{0.0f}, Vector2{28.0f, 28.0f}, 16);
    badgeSlot = &badge;
    badge.setActive(false);
    return open;
}

}  // namespace

std::string friendRowPath(const std::string& uid) { return std::string(FRIEND_ROWS) + "/Friend_" + uid; }
std::string blockedRowPath(const std::string& uid) { return std::string(BLOCKED_ROWS) + "/Blocked_" + uid; }

void registerSocialTemplates() {
    vt::Resources::registerTemplate(FRIEND_ROW_TEMPLATE, friendRow);
    vt::Resources::registerTemplate(BLOCKED_ROW_TEMPLATE, blockedRow);
}

void buildSocialPanel(GameObject& canvas) {
    // The button first: the panel, a later sibling, covers it.
    vt::Ref<GameObject> badge;
    vt::Ref<vt::Text> count;
    vt::Button& open = buildOpenButton(canvas, badge, count);

    GameObject& holder = uiObject(canvas, "Panel_social", Vector2{0.0f}, Vector2{1280.0f, 720.0f});
    auto& manager = holder.addComponent<FriendManagerMainMenu>();
    manager.friendPrefab = FRIEND_ROW_TEMPLATE;
    manager.blockPrefab = BLOCKED_ROW_TEMPLATE;
    manager.rowHeight = ROW_HEIGHT;
    manager.onlineFriendCount = badge;
    manager.onlineFriendCountText = count;

    GameObject& shade = uiObject(holder, "Panel_shade", Vector2{0.0f}, Vector2{1280.0f, 720.0f});
    shade.addComponent<vt::Image>().color = SHADE;
    GameObject& panel = addPanel(shade, "Panel", Vector2{1240.0f, 660.0f});
    manager.friendPanelContent =
        &listColumn(panel, "Panel_friends", "Friends", "Text_noFriends", "No friends to display.", -305.0f, 590.0f, manager.noFriendsText);
    manager.blockPanelContent = &listColumn(panel, "Panel_blocked", "Blocked players", "Text_noBlocks",
                                            "No blocked players to display.", 320.0f, 540.0f, manager.noBlocksText);
    const vt::Ref<GameObject> shadeRef(&shade);
    addButton(panel, "Button_close", "Close", Vector2{0.0f, -292.0f}, Vector2{180.0f, 50.0f}, GREY).onClick.add([shadeRef] {
        if (GameObject* s = shadeRef.get()) s->setActive(false);
    });
    shade.setActive(false);

    const vt::Ref<FriendManagerMainMenu> managerRef(&manager);
    // Each opening reads the lists afresh.
    open.onClick.add([managerRef, shadeRef] {
        if (MainMenuButtons* m = MainMenuButtons::instance()) m->ButtonSFX();
        if (GameObject* s = shadeRef.get()) s->setActive(true);
        if (FriendManagerMainMenu* f = managerRef.get()) f->OnStartGetFriendList();
    });
}

}  // namespace scenes
