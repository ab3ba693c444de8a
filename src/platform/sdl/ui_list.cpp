/*
 * Stacks the rows of a list from the top down and keeps a scroll view's content within its range.
 * Adding a row lays out the whole list again, which also resizes the list itself when its height
 * is fixed. A ScrollView reads that height through its content's rectangle, so the scroll limit
 * follows the rows.
 */
#include "platform/ui_list.h"

#include <algorithm>

namespace vt {

namespace {
float rectHeight(const RectTransform& rt) {
    Vector2 min, max;
    rt.worldRect(min, max);
    return max.y - min.y;
}
}  // namespace

GameObject* VerticalList::addRow() {
    GameObject* row = engine().instantiate(rowTemplate);
    if (!row) return nullptr;
    row->transform().setParent(&transform(), false);
    if (!row->getComponent<RectTransform>()) row->addComponent<RectTransform>();
    rows_.push_back(Ref<GameObject>{row});
    layout();
    return row;
}

void VerticalList::clear() {
    for (auto& r : rows_)
        if (GameObject* o = r.get()) engine().destroy(o);
    rows_.clear();
}

int VerticalList::rowCount() const {
    // Destroyed rows can stay in rows_ until the next layout(), so they are skipped here and in
    // row().
    return static_cast<int>(std::count_if(rows_.begin(), rows_.end(), [](const Ref<GameObject>& r) {
        return r.get() && !r->isDestroyed();
    }));
}

GameObject* VerticalList::row(int index) const {
    int i = 0;
    for (const auto& r : rows_) {
        GameObject* o = r.get();
        if (!o || o->isDestroyed()) continue;
        if (i++ == index) return o;
    }
    return nullptr;
}

float VerticalList::contentHeight() const {
    const int n = rowCount();
    // Padding counts once, at the top: padding 10, three rows of 40 and spacing 5 give 10 + 120 +
    // 10 = 140.
    return n == 0 ? 0.0f : padding + static_cast<float>(n) * rowHeight + static_cast<float>(n - 1) * spacing;
}

void VerticalList::layout() {
    std::erase_if(rows_, [](const Ref<GameObject>& r) { return !r.get() || r->isDestroyed(); });
    float y = padding;
    for (const auto& r : rows_) {
        auto* rt = r->getComponent<RectTransform>();
        if (!rt) continue;
        // Anchored to the parent's top edge across its full width; y points up, so rows further
        // down get a more negative position.
        rt->anchorMin = Vector2{0.0f, 1.0f};
        rt->anchorMax = Vector2{1.0f, 1.0f};
        rt->pivot = Vector2{0.5f, 1.0f};
        rt->sizeDelta = Vector2{0.0f, rowHeight};
        rt->anchoredPosition = Vector2{0.0f, -y};
        y += rowHeight + spacing;
    }
    // A list with a fixed height (equal vertical anchors) grows to hold its rows.
    if (auto* own = getComponent<RectTransform>(); own && own->anchorMin.y == own->anchorMax.y)
        own->sizeDelta.y = contentHeight();
}

float ScrollView::maxScroll() const {
    const RectTransform* viewport = getComponent<RectTransform>();
    const RectTransform* c = content.get();
    if (!viewport || !c) return 0.0f;
    // Content 500 high in a viewport of 300 scrolls by up to 200; content that fits gives 0.
    return std::max(0.0f, rectHeight(*c) - rectHeight(*viewport));
}

void ScrollView::scrollBy(float units) {
    scrollPosition += units;
    applyScroll();
}

void ScrollView::applyScroll() {
    // Clamped again on every call, since the content may have shrunk since the last scroll.
    scrollPosition = std::clamp(scrollPosition, 0.0f, maxScroll());
    if (RectTransform* c = content.get()) c->anchoredPosition.y = scrollPosition;
}

}  // namespace vt
