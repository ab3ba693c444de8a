/*
 * Builds the friends and blocked lists of the title menu and the button that opens them. The two
 * row builders are registered under template names; buildSocialPanel passes those names to a
 * FriendManagerMainMenu, along with the content objects, empty-list texts and badge it works on.
 * Registration therefore has to come before the manager creates its first row. Object names
 * matter: the path constants in the header are spelled from them, so renaming an object here means
 * changing its path there.
 */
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

// Used for the row's own size and for the manager's rowHeight, so that the two agree.
constexpr float ROW_HEIGHT = 52.0f;
// Each row is 20 narrower than its column, 570 in 590 and 520 in 540, which leaves 10 free on
// either side when centred.
constexpr float FRIEND_ROW_WIDTH = 570.0f;
constexpr float BLOCKED_ROW_WIDTH = 520.0f;

// A row's background; the pointer passes through it to the buttons and the scroll view.
GameObject& rowObject(vt::Engine& engine, float width) {
    GameObject& row = engine.createObject("Row");
    row.addComponent<vt::RectTransform>().sizeDelta = Vector2{width, ROW_HEIGHT};
    addPanelFace(row, ROW).raycastTarget = false;
    return row;
}

vt::Text& nameText(GameObject& row, Vector2 at, float width) {
    vt::Text& name = addLabel(row, "NameText", "", at, Vector2{width, 40.0f}, FONT_BODY);
    name.align = vt::Text::Align::Left;
    name.shrinkToFit = true;
    name.richText = false;  // names show as typed
    return name;
}

vt::Button& rowButton(GameObject& row, const std::string& name, const std::string& caption, Vector2 at, float width, Color color) {
    // The row's code colours the image itself (a join button greys out), so the button's own colours
    // only light or darken it.
    vt::Button& button = addButton(row, name, caption, at, Vector2{width, BUTTON_SMALL}, WHITE);
    // A white tint leaves the image as it is, so a disabled button shows just the colour the row's
    // code gave it.
    button.disabledColor = WHITE;
    // Relies on addButton putting the Image on the button's own object.
    button.gameObject().getComponent<vt::Image>()->color = color;
    return button;
}

// The parts are placed from the row's centre, which has 285 to either side. The light ends at
// -260, the name runs from -255 to -15, the status from -10 to 70, Join from 80 to 170 and Remove
// from 176 to 280. Widening one part means moving its neighbours.
GameObject& friendRow(vt::Engine& engine) {
    GameObject& row = rowObject(engine, FRIEND_ROW_WIDTH);
    auto& f = row.addComponent<FriendObjMMFunctions>();
    // The handlers fetch the component through this Ref at each press and do nothing when it comes
    // back null. Capturing f itself would leave them a plain reference that can outlive the row.
    const vt::Ref<FriendObjMMFunctions> ref(&f);
    GameObject& light = uiObject(row, "Image_status", Vector2{-267.0f, 0.0f}, Vector2{14.0f, 14.0f});
    f.statusIndicatorOnline = &light.addComponent<vt::Image>();
    f.statusIndicatorOnline->raycastTarget = false;
    nameText(row, Vector2{-135.0f, 0.0f}, 240.0f);
    f.statusText = &addLabel(row, "Text_status", "OFFLINE", Vector2{30.0f, 0.0f}, Vector2{80.0f, 30.0f}, FONT_CAPTION);
    f.statusText->shrinkToFit = true;
    vt::Button& join = rowButton(row, "Button_join", "Join", Vector2{125.0f, 0.0f}, 90.0f, SECONDARY);
    join.onClick.add([ref] {
        if (FriendObjMMFunctions* r = ref.get()) r->JoinPlayer();
    });
    f.joinButton = &join;
    vt::Button& remove = rowButton(row, "Button_remove", "Remove", Vector2{228.0f, 0.0f}, 104.0f, DANGER);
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
    // The name runs from -250 to 80 and the button from 110 to 250, inside a half width of 260.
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
    addLabel(column, "Text_heading", heading, Vector2{0.0f, 284.0f}, Vector2{width, 44.0f}, FONT_HEADING, ACCENT);
    // The view reaches 250 above the column's centre and the heading's lower edge is at 284 - 22 =
    // 262, so 12 stay free between them.
    GameObject& viewport = uiObject(column, "Scroll", Vector2{0.0f}, Vector2{width, 500.0f});
    viewport.addComponent<vt::Image>().color = ROW;
    GameObject& content = uiObject(viewport, "Content", Vector2{0.0f, -10.0f}, Vector2{0.0f});
    auto& rect = *content.getComponent<vt::RectTransform>();
    // Both anchors lie on the viewport's top edge, from its left to its right corner, so the zero
    // size means the full width of the view and no height yet. The offset of -10 keeps the first
    // row off the edge.
    rect.anchorMin = Vector2{0.0f, 1.0f};
    rect.anchorMax = Vector2{1.0f, 1.0f};
    // With the pivot at the top, added height extends downwards and the first row stays where it
    // is.
    rect.pivot = Vector2{0.5f, 1.0f};
    viewport.addComponent<vt::ScrollView>().content = &rect;
    // A child of the column and not of the content, so it neither scrolls nor counts among the
    // rows. It is left active here; the caller receives it through the empty parameter.
    empty = &addLabel(column, emptyName, emptyText, Vector2{0.0f}, Vector2{width - 40.0f, 40.0f}, FONT_BODY, TEXT_DIM).gameObject();
    return content;
}

