#pragma once
// Lists and scrolling for UI panels, as data on objects; the window layer scrolls and clips them.
#include <string>
#include <vector>

#include "platform/ui.h"

namespace vt {

// Stacks rows made from a template top to bottom under its own object (which carries a RectTransform).
// Rows are laid out every late update: full width, rowHeight tall, spacing apart, from the top.
class VerticalList : public Component {
public:
    std::string rowTemplate;  // template path (Resources::registerTemplate)
    float rowHeight = 40.0f;
    float spacing = 4.0f;
    float padding = 0.0f;     // above the first row

    // Makes a row from the template under the list; nullptr when the template is unknown.
    GameObject* addRow();
    void clear();  // destroys every row (deferred, as every destroy)
    int rowCount() const;
    GameObject* row(int index) const;  // nullptr when out of range or destroyed
    // Height the rows need; the list's own height is set to it so a scroll view can scroll it.
    float contentHeight() const;
    void layout();

protected:
    void lateUpdate() override { layout(); }

private:
    std::vector<Ref<GameObject>> rows_;
};

// A viewport: its object's rectangle clips the content, and dragging or the mouse wheel over it moves
// the content up and down within its height.
class ScrollView : public Component {
public:
    Ref<RectTransform> content;   // anchored to the viewport's top edge
    float scrollPosition = 0.0f;  // units scrolled down from the top, 0..maxScroll()
    float wheelStep = 40.0f;      // units per wheel notch
    float maxScroll() const;
    void scrollBy(float units);   // clamped
    void applyScroll();           // puts the content where scrollPosition says

protected:
    void lateUpdate() override { applyScroll(); }
};

}  // namespace vt
