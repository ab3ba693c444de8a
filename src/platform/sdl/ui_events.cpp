/*
 * Turns mouse, touch, wheel and key input into UI actions once per frame, and keeps a modal text
 * line. processInput drives it: it sizes the root canvases, finds the widget under the pointer
 * through collectElements and hitTest, then advances a press to a click, a drag or a focus change.
 * What must survive between frames sits in one static State, which the query functions read back.
 * While the text line is open, keys go to it and the widgets get nothing. The line ends through
 * submit or cancel, which run a callback, or through close, which does not.
 */
#include "platform/sdl/ui_events.h"

#include <algorithm>

#include "platform/keyboard.h"
#include "platform/render.h"

namespace vt::ui {
namespace {

// Pointer, focus and wheel state carried from one frame to the next. The Ref members are read
// through get() and tested for null before use.
struct State {
    Ref<Component> pressed;     // Button, Toggle or InputField under the press
    Ref<GameObject> pressedObject;
    Ref<GameObject> hoveredObject;  // the widget under the mouse; none on the touch path
    Ref<ScrollView> dragView;
    Ref<InputField> focused;
    bool wasDown = false;
    bool dragging = false;
    // Where the press began; the drag threshold is measured from here, while lastPos gives the
    // movement per frame.
    Vector2 pressPos{0.0f};
    Vector2 lastPos{0.0f};
    float wheel = 0.0f;
};
State& state() {
    static State s;
    return s;
}

// Moving the pointer further than this turns a press inside a scroll view into a drag.
constexpr float DRAG_THRESHOLD = 8.0f;

bool inside(Vector2 p, Vector2 min, Vector2 max) { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }

// Appends the object and its active descendants parent first, so later entries lie on top of
// earlier ones. The clip arguments are passed by value: narrowing them for one subtree leaves
// siblings untouched. An inactive object hides its whole subtree.
void visit(GameObject& object, bool clipped, Vector2 clipMin, Vector2 clipMax, std::vector<Element>& out) {
    if (!object.activeSelf()) return;
    if (auto* rt = object.getComponent<RectTransform>()) {
        Element e;
        e.object = &object;
        e.rect = rt;
        rt->worldRect(e.min, e.max);
        e.clipped = clipped;
        e.clipMin = clipMin;
        e.clipMax = clipMax;
        out.push_back(e);
        // The scroll view's own element keeps the outer clip; only its descendants get the
        // narrowed one. Nested views intersect: an outer range of 0 to 100 and an inner one of 50
        // to 150 leave 50 to 100.
        if (auto* sv = object.getComponent<ScrollView>(); sv && sv->enabled()) {
            if (clipped) {
                clipMin = glm::max(clipMin, e.min);
                clipMax = glm::min(clipMax, e.max);
            } else {
                clipMin = e.min;
                clipMax = e.max;
            }
            clipped = true;
        }
    }
    Transform& t = object.transform();
    for (int i = 0; i < t.childCount(); ++i) visit(t.child(i)->gameObject(), clipped, clipMin, clipMax, out);
}

// An enabled Button, Toggle or InputField catches the pointer even without a graphic; an Image or
// Text does so only with raycastTarget set.
bool isTarget(const GameObject& o) {
    if (auto* img = o.getComponent<Image>(); img && img->enabled() && img->raycastTarget) return true;
    if (auto* txt = o.getComponent<Text>(); txt && txt->enabled() && txt->raycastTarget) return true;
    for (const auto& c : o.components()) {
        if (!c->enabled()) continue;
        if (dynamic_cast<Button*>(c.get()) || dynamic_cast<Toggle*>(c.get()) || dynamic_cast<InputField*>(c.get()))
            return true;
    }
    return false;
}

// Nearest enabled scroll view, starting at the object itself and going up. Accepts null and then
// returns null.
ScrollView* scrollViewFor(GameObject* object) {
    for (Transform* t = object ? &object->transform() : nullptr; t; t = t->parent())
        if (auto* sv = t->gameObject().getComponent<ScrollView>(); sv && sv->enabled()) return sv;
    return nullptr;
}

void endEdit(InputField& field) {
    // Focus is cleared before the callback runs, so a handler that asks focusedField() gets null.
    field.focused = false;
    state().focused.reset();
    field.onEndEdit.invoke(field.text());
}

void activate(Component& c) {
    if (auto* b = dynamic_cast<Button*>(&c)) {
        b->click();
    } else if (auto* tg = dynamic_cast<Toggle*>(&c)) {
        if (tg->interactable && tg->isActiveAndEnabled()) tg->setIsOn(!tg->isOn());
    } else if (auto* f = dynamic_cast<InputField*>(&c)) {
        if (f->interactable && f->isActiveAndEnabled()) {
            f->focused = true;
            // The caret is a byte offset into the UTF-8 text, not a character count; this puts it
            // at the end.
            f->caretPosition = f->text().size();
            state().focused = Ref<InputField>{f};
        }
    }
}

// Drops the last UTF-8 character, continuation bytes included.
void popCharacter(std::string& s) {
    if (s.empty()) return;
    size_t i = s.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xc0) == 0x80) --i;
    s.resize(i);
}

