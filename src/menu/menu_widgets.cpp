/*
 * Drives small menu decorations and labels, each widget on its own, from the engine's start,
 * enable and update calls or from a button. The pulsing widgets turn the clock into a scale
 * through pingPong, so they keep no phase of their own. Labels take their values from User,
 * MainManager and the application version, at start, on an event or every frame.
 */
#include "menu/menu_widgets.h"

#include "account/fire.h"
#include "common/user.h"
#include "match/main_manager.h"
#include "platform/app.h"

namespace {

// A triangle wave from 0 up to length and back, period 2 × length.
float pingPong(float t, float length) { return length - std::abs(vt::math::repeat(t, length * 2.0f) - length); }

}  // namespace

void CoinMultiplier::start() {
    if (MainManager::coinMultiplier > 1) {
        if (vt::Text* label = gameObject().getComponentInChildren<vt::Text>(true))
            label->text = std::to_string(MainManager::coinMultiplier) + "x Coins Right Now!!";
    } else {
        gameObject().setActive(false);
    }
    startW = transform().localScale().x;
    startH = transform().localScale().y;
}

void CoinMultiplier::fixedUpdate() {
    // The wave runs from 0 to 0.1 and the shift centres it, giving -0.05 to +0.05 around the start
    // size. The argument grows by 0.2 a second over a period of 0.2, so one pulse takes a second.
    const float offset = pingPong(0.2f * vt::Time::time(), 0.1f) - 0.05f;
    transform().setLocalScale(vt::Vector3{startW + offset, startH + offset, 0.0f});
}

void CoinsPull::awake() { text = gameObject().getComponent<vt::Text>(); }

void CoinsPull::start() {
    const vt::Ref<CoinsPull> self(this);
    listener_ = User::CoinsChange.add([self] {
        if (CoinsPull* c = self.get()) c->UpdateCoinDisplay();
    });
    listening_ = true;
    UpdateCoinDisplay();
}

void CoinsPull::onDestroy() {
    // Before start has run there is no listener id to remove; the flag tells that case apart.
    if (listening_) User::CoinsChange.remove(listener_);
    listening_ = false;
}

void CoinsPull::UpdateCoinDisplay() {
    if (vt::Text* t = text.get()) t->text = std::to_string(User::loggedIn().Coins());
}

void DisableAfterSeconds::onEnable() {
    timer = 0.0f;
    startRoutine(countDown());
}

vt::Routine DisableAfterSeconds::countDown() {
    // Whole frames are counted: with seconds at 1 and frames of 0.3 s, the timer reaches 1.2 and
    // the wait ends after the fourth frame.
    while (timer < seconds) {
        co_await vt::endOfFrame();
        timer += vt::Time::deltaTime();
    }
    if (destroy)
        vt::engine().destroy(&gameObject());
    else
        gameObject().setActive(false);
}

void MenuVorlUpdate::update() { transform().rotate(vt::Vector3{0.0f, 10.0f * vt::Time::deltaTime(), 0.0f}); }

void MenuLoadingUpdate::update() { transform().rotate(vt::Vector3{0.0f, 0.0f, 80.0f * vt::Time::deltaTime()}); }

void OpenURL::DoIt() { vt::app().openUrl(url); }

void PanelToggle::TogglePanel(vt::GameObject* panel) {
    if (panel) panel->setActive(!panel->activeSelf());
}

void PlatformDisable::start() {
    if (disableOnAndroid) gameObject().setActive(false);
}

void ShowPassword::HideShowPassword(bool show) {
    vt::InputField* field = inputField.get();
    if (!field) return;
    field->password = !show;
    const std::string text = field->text();
    // The added space makes both writes real changes of the text, "abc " and then "abc" again,
    // while the user's entry ends as it was.
    field->setText(text + " ");
    field->setText(text);
}

void SpinningUI::fixedUpdate() {
    vt::Vector3 angles = transform().localEulerAngles();
    angles.z += speed * vt::Time::fixedDeltaTime();
    transform().setLocalEulerAngles(angles);
}

void VersionNumberPull::start() { text = gameObject().getComponent<vt::Text>(); }

void VersionNumberPull::update() {
    // Set even without a label; MenuNet's version label and OnlineVersion read this same value.
    Fire::versionNumber = vt::app().version();
    if (vt::Text* t = text.get()) t->text = "Version " + Fire::versionNumber;
}

void VideoIconUpdate::start() {
    smallScale = vt::Vector3{1.0f, 1.0f, 1.0f};
    bigScale = vt::Vector3{1.3f, 1.3f, 1.0f};
}

void VideoIconUpdate::update() {
    // Half a second into a pulse, a is 0.5 and the icon stands at 1.15.
    const float a = pingPong(vt::Time::time(), 1.0f);
    transform().setLocalScale(smallScale + a * (bigScale - smallScale));
}
