/*
 * Checks UI components through their data and events, without drawing anything. The layout tests
 * build a canvas, hang RectTransforms below it and compare worldRect() with corners worked out by
 * hand in canvas units. The widget tests attach a listener, drive the component through its
 * setters or click(), and then check how often the listener ran and with what value.
 */
#include <gtest/gtest.h>

#include "platform/ui.h"

using namespace vt;

namespace {

// Resets the engine on both sides of a test, so its result does not depend on what ran before.
// Objects created within one test stay together until TearDown.
class Ui : public testing::Test {
protected:
    void SetUp() override { Engine::reset(); }
    void TearDown() override { Engine::reset(); }

    // A root canvas of 800 x 600.
    GameObject& canvas() {
        auto& c = engine().createObject("Canvas");
        c.addComponent<RectTransform>();
        c.addComponent<Canvas>().referenceSize = {800, 600};
        return c;
    }
    static RectTransform& child(GameObject& parent, const std::string& name) {
        auto& o = engine().createObject(name, &parent);
        return o.addComponent<RectTransform>();
    }
    // Takes the bottom-left and top-right corners. The tolerance absorbs float rounding from the
    // anchor and pivot arithmetic.
    static void expectRect(const RectTransform& rt, Vector2 min, Vector2 max) {
        Vector2 a, b;
        rt.worldRect(a, b);
        EXPECT_NEAR(a.x, min.x, 1e-3f);
        EXPECT_NEAR(a.y, min.y, 1e-3f);
        EXPECT_NEAR(b.x, max.x, 1e-3f);
        EXPECT_NEAR(b.y, max.y, 1e-3f);
    }
};

}  // namespace

TEST_F(Ui, RootCanvasIsItsReferenceSizeFromTheBottomLeft) {
    auto& c = canvas();
    c.transform().setLocalScale({2, 2, 1});  // the root canvas maps one unit to one canvas unit regardless
    expectRect(*c.getComponent<RectTransform>(), {0, 0}, {800, 600});
}