void typeIntoKeyboard() {
    const std::string typed = Input::inputString();
    if (!typed.empty()) Keyboard::type(typed);
    if (Input::getKeyDown(Key::Backspace)) Keyboard::backspace();
    // If both keys go down in one frame, Return wins and the line is submitted.
    if (Input::getKeyDown(Key::Return)) Keyboard::submit();
    else if (Input::getKeyDown(Key::Escape)) Keyboard::cancel();
}

bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xc0) == 0x80; }

size_t countCodePoints(const std::string& s) {
    size_t n = 0;
    for (char c : s) n += continuation(c) ? 0 : 1;
    return n;
}

// The first n characters of s.
std::string firstCharacters(const std::string& s, size_t n) {
    size_t i = 0;
    for (size_t seen = 0; i < s.size(); ++i) {
        // Stops at the lead byte of character n, so no sequence is split. For "aéb" and n = 2 it
        // stops at 'b', with i = 3, and returns "aé"; n = 0 returns an empty string.
        if (!continuation(s[i]) && seen++ == n) break;
    }
    return s.substr(0, i);
}

// Typing goes in at the caret and the arrow keys move it, one character at a time; a full field
// takes only as much of the typed text as fits.
void typeIntoField(InputField& field) {
    std::string text = field.text();
    // The stored caret may lie past the end or inside a character if the text was changed
    // elsewhere, so it is clamped and then moved back to a lead byte.
    size_t caret = std::min(field.caretPosition, text.size());
    while (caret > 0 && caret < text.size() && continuation(text[caret])) --caret;
    std::string typed = Input::inputString();
    if (!typed.empty() && field.characterLimit > 0) {
        const size_t have = countCodePoints(text);
        // Counted in characters, not bytes: a limit of 5 with 3 present leaves room for 2. The
        // early 0 keeps the unsigned subtraction from wrapping. A limit of 0 or less means no
        // limit.
        const size_t room = have >= static_cast<size_t>(field.characterLimit) ? 0 : field.characterLimit - have;
        typed = firstCharacters(typed, room);
    }
    if (!typed.empty()) {
        text.insert(caret, typed);
        caret += typed.size();
    }
    if (Input::getKeyDown(Key::Backspace) && caret > 0) {
        std::string before = text.substr(0, caret);
        popCharacter(before);
        text = before + text.substr(caret);
        caret = before.size();
    }
    if (Input::getKeyDown(Key::LeftArrow) && caret > 0) {
        do --caret;
        while (caret > 0 && continuation(text[caret]));
    }
    if (Input::getKeyDown(Key::RightArrow) && caret < text.size()) {
        do ++caret;
        while (caret < text.size() && continuation(text[caret]));
    }
    field.setText(text);
    // Clamped against the field's text as it stands after setText, which need not be the string
    // passed in.
    field.caretPosition = std::min(caret, field.text().size());
    // Done last, so onEndEdit receives the text with this frame's typing included.
    if (Input::getKeyDown(Key::Return) || Input::getKeyDown(Key::Escape)) endEdit(field);
}

}  // namespace