// The Friends button with its badge of online friends; hidden until a presence check counts one.
vt::Button& buildOpenButton(GameObject& canvas, vt::Ref<GameObject>& badgeSlot, vt::Ref<vt::Text>& countSlot) {
    constexpr float BADGE = 28.0f;
    const Vector2 size{144.0f, 48.0f};
    vt::Button& open = addButton(canvas, "Button_social", "Friends", Vector2{MENU_RIGHT_X - 2.0f * MENU_ROW_STEP, MENU_BOTTOM_Y}, size);
    // The caption gives up the button's right end to the badge.
    auto* caption = buttonLabel(open).gameObject().getComponent<vt::RectTransform>();
    // Three pads are taken off: left of the caption, between caption and badge, and right of the
    // badge. With a width of 144 and a badge of 28, the caption ends at 44 - 2 * LABEL_PAD_X and
    // the badge starts at 44 - LABEL_PAD_X.
    caption->sizeDelta.x = size.x - 3.0f * LABEL_PAD_X - BADGE;
    caption->anchoredPosition.x = -(BADGE + LABEL_PAD_X) / 2.0f;
    GameObject& badge = uiObject(open.gameObject(), "Image_onlineCount", Vector2{size.x / 2.0f - LABEL_PAD_X - BADGE / 2.0f, 0.0f},
                                 Vector2{BADGE, BADGE});
    auto& dot = badge.addComponent<vt::Image>();
    dot.sprite = BUTTON_SPRITE;
    dot.sliceBorder = BUTTON_SLICE;
    dot.color = FriendObjMMFunctions::OnlineColor;
    dot.raycastTarget = false;  // a press on the badge is a press on the button
    countSlot = &addLabel(badge, "Text", "", Vector2{0.0f}, Vector2{BADGE, BADGE}, FONT_CAPTION);
    badgeSlot = &badge;
    badge.setActive(false);
    return open;
}

}  // namespace

// The templates create their object as "Row", so these paths find a row only once it carries its
// uid name.
std::string friendRowPath(const std::string& uid) { return std::string(FRIEND_ROWS) + "/Friend_" + uid; }
std::string blockedRowPath(const std::string& uid) { return std::string(BLOCKED_ROWS) + "/Blocked_" + uid; }

void registerSocialTemplates() {
    vt::Resources::registerTemplate(FRIEND_ROW_TEMPLATE, friendRow);
    vt::Resources::registerTemplate(BLOCKED_ROW_TEMPLATE, blockedRow);
}

void buildSocialPanel(GameObject& canvas) {
    // The button first: the panel, a later sibling, covers it.
    vt::Ref<GameObject> badge;
    // Both Refs start empty and are filled by buildOpenButton, so they can be given to the manager
    // only after that call.
    vt::Ref<vt::Text> count;
    vt::Button& open = buildOpenButton(canvas, badge, count);

    GameObject& holder = uiObject(canvas, "Panel_social", Vector2{0.0f}, Vector2{1280.0f, 720.0f});
    auto& manager = holder.addComponent<FriendManagerMainMenu>();
    manager.friendPrefab = FRIEND_ROW_TEMPLATE;
    manager.blockPrefab = BLOCKED_ROW_TEMPLATE;
    manager.rowHeight = ROW_HEIGHT;
    manager.onlineFriendCount = badge;
    manager.onlineFriendCountText = count;

    GameObject& shade = addShade(holder, "Panel_shade");
    GameObject& panel = addPanel(shade, "Panel", Vector2{1240.0f, 664.0f});
    // The friends column covers -600 to -10 and the blocked one 50 to 590, within the panel's 620
    // to either side.
    manager.friendPanelContent =
        &listColumn(panel, "Panel_friends", "Friends", "Text_noFriends", "No friends to display.", -305.0f, 590.0f, manager.noFriendsText);
    manager.blockPanelContent = &listColumn(panel, "Panel_blocked", "Blocked players", "Text_noBlocks",
                                            "No blocked players to display.", 320.0f, 540.0f, manager.noBlocksText);
    const vt::Ref<GameObject> shadeRef(&shade);
    // Spans -316 to -268 in height: below the scroll views, which end at -250, and 16 above the
    // panel's lower edge at -332.
    addButton(panel, "Button_close", "Close", Vector2{0.0f, -292.0f}, Vector2{176.0f, 48.0f}, SECONDARY).onClick.add([shadeRef] {
        if (GameObject* s = shadeRef.get()) s->setActive(false);
    });
    shade.setActive(false);

    const vt::Ref<FriendManagerMainMenu> managerRef(&manager);
    // Each opening reads the lists afresh.
    open.onClick.add([managerRef, shadeRef] {
        // Each step checks its own object, so without a live menu controller only the click sound
        // is lost and the lists still open.
        if (MainMenuButtons* m = MainMenuButtons::instance()) m->ButtonSFX();
        if (GameObject* s = shadeRef.get()) s->setActive(true);
        if (FriendManagerMainMenu* f = managerRef.get()) f->OnStartGetFriendList();
    });
}

}  // namespace scenes
