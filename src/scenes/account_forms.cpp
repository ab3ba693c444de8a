/*
 * Puts together the account screens of the title menu as hidden widget trees: a shade object that
 * carries the Login or Register component, with a child named Panel for the widgets. Typed text,
 * clicks and results travel through events: widget handlers call the form, and the form's success
 * event hides its own screen and the guest screen. Handlers capture Ref handles and test them, so
 * one that fires after its target is gone does nothing. The empty migration screen has to be made
 * first, because the sign-in form is given it; its own widgets are added last.
 */
#include "scenes/account_forms.h"

#include <functional>

#include "account/login.h"
#include "account/register.h"
#include "menu/main_menu_buttons.h"
#include "platform/ui.h"
#include "scenes/title_scene.h"
#include "scenes/ui_build.h"

namespace scenes {
namespace {

using vt::GameObject;
using vt::Vector2;
using namespace ui;

const Vector2 FIELD_SIZE{448.0f, 48.0f};

// A handle whose object is gone yields null and the call then does nothing, so click handlers can
// pass their captured handle without a check of their own.
void show(const vt::Ref<GameObject>& object, bool active) {
    if (GameObject* o = object.get()) o->setActive(active);
}

// A form screen: a full-screen shade with a centred panel and its title; starts hidden.
GameObject& formScreen(GameObject& canvas, const std::string& name, const std::string& title, Vector2 size) {
    GameObject& shade = addShade(canvas, name);
    GameObject& panel = addPanel(shade, "Panel", size);
    // The title's y is measured from the panel's centre, 48 units below the top edge whatever the
    // height: a 528-unit panel gives 264 - 48 = 216. The width leaves 48 units free, so 640 gives
    // 592, the width the error lines also use there.
    addLabel(panel, "Text_title", title, Vector2{0.0f, size.y / 2.0f - 48.0f}, Vector2{size.x - 48.0f, 56.0f}, FONT_TITLE);
    shade.setActive(false);
    return shade;
}

// The result of find is used directly, so the screen must come from formScreen, which gives the
// inner panel this name. The paths in the opener further down depend on the same name.
GameObject& panelOf(GameObject& screen) { return screen.transform().find("Panel")->gameObject(); }

// Fields share one x and one size, so callers stack them by y alone; with a height of 48, a step
// of 56 leaves a gap of 8 and a step of 64 a gap of 16.
vt::InputField& field(GameObject& panel, const std::string& name, const std::string& placeholder, float y,
                      bool password = false) {
    vt::InputField& input = addInput(panel, name, placeholder, Vector2{0.0f, y}, FIELD_SIZE);
    input.password = password;
    return input;
}

// The form's message line. Shown as plain text: it may hold a typed name or the server's words.
vt::Text& errorLine(GameObject& panel, float y, float width) {
    vt::Text& text = addLabel(panel, "Text_error", "", Vector2{0.0f, y}, Vector2{width, 52.0f}, FONT_CAPTION, WARNING);
    text.richText = false;
    return text;
}

// "Loading..." over the form while its request runs; `busy` says when.
class BusyCover : public vt::Component {
public:
    vt::Ref<GameObject> cover;
    std::function<bool()> busy;

protected:
    void update() override {
        // The state is polled at every update and copied to the cover, so a form needs no signal
        // for the start or end of a request. With no cover or no function set, nothing is touched.
        if (GameObject* c = cover.get(); c && busy) c->setActive(busy());
    }
};

void busyCover(GameObject& screen, std::function<bool()> busy) {
    GameObject& panel = panelOf(screen);
    const vt::RectTransform* rect = panel.getComponent<vt::RectTransform>();
    // Takes the panel's own size at offset zero, so the cover spans the whole form, buttons
    // included. The builders call this after adding their other widgets.
    GameObject& cover = uiObject(panel, "Panel_busy", Vector2{0.0f}, rect->sizeDelta);
    addPanelFace(cover, SHADE);
    addLabel(cover, "Text", "Loading...", Vector2{0.0f}, Vector2{304.0f, 56.0f}, FONT_HEADING);
    cover.setActive(false);
    // The watcher lives on the screen and not on the cover, since the cover is the object it
    // switches off and must be able to switch on again.
    auto& watcher = screen.addComponent<BusyCover>();
    watcher.cover = &cover;
    watcher.busy = std::move(busy);
}

template <class Form>
std::function<void()> onForm(vt::Ref<Form> form, void (*fn)(Form&)) {
    // fn is a plain function pointer, so the lambdas passed in cannot capture anything; the form
    // reaches them as the argument. Callers must spell out the Form type, because it cannot be
    // deduced from a lambda.
    return [form, fn] {
        if (Form* f = form.get()) fn(*f);
    };
}

// The sign-in screen: e-mail address or older user name, password, sign-in and reset buttons.
Login& buildSignIn(GameObject& canvas, GameObject& migration) {
    GameObject& screen = formScreen(canvas, "Panel_signIn", "Sign in", Vector2{640.0f, 528.0f});
    GameObject& panel = panelOf(screen);
    Login& login = screen.addComponent<Login>();
    const vt::Ref<Login> form(&login);
    vt::InputField& user = field(panel, "InputField_email", "E-mail (or older user name)", 128.0f);
    // Login is not given the input fields, unlike Register below; it learns the text through these
    // change events. Text put in with setTextWithoutNotify would therefore never reach it.
    user.onValueChanged.add([form](const std::string& t) {
        if (Login* l = form.get()) l->SetEmailUser(t);
    });
    vt::InputField& pass = field(panel, "InputField_password", "Password", 64.0f, true);
    pass.onValueChanged.add([form](const std::string& t) {
        if (Login* l = form.get()) l->SetPass(t);
    });
    // Ending the edit of the password submits the form, through the same Submit as the sign-in
    // button.
    pass.onEndEdit.add([form](const std::string&) {
        if (Login* l = form.get()) l->Submit();
    });
    login.errorText = &errorLine(panel, 8.0f, 592.0f);
    login.migrationPanel = &migration;
    // The buttons stand in two columns at x -136 and 136: centres 272 apart less a width of 256
    // leave a gap of 16.
    const Vector2 size{256.0f, BUTTON_HEIGHT};
    addButton(panel, "Button_signIn", "Sign in", Vector2{-136.0f, -64.0f}, size)
        .onClick.add(onForm<Login>(form, [](Login& l) { l.Submit(); }));
    addButton(panel, "Button_reset", "Forgot password", Vector2{136.0f, -64.0f}, size, SECONDARY)
        .onClick.add(onForm<Login>(form, [](Login& l) { l.ResetPassword(); }));
    const vt::Ref<GameObject> screenRef(&screen);
    addButton(panel, "Button_register", "Create account", Vector2{-136.0f, -144.0f}, size, SUCCESS)
        .onClick.add([screenRef] {
            show(screenRef, false);
            if (GameObject* r = vt::engine().findIncludingInactive(REGISTER_SCREEN)) r->setActive(true);
        });
    addButton(panel, "Button_back", "Back", Vector2{136.0f, -144.0f}, size, SECONDARY)
        .onClick.add([screenRef] { show(screenRef, false); });
    busyCover(screen, [form] {
        const Login* l = form.get();
        // A form that no longer exists counts as idle, so the cover goes away instead of staying
        // up.
        return l && l->busy();
    });
    // Either sign-in closes the sign-in screens; the older one has opened the migration panel itself.
    login.OnUserLoggedInSuccessfully.add([screenRef] {
        show(screenRef, false);
        // The guest screen is looked up by path when the event fires, so it need not exist when
        // this form is built, and a missing one is skipped.
        if (GameObject* guest = vt::engine().findIncludingInactive(LOGIN_SCREEN)) guest->setActive(false);
    });
    return login;
}

// The four inputs of the registration form and of the migration panel, from `top` down.
void registerInputs(GameObject& panel, Register& form, float top) {
    // Register keeps hold of the fields themselves, so no change handlers are needed here. A top
    // of 168 puts the rows at 168, 112, 56 and 0, which leaves the error line at -56 as the next
    // row.
    form.InputEmail = &field(panel, "InputField_email", "E-mail", top);
    form.InputDisplayName = &field(panel, "InputField_name", "Display name", top - 56.0f);
    form.InputPassword1 = &field(panel, "InputField_password1", "Password", top - 112.0f, true);
    form.InputPassword2 = &field(panel, "InputField_password2", "Password again", top - 168.0f, true);
}

// Shared by the registration and migration screens, which both use a Register component and so
// raise the same event.
void closeOnSuccess(Register& form, GameObject& screen) {
    const vt::Ref<GameObject> screenRef(&screen);
    form.OnNewUserCreatedSuccessfully.add([screenRef] {
        show(screenRef, false);
        if (GameObject* guest = vt::engine().findIncludingInactive(LOGIN_SCREEN)) guest->setActive(false);
    });
}

// The registration screen; its create button makes a new account, or converts the guest when the
// screen was opened from the account row's save button.
void buildRegister(GameObject& canvas) {
    GameObject& screen = formScreen(canvas, "Panel_register", "Create account", Vector2{640.0f, 544.0f});
    GameObject& panel = panelOf(screen);
    Register& form = screen.addComponent<Register>();
    const vt::Ref<Register> ref(&form);
    registerInputs(panel, form, 168.0f);
    form.errorText = &errorLine(panel, -56.0f, 592.0f);
    const Vector2 size{224.0f, BUTTON_HEIGHT};
    vt::Button& create = addButton(panel, "Button_create", "Create account", Vector2{-120.0f, -136.0f}, size, SUCCESS);
    create.onClick.add(onForm<Register>(ref, [](Register& r) { r.Submit(false); }));
    // Takes the same place as the create button. The pair starts out in new-account mode, and the
    // opener in buildAccountForms swaps which of the two is active.
    vt::Button& convert = addButton(panel, "Button_convert", "Save account", Vector2{-120.0f, -136.0f}, size, SUCCESS);
    convert.onClick.add(onForm<Register>(ref, [](Register& r) { r.Submit(true); }));
    convert.gameObject().setActive(false);
    const vt::Ref<GameObject> screenRef(&screen);
    addButton(panel, "Button_back", "Back", Vector2{120.0f, -136.0f}, size, SECONDARY)
        .onClick.add([screenRef] { show(screenRef, false); });
    busyCover(screen, [ref] {
        const Register* r = ref.get();
        return r && r->busy();
    });
    closeOnSuccess(form, screen);
}

// The older account's migration panel: the greeting by the old name, and the new account's details.
void buildMigration(GameObject& migration) {
    GameObject& panel = panelOf(migration);
    Register& form = migration.addComponent<Register>();
    const vt::Ref<Register> ref(&form);
    vt::Text& greeting = addLabel(panel, "Text_greeting", "", Vector2{0.0f, 176.0f}, Vector2{880.0f, 40.0f}, FONT_CAPTION, TEXT_DIM);
    greeting.richText = false;  // it holds the old user name
    form.migrationNameText = &greeting;
    registerInputs(panel, form, 112.0f);
    form.errorText = &errorLine(panel, -104.0f, 592.0f);
    const Vector2 size{224.0f, BUTTON_HEIGHT};
    addButton(panel, "Button_move", "Move account", Vector2{-120.0f, -184.0f}, size, SUCCESS)
        .onClick.add(onForm<Register>(ref, [](Register& r) { r.MigrateAccount(); }));
    // Refers to the whole migration screen, shade included, and not to the inner panel, so closing
    // removes the shade as well.
    const vt::Ref<GameObject> panelRef(&migration);
    addButton(panel, "Button_close", "Close", Vector2{120.0f, -184.0f}, size, SECONDARY).onClick.add([panelRef] {
        // Closed without a move: the older account's credentials are of no further use.
        OldAccountData::Clear();
        show(panelRef, false);
    });
    busyCover(migration, [ref] {
        const Register* r = ref.get();
        return r && r->busy();
    });
    closeOnSuccess(form, migration);
}

}  // namespace

void buildAccountForms(GameObject& canvas, MainMenuButtons& menu) {
    GameObject& migration = formScreen(canvas, "Panel_migration", "Move your account", Vector2{944.0f, 640.0f});
    buildSignIn(canvas, migration);
    buildRegister(canvas);
    buildMigration(migration);

    // Makes a click handler that keeps the bare path pointer, so the path must outlive the button,
    // as the string constants do. The screen is searched for at click time, inactive ones
    // included, since it is normally hidden then.
    const auto opener = [](const char* path, bool convert) {
        return [path, convert] {
            GameObject* screen = vt::engine().findIncludingInactive(path);
            if (!screen) return;
            screen->setActive(true);
            // This compares addresses, not characters: callers must pass the REGISTER_SCREEN
            // constant itself, as an equal string from elsewhere could leave the buttons below
            // unswitched.
            if (path != REGISTER_SCREEN) return;
            // With convert false the create button shows and the convert button hides; with true
            // it is the reverse. Both are set on every opening, so the choice made by an earlier
            // opening does not linger.
            if (vt::Transform* b = screen->transform().find("Panel/Button_create")) b->gameObject().setActive(!convert);
            if (vt::Transform* b = screen->transform().find("Panel/Button_convert")) b->gameObject().setActive(convert);
        };
    };
    // From the guest screen and the account row.
    if (GameObject* guest = vt::engine().findIncludingInactive(std::string(LOGIN_SCREEN) + "/Panel")) {
        addButton(*guest, "Button_email", "E-mail sign-in", Vector2{-216.0f, -128.0f}, Vector2{192.0f, BUTTON_HEIGHT})
            .onClick.add(opener(SIGN_IN_SCREEN, false));
        addButton(*guest, "Button_register", "Register", Vector2{216.0f, -128.0f}, Vector2{192.0f, BUTTON_HEIGHT}, SUCCESS)
            .onClick.add(opener(REGISTER_SCREEN, false));
    }
    // The menu's register button already exists, so a handler is added to it; an unset reference
    // or an object without a Button is passed over.
    if (vt::Button* b = menu.registerButton.get() ? menu.registerButton.get()->getComponent<vt::Button>() : nullptr)
        b->onClick.add(opener(REGISTER_SCREEN, false));
    if (GameObject* save = vt::engine().findIncludingInactive(std::string(MENU_CANVAS) + "/Panel_account/Button_convert"))
        save->getComponent<vt::Button>()->onClick.add(opener(REGISTER_SCREEN, true));
}

}  // namespace scenes
