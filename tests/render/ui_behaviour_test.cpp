// UI input without a window: presses and clicks, hidden panels, focus and typing, the text line,
// pointer-over-UI and scrolling, all through injected vt::Input.
#include <gtest/gtest.h>

#include "platform/keyboard.h"
#include "platform/render.h"
#include "platform/sdl/ui_events.h"
#include "platform/ui.h"
#include "platform/ui_list.h"
#include "render/scene_helpers.h"

namespace vt {
namespace {

using namespace vt::testing;

class UiBehaviour : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::reset();
        ui::resetState();
        Keyboard::close();
        Screen::setSize(800, 600);
        ui::installEventSystem();
        canvas_ = &makeCanvas();
    }
    void TearDown() override { Engine::reset(); }

    Button& button(GameObject& parent, const std::string& name, Vector2 pos, Vector2 size) {
        GameObject& o = makeRect(parent, name, Vector2{0, 0}, Vector2{0, 0}, pos, size);
        o.addComponent<Image>();
        auto& b = o.addComponent<Button>();
        b.onClick.add([this, name] { clicks_.push_back(name); });
        return b;
    }
    void frame() { engine().runFrames(1); }
    // A full tap: press at p, release at q (default p), one frame each.
    void tap(Vector2 p, std::optional<Vector2> q = std::nullopt) {
        Input::setMousePosition(p);
        Input::pressMouseButton(0);
        frame();
        Input::setMousePosition(q.value_or(p));
        Input::releaseMouseButton(0);
        frame();
        frame();
    }

    GameObject* canvas_ = nullptr;
    std::vector<std::string> clicks_;
};

// Taps land on the topmost button under the point; a tap off every button reaches none; a press that
// slides off its button before release is no click.
TEST_F(UiBehaviour, TapReachesTheTopmostButtonUnderThePoint) {
    button(*canvas_, "back", Vector2{100, 100}, Vector2{200, 100});
    button(*canvas_, "front", Vector2{250, 120}, Vector2{100, 50});  // later sibling: on top, overlapping back
    struct Case {
        Vector2 p;
        std::optional<Vector2> release;
        std::vector<std::string> expected;
    } cases[] = {
        {{150, 150}, {}, {"back"}},
        {{280, 140}, {}, {"front"}},        // inside both: the one on top
        {{330, 160}, {}, {"front"}},        // only front reaches here
        {{50, 50}, {}, {}},                 // nothing there
        {{150, 150}, Vector2{600, 500}, {}},  // slid off before release
    };
    for (const auto& c : cases) {
        clicks_.clear();
        tap(c.p, c.release);
        EXPECT_EQ(clicks_, c.expected) << "at " << c.p.x << "," << c.p.y;
    }
}

// Hidden panels, switched-off and non-interactable buttons take no clicks, and what lies under a
// hidden panel gets them instead.
TEST_F(UiBehaviour, HiddenOrDisabledWidgetsGetNoClicks) {
    button(*canvas_, "under", Vector2{100, 100}, Vector2{300, 300});
    GameObject& panel = makeRect(*canvas_, "panel", Vector2{0, 0}, Vector2{0, 0}, Vector2{100, 100}, Vector2{300, 300});
    panel.addComponent<Image>();
    Button& inPanel = button(panel, "in_panel", Vector2{100, 100}, Vector2{100, 100});

    tap({250, 250});
    EXPECT_EQ(clicks_, std::vector<std::string>{"in_panel"});
    clicks_.clear();
    tap({120, 120});  // on the panel's own image: it swallows the tap, nothing clicks
    EXPECT_TRUE(clicks_.empty());

    panel.setActive(false);
    tap({250, 250});
    EXPECT_EQ(clicks_, std::vector<std::string>{"under"});

    panel.setActive(true);
    clicks_.clear();
    inPanel.interactable = false;
    tap({250, 250});
    EXPECT_TRUE(clicks_.empty());
    inPanel.interactable = true;
    inPanel.setEnabled(false);
    tap({250, 250});
    EXPECT_TRUE(clicks_.empty());
}