void fitCanvasesToScreen() {
    const Vector2 screen{static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
    for (GameObject* root : engine().rootObjects())
        if (auto* c = root->getComponent<Canvas>()) c->referenceSize = screen;
}

std::vector<Element> collectElements() {
    std::vector<std::pair<int, GameObject*>> canvases;
    for (GameObject* root : engine().rootObjects())
        if (auto* c = root->getComponent<Canvas>(); c && c->enabled() && root->activeSelf())
            canvases.push_back({c->sortingOrder, root});
    // Lower sortingOrder comes first and so lies beneath. The stable sort keeps root order among
    // canvases with equal values.
    std::stable_sort(canvases.begin(), canvases.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Element> out;
    for (const auto& [order, root] : canvases) visit(*root, false, Vector2{0.0f}, Vector2{0.0f}, out);
    return out;
}

// Walks the elements from last to first, so the topmost one wins. Elements that are not targets
// let the pointer through to those below.
GameObject* hitTest(Vector2 p) {
    const auto elements = collectElements();
    for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
        if (!inside(p, it->min, it->max)) continue;
        if (it->clipped && !inside(p, it->clipMin, it->clipMax)) continue;
        if (isTarget(*it->object)) return it->object;
    }
    return nullptr;
}

// Climbs from the hit object to the nearest enabled Button, Toggle or InputField, so a press on a
// button's label reaches the button. interactable plays no part here; a non-interactable widget is
// still returned.
Component* handlerFor(GameObject* object) {
    for (Transform* t = object ? &object->transform() : nullptr; t; t = t->parent()) {
        for (const auto& c : t->gameObject().components()) {
            if (!c->enabled()) continue;
            if (dynamic_cast<Button*>(c.get()) || dynamic_cast<Toggle*>(c.get()) || dynamic_cast<InputField*>(c.get()))
                return c.get();
        }
    }
    return nullptr;
}

void processInput() {
    State& s = state();
    fitCanvasesToScreen();
    // The key that ends an edit (Return) still belongs to the field in this frame.
    const bool hadTextInput = wantsTextInput();

    if (Keyboard::isOpen()) {
        UiInput::setTextInputActive(true);
        // The text line is modal: it takes the keys and covers the UI.
        typeIntoKeyboard();
        UiInput::setPointerOverUi(true);
        s.pressed.reset();
        s.hoveredObject.reset();
        s.dragView.reset();
        // Keeps tracking the pointer while the line is open, so a button still held when it closes
        // is not taken for a new press.
        s.wasDown = Input::getMouseButton(0) || Input::touchCount() > 0;
        s.wheel = 0.0f;
        return;
    }

    Vector2 pos = Input::mousePosition();
    bool down = Input::getMouseButton(0);
    // Comparing with wasDown catches a press or release for which no edge was reported this frame.
    bool began = Input::getMouseButtonDown(0) || (down && !s.wasDown);
    bool ended = Input::getMouseButtonUp(0) || (!down && s.wasDown);
    // With a touch present, the first touch replaces the mouse values entirely; a canceled touch
    // ends the press just as a lifted one does.
    if (Input::touchPathEnabled() && Input::touchCount() > 0) {
        const Touch t = Input::getTouch(0);
        pos = t.position;
        ended = t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
        down = !ended;
        began = t.phase == TouchPhase::Began || (down && !s.wasDown);
    }

    GameObject* hit = hitTest(pos);
    UiInput::setPointerOverUi(hit != nullptr);
    Component* under = Input::touchPathEnabled() ? nullptr : handlerFor(hit);
    s.hoveredObject = Ref<GameObject>{under ? &under->gameObject() : nullptr};

    if (began) {
        Component* handler = handlerFor(hit);
        // Pressing anywhere but on the focused field ends its edit, before the new press is
        // recorded. Pressing the same field again keeps the focus.
        if (InputField* f = s.focused.get(); f && handler != f) endEdit(*f);
        s.pressed = Ref<Component>{handler};
        s.pressedObject = Ref<GameObject>{handler ? &handler->gameObject() : nullptr};
        // Taken from the hit object, not the handler, so a press that starts on a button can still
        // scroll the view around it.
        s.dragView = Ref<ScrollView>{scrollViewFor(hit)};
        s.dragging = false;
        s.pressPos = s.lastPos = pos;
    }
    if (down || began) {
        if (ScrollView* sv = s.dragView.get()) {
            if (!s.dragging && glm::length(pos - s.pressPos) > DRAG_THRESHOLD) {
                s.dragging = true;
                s.pressed.reset();  // a drag is never a click
                s.pressedObject.reset();
            }
            // lastPos advances even below the threshold, so the content does not jump when the
            // drag starts. Press at y = 100, move to 106, then 109: the distance 9 exceeds 8 and
            // the view scrolls by 3, not 9.
            if (s.dragging) sv->scrollBy(pos.y - s.lastPos.y);
        }
        s.lastPos = pos;
    }
    if (ended) {
        Component* pressed = s.pressed.get();
        // Hit testing runs again at release, after any endEdit callback above: the click counts
        // only if the pointer is still over the widget that was pressed. Press and release in the
        // same frame also click.
        if (pressed && !s.dragging && handlerFor(hitTest(pos)) == pressed) activate(*pressed);
        s.pressed.reset();
        s.pressedObject.reset();
        s.dragView.reset();
        s.dragging = false;
    }
    s.wasDown = down && !ended;

    if (s.wheel != 0.0f) {
        // Goes to the scroll view under the pointer with the sign flipped: 2 notches with a
        // wheelStep of 30 scroll by -60. Without a view there the notches are dropped.
        if (ScrollView* sv = scrollViewFor(hit)) sv->scrollBy(-s.wheel * sv->wheelStep);
        s.wheel = 0.0f;
    }

    // Runs after the pointer step, so a field focused by this frame's click already takes this
    // frame's typing. A field that was disabled or hidden loses focus through endEdit.
    if (InputField* f = s.focused.get()) {
        if (f->isActiveAndEnabled()) typeIntoField(*f);
        else endEdit(*f);
    }
    UiInput::setTextInputActive(hadTextInput || wantsTextInput());
}

void installEventSystem() { engine().addFrameHook(FramePhase::NetworkReceive, [] { processInput(); }); }

// Notches add up until processInput next consumes them, so several wheel events in one frame
// become a single scroll.
void addWheel(float notches) { state().wheel += notches; }

// True for the object that holds the pressed handler, not for a child graphic that was hit. Turns
// false once the press becomes a drag.
bool isPressed(const GameObject& object) {
    const GameObject* p = state().pressedObject.get();
    return p == &object;
}

bool isHovered(const GameObject& object) { return state().hoveredObject.get() == &object; }

InputField* focusedField() { return state().focused.get(); }

bool wantsTextInput() { return Keyboard::isOpen() || state().focused.get() != nullptr; }

// Forgets focus, press and pending wheel at once; onEndEdit is not invoked for a field that was
// being edited.
void resetState() {
    state() = State{};
    UiInput::setTextInputActive(false);
}

}  // namespace vt::ui

