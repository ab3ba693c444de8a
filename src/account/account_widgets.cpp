/*
 * Makes objects and a label follow the sign-in state. isSignedIn asks the authentication service
 * directly, while the two listening widgets read their state again when User::LogInChanged fires.
 * Both subscribe in onEnable and unsubscribe in onDisable, and listening_ tells whether listener_
 * holds a live id.
 */
#include "account/account_widgets.h"

#include "account/fire.h"
#include "common/user.h"
#include "platform/auth.h"
#include "platform/ui.h"

namespace {
// Fire::auth stays null until the backend dependency check has passed, and RestartApp clears it
// again; the platform's own handle serves in between.
vt::AuthService* authService() { return Fire::auth ? Fire::auth : vt::auth(); }
}  // namespace

bool isSignedIn() {
    vt::AuthService* service = authService();
    return service && service->currentUser().has_value();
}

void DisableIfSignedIn::start() {
    if (isSignedIn()) gameObject().setActive(false);
}

void DisableIfSignedIn::update() {
    if (!onlyOnce && isSignedIn()) gameObject().setActive(false);
}

void DisplayNamePull::awake() {
    text = gameObject().getComponent<vt::Text>();
    // A name is shown as typed, never read as colour markup.
    if (vt::Text* label = text.get()) label->richText = false;
}

void DisplayNamePull::onEnable() {
    const vt::Ref<DisplayNamePull> self(this);
    listener_ = User::LogInChanged.add([self] {
        if (DisplayNamePull* d = self.get()) d->UpdateText();
    });
    listening_ = true;
}

void DisplayNamePull::onDisable() {
    if (listening_) User::LogInChanged.remove(listener_);
    listening_ = false;
}

void DisplayNamePull::start() { UpdateText(); }

void DisplayNamePull::UpdateText() {
    if (vt::Text* label = text.get()) label->text = User::loggedIn().displayName;
}

void ConvertGuestGreen::onEnable() {
    const vt::Ref<ConvertGuestGreen> self(this);
    listener_ = User::LogInChanged.add([self] {
        if (ConvertGuestGreen* c = self.get()) c->OnLoginStateChanged();
    });
    listening_ = true;
    // The account may have changed while this widget was disabled and not listening, so the button
    // is brought up to date at once.
    OnLoginStateChanged();
}

void ConvertGuestGreen::onDisable() {
    if (listening_) User::LogInChanged.remove(listener_);
    listening_ = false;
}

void ConvertGuestGreen::OnLoginStateChanged() {
    vt::GameObject* button = convertButton.get();
    if (!button) return;
    vt::AuthService* service = authService();
    // No service counts as no user, which leaves the button shown.
    const auto user = service ? service->currentUser() : std::nullopt;
    button->setActive(!user || user->isAnonymous);
}