// Pointer-over-UI follows the raycast targets: a text or image that opted out lets the pointer through.
TEST_F(UiBehaviour, PointerOverUiFollowsRaycastTargets) {
    GameObject& img = makeRect(*canvas_, "img", Vector2{0, 0}, Vector2{0, 0}, Vector2{0, 0}, Vector2{100, 100});
    img.addComponent<Image>();
    GameObject& label = makeRect(*canvas_, "label", Vector2{0, 0}, Vector2{0, 0}, Vector2{200, 0}, Vector2{100, 100});
    label.addComponent<Text>().raycastTarget = false;
    struct Case {
        Vector2 p;
        bool over;
    } cases[] = {{{50, 50}, true}, {{250, 50}, false}, {{500, 500}, false}};
    for (const auto& c : cases) {
        Input::setMousePosition(c.p);
        frame();
        frame();
        EXPECT_EQ(UiInput::pointerOverUi(), c.over) << c.p.x;
    }
    img.getComponent<Image>()->raycastTarget = false;
    Input::setMousePosition({50, 50});
    frame();
    frame();
    EXPECT_FALSE(UiInput::pointerOverUi());
}

// Focus, typing, backspace over a multi-byte character, the limit, and end-edit on Enter, in order.
TEST_F(UiBehaviour, InputFieldEventsFireInOrder) {
    GameObject& o = makeRect(*canvas_, "field", Vector2{0, 0}, Vector2{0, 0}, Vector2{100, 100}, Vector2{200, 40});
    auto& field = o.addComponent<InputField>();
    field.characterLimit = 4;
    std::vector<std::string> events;
    field.onValueChanged.add([&](const std::string& s) { events.push_back("change:" + s); });
    field.onEndEdit.add([&](const std::string& s) { events.push_back("end:" + s); });

    Input::typeText("ignored");  // nothing is focused yet
    frame();
    tap({150, 120});
    ASSERT_TRUE(field.focused);
    EXPECT_TRUE(ui::wantsTextInput());
    Input::typeText("h\xC3\xA9");
    frame();
    Input::typeText("llo");  // the limit keeps four characters
    frame();
    Input::pressKey(Key::Backspace);
    frame();
    Input::releaseKey(Key::Backspace);
    Input::pressKey(Key::Return);
    frame();
    Input::releaseKey(Key::Return);
    frame();
    EXPECT_FALSE(field.focused);
    const std::vector<std::string> expected{"change:h\xC3\xA9", "change:h\xC3\xA9ll", "change:h\xC3\xA9l", "end:h\xC3\xA9l"};
    EXPECT_EQ(events, expected);

    // A tap elsewhere ends the edit too.
    events.clear();
    tap({150, 120});
    tap({600, 500});
    EXPECT_EQ(events, std::vector<std::string>{"end:h\xC3\xA9l"});
    EXPECT_FALSE(field.focused);
}

// The text line: Enter finishes with the typed text, Escape cancels with it, and while it is open
// the UI under it takes no taps.
TEST_F(UiBehaviour, TextLineFinishesOnEnterCancelsOnEscapeAndIsModal) {
    button(*canvas_, "b", Vector2{0, 0}, Vector2{800, 600});
    std::vector<std::string> got;
    Keyboard::open("hi", [&](const std::string& t) { got.push_back("done:" + t); },
                   [&](const std::string& t) { got.push_back("cancel:" + t); });
    Input::typeText(" there\n");  // a newline is no part of a line
    frame();
    tap({400, 300});
    EXPECT_TRUE(clicks_.empty());
    EXPECT_TRUE(UiInput::pointerOverUi());
    Input::pressKey(Key::Backspace);
    frame();
    Input::releaseKey(Key::Backspace);
    Input::pressKey(Key::Return);
    frame();
    Input::releaseKey(Key::Return);
    frame();
    EXPECT_FALSE(Keyboard::isOpen());
    EXPECT_EQ(Keyboard::status(), Keyboard::Status::Done);

    Keyboard::open("draft", nullptr, [&](const std::string& t) { got.push_back("cancel:" + t); });
    Input::pressKey(Key::Escape);
    frame();
    Input::releaseKey(Key::Escape);
    frame();
    EXPECT_EQ(Keyboard::status(), Keyboard::Status::Canceled);
    // Opening over an open line cancels the first.
    Keyboard::open("a", nullptr, [&](const std::string& t) { got.push_back("cancel:" + t); });
    Keyboard::open("b", nullptr, nullptr);
    Keyboard::close();
    EXPECT_EQ(got, (std::vector<std::string>{"done:hi ther", "cancel:draft", "cancel:a"}));
    tap({400, 300});
    EXPECT_EQ(clicks_, std::vector<std::string>{"b"});
}