// ---- the modal text line -------------------------------------------------------------------------------

namespace vt::Keyboard {
namespace {
// The text and status outlive the open flag, so a caller can still read the result after submit or
// cancel.
struct Line {
    bool open = false;
    std::string text;
    Callback onDone, onCancel;
    Status status = Status::None;
};
Line& line() {
    static Line l;
    return l;
}
}  // namespace

void open(const std::string& initialText, Callback onDone, Callback onCancel) {
    // A line that is still open is canceled first, so its onCancel runs before the new text and
    // callbacks are stored.
    if (line().open) cancel();
    Line& l = line();
    l.open = true;
    l.text = initialText;
    l.onDone = std::move(onDone);
    l.onCancel = std::move(onCancel);
    l.status = Status::Open;
}

bool isOpen() { return line().open; }
const std::string& text() { return line().text; }

void type(const std::string& utf8) {
    if (!line().open) return;
    // Control characters never belong in the line (a pasted newline would end a chat message early).
    for (char c : utf8)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) line().text.push_back(c);
}

void backspace() {
    if (!line().open) return;
    std::string& s = line().text;
    if (s.empty()) return;
    size_t i = s.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xc0) == 0x80) --i;
    s.resize(i);
}

// Callbacks are moved out first: they may open a new line.
void submit() {
    Line& l = line();
    if (!l.open) return;
    // Marked closed before the callback, so a call to open() from inside it starts a fresh line
    // and does not cancel this one.
    l.open = false;
    l.status = Status::Done;
    Callback cb = std::move(l.onDone);
    l.onCancel = nullptr;
    // A copy, because open() called from the callback overwrites l.text while the argument is
    // still in use.
    const std::string text = l.text;
    if (cb) cb(text);
}

// Mirrors submit: onCancel also receives the text typed so far, and a line that is not open is
// left alone.
void cancel() {
    Line& l = line();
    if (!l.open) return;
    l.open = false;
    l.status = Status::Canceled;
    Callback cb = std::move(l.onCancel);
    l.onDone = nullptr;
    const std::string text = l.text;
    if (cb) cb(text);
}

// Discards the line without running either callback; the text becomes empty and the status returns
// to None.
void close() {
    line() = Line{};
}

Status status() { return line().status; }

}  // namespace vt::Keyboard