TEST_F(Ui, WorldRectFollowsAnchorsPivotSizeAndPosition) {
    struct Case {
        const char* what;
        Vector2 anchorMin, anchorMax, pivot, sizeDelta, anchoredPosition, min, max;
    };
    // The size is the anchor span times the parent size plus sizeDelta, and the pivot sits at its
    // place between the anchors plus anchoredPosition. For "centred, moved" the pivot lands at
    // (400 + 10, 300 - 20) = (410, 280), and half of 100 x 50 on each side gives (360, 255) to
    // (460, 305). For "stretched with margins" the size is 800 - 20 by 600 - 40, which leaves 10
    // and 20 units at the edges.
    const Case cases[] = {
        {"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 50}, {0, 0}, {350, 275}, {450, 325}},
        {"centred, moved", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 50}, {10, -20}, {360, 255}, {460, 305}},
        {"bottom-left corner", {0, 0}, {0, 0}, {0, 0}, {100, 50}, {5, 5}, {5, 5}, {105, 55}},
        {"top-right, pivot top-right", {1, 1}, {1, 1}, {1, 1}, {100, 50}, {0, 0}, {700, 550}, {800, 600}},
        {"stretched full", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {0, 0}, {800, 600}},
        {"stretched with margins", {0, 0}, {1, 1}, {0.5f, 0.5f}, {-20, -40}, {0, 0}, {10, 20}, {790, 580}},
        {"top strip", {0, 1}, {1, 1}, {0.5f, 1}, {0, 80}, {0, 0}, {0, 520}, {800, 600}},
        {"left column, offset pivot", {0, 0}, {0, 1}, {0, 0.5f}, {120, 0}, {30, 0}, {30, 0}, {150, 600}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own canvas while those of earlier cases still exist, so the rectangle
        // has to be resolved against its own parent.
        auto& root = canvas();
        auto& rt = child(root, c.what);
        rt.anchorMin = c.anchorMin;
        rt.anchorMax = c.anchorMax;
        rt.pivot = c.pivot;
        rt.sizeDelta = c.sizeDelta;
        rt.anchoredPosition = c.anchoredPosition;
        expectRect(rt, c.min, c.max);
    }
}

TEST_F(Ui, NestedRectsAndScaleCompose) {
    auto& root = canvas();
    auto& panel = child(root, "Panel");  // 200 x 100, bottom-left at (100, 100)
    panel.anchorMin = panel.anchorMax = {0, 0};
    panel.pivot = {0, 0};
    panel.sizeDelta = {200, 100};
    panel.anchoredPosition = {100, 100};
    auto& fill = child(panel.gameObject(), "Fill");  // stretched inside with 10 margin
    fill.anchorMin = {0, 0};
    fill.anchorMax = {1, 1};
    fill.sizeDelta = {-20, -20};
    // The panel spans (100, 100) to (300, 200). The fill is 200 - 20 by 100 - 20, so 180 x 80
    // centred in it.
    expectRect(fill, {110, 110}, {290, 190});

    // Scaling the panel about its pivot (bottom-left) scales the child's place too.
    panel.transform().setLocalScale({2, 0.5f, 1});
    expectRect(panel, {100, 100}, {500, 150});
    // Measured from the panel's pivot, the fill runs from 10 to 190 across and 10 to 90 up. Scaled
    // by 2 and 0.5 that becomes 20 to 380 and 5 to 45, then shifted by 100.
    expectRect(fill, {120, 105}, {480, 145});

    // A mirrored child still reports min below max.
    fill.transform().setLocalScale({-1, 1, 1});
    Vector2 a, b;
    fill.worldRect(a, b);
    EXPECT_LT(a.x, b.x);
}

TEST_F(Ui, PreferredWidthCountsCodePointsAndWideCharacters) {
    auto& o = engine().createObject("T");
    auto& t = o.addComponent<Text>();
    t.fontSize = 20;
    struct Case { std::string text; float width; };
    // At font size 20 a narrow character is 10 wide and a full-width one 20, so kana plus latin
    // gives 30 and the eight characters of "<b>a</b>" give 80. The kana literal is split before
    // "a" because "a" is a hex digit and would be read as part of the escape.
    const Case cases[] = {
        {"", 0},
        {"abcd", 40},
        {"\xc3\xa9t\xc3\xa9", 30},          // two-byte letters count once
        {"\xe4\xbd\xa0\xe5\xa5\xbd", 40},   // two CJK characters, full width
        {"\xe3\x81\x82" "a", 30},          // kana + latin
        {"<color=#FF0000FF>ab</color>", 20},  // colour markup is not drawn
        {"<b>a</b>", 80},                    // other markup shows as typed
        {"\xff", 10},                        // a stray byte is one narrow character
    };
    for (const auto& c : cases) {
        t.text = c.text;
        EXPECT_FLOAT_EQ(t.preferredWidth(), c.width) << c.text;
    }
    t.richText = false;
    t.text = "<color=#FF0000FF>ab</color>";
    // Without rich text the markup counts as well: 17 characters in the opening tag, 2 letters and
    // 8 in the closing tag.
    EXPECT_FLOAT_EQ(t.preferredWidth(), 27 * 10.0f);
}

TEST_F(Ui, ButtonClicksOnlyWhenInteractableAndActive) {
    auto& o = engine().createObject("B");
    auto& b = o.addComponent<Button>();
    int clicks = 0;
    b.onClick.add([&] { ++clicks; });
    b.click();
    EXPECT_EQ(clicks, 1);
    // Only one condition is switched off at a time, so each of the three clicks below is blocked
    // by a different one.
    b.interactable = false;
    b.click();
    b.interactable = true;
    b.setEnabled(false);
    b.click();
    b.setEnabled(true);
    o.setActive(false);
    b.click();
    // Blocked clicks are dropped and not queued: the count is still 1 here and rises by just one
    // after reactivation.
    EXPECT_EQ(clicks, 1);
    o.setActive(true);
    b.click();
    EXPECT_EQ(clicks, 2);
}

TEST_F(Ui, ToggleAndInputFieldNotifyOnlyOnChange) {
    auto& o = engine().createObject("W");
    auto& toggle = o.addComponent<Toggle>();
    std::vector<bool> seen;
    toggle.onValueChanged.add([&](bool on) { seen.push_back(on); });
    toggle.setIsOn(true);
    toggle.setIsOn(true);
    // The silent call still changes the state, so the next setIsOn(true) is a real change and
    // notifies. Without it, only one event would be seen.
    toggle.setIsOnWithoutNotify(false);
    toggle.setIsOn(true);
    EXPECT_EQ(seen, (std::vector<bool>{true, true}));

    auto& field = o.addComponent<InputField>();
    std::vector<std::string> texts;
    field.onValueChanged.add([&](const std::string& s) { texts.push_back(s); });
    field.characterLimit = 3;
    field.setText("ab");
    field.setText("ab");
    // The limit counts characters and not bytes: 12 bytes are cut to 9, and no character is split.
    // Listeners receive the text after the cut.
    field.setText("\xe4\xbd\xa0\xe5\xa5\xbd\xe5\x90\x97\xe5\x91\xa2");  // four CJK characters, cut to three
    field.setText("abcdef");
    EXPECT_EQ(texts, (std::vector<std::string>{"ab", "\xe4\xbd\xa0\xe5\xa5\xbd\xe5\x90\x97", "abc"}));
    // Zero means no limit, so all six characters are kept.
    field.characterLimit = 0;
    field.setText("abcdef");
    EXPECT_EQ(field.text(), "abcdef");
}

// The flag is static and this test runs without the fixture's reset, so it ends by setting the
// flag back to false.
TEST(UiInput, PointerFlagReadsBack) {
    UiInput::setPointerOverUi(true);
    EXPECT_TRUE(UiInput::pointerOverUi());
    UiInput::setPointerOverUi(false);
    EXPECT_FALSE(UiInput::pointerOverUi());
}