// Toggles flip on a tap and report the new value; a non-interactable one stays.
TEST_F(UiBehaviour, ToggleFlipsOnTap) {
    GameObject& o = makeRect(*canvas_, "t", Vector2{0, 0}, Vector2{0, 0}, Vector2{10, 10}, Vector2{30, 30});
    auto& t = o.addComponent<Toggle>();
    std::vector<bool> values;
    t.onValueChanged.add([&](bool v) { values.push_back(v); });
    tap({20, 20});
    tap({20, 20});
    t.interactable = false;
    tap({20, 20});
    EXPECT_EQ(values, (std::vector<bool>{true, false}));
}

// A list in a scroll view: the wheel scrolls within bounds, a row scrolled out of the viewport takes no
// taps, a drag scrolls and is never a click.
TEST_F(UiBehaviour, ScrollViewScrollsWithinBoundsAndClipsTaps) {
    std::vector<std::string>* clicks = &clicks_;
    Resources::registerTemplate("row", [clicks](Engine& e) -> GameObject& {
        GameObject& r = e.createObject("row");
        r.addComponent<RectTransform>();
        r.addComponent<Image>();
        r.addComponent<Button>();
        return r;
    });
    GameObject& view = makeRect(*canvas_, "view", Vector2{0, 0}, Vector2{0, 0}, Vector2{100, 100}, Vector2{200, 100});
    view.addComponent<Image>();
    GameObject& content = makeRect(view, "content", Vector2{0.5f, 1}, Vector2{0.5f, 1}, Vector2{0, 0}, Vector2{200, 0});
    auto& list = content.addComponent<VerticalList>();
    list.rowTemplate = "row";
    list.rowHeight = 40;
    list.spacing = 10;
    for (int i = 0; i < 10; ++i) {
        GameObject* r = list.addRow();
        ASSERT_TRUE(r);
        r->getComponent<Button>()->onClick.add([clicks, i] { clicks->push_back("row" + std::to_string(i)); });
    }
    EXPECT_EQ(list.rowCount(), 10);
    EXPECT_FLOAT_EQ(list.contentHeight(), 10 * 40 + 9 * 10);
    auto& sv = view.addComponent<ScrollView>();
    sv.content = Ref<RectTransform>{content.getComponent<RectTransform>()};
    frame();
    EXPECT_FLOAT_EQ(sv.maxScroll(), 490.0f - 100.0f);

    // Row 2 (y 100..140 from the top) lies below the viewport (which shows the top 100 units).
    tap({200, 180});  // row 0: top of the viewport is y 200
    EXPECT_EQ(clicks_, std::vector<std::string>{"row0"});
    clicks_.clear();
    tap({200, 90});  // below the viewport: row 2 would be here unclipped
    EXPECT_TRUE(clicks_.empty());

    Input::setMousePosition({200, 150});
    ui::addWheel(-2.0f);  // toward the user: down the list
    frame();
    EXPECT_FLOAT_EQ(sv.scrollPosition, 80.0f);
    ui::addWheel(-100.0f);
    frame();
    EXPECT_FLOAT_EQ(sv.scrollPosition, sv.maxScroll());
    ui::addWheel(100.0f);
    frame();
    EXPECT_FLOAT_EQ(sv.scrollPosition, 0.0f);

    // Drag up by 60: the content follows, no row clicks.
    Input::setMousePosition({200, 120});
    Input::pressMouseButton(0);
    frame();
    Input::setMousePosition({200, 150});
    frame();
    Input::setMousePosition({200, 180});
    frame();
    Input::releaseMouseButton(0);
    frame();
    EXPECT_FLOAT_EQ(sv.scrollPosition, 60.0f);
    EXPECT_TRUE(clicks_.empty());

    list.clear();
    frame();
    EXPECT_EQ(list.rowCount(), 0);
}

// Touches on the phone path press buttons like the mouse does.
TEST_F(UiBehaviour, TouchPathTapsButtons) {
    button(*canvas_, "b", Vector2{100, 100}, Vector2{100, 100});
    Input::setTouchPathEnabled(true);
    Input::setTouches({Touch{1, Vector2{150, 150}, Vector2{0}, TouchPhase::Began}});
    frame();
    Input::setTouches({Touch{1, Vector2{150, 150}, Vector2{0}, TouchPhase::Ended}});
    frame();
    Input::setTouches({});
    frame();
    Input::setTouchPathEnabled(false);
    EXPECT_EQ(clicks_, std::vector<std::string>{"b"});
}

}  // namespace
}  // namespace vt
