/*
 * Builds the title scene on top of the menu fixture and writes down what the sign-in, registration
 * and migration forms raise. SetUp installs the older accounts' store and the backend documents,
 * loads the scene, and only then hooks the forms, since they are looked up in the loaded scene.
 * Forms and the sign-in change write to one list, events_, so a test can check the order across
 * them. TearDown takes back the process-wide pieces before the base tears down the rest.
 */
#pragma once
// The title scene's account forms over the backend fakes: an e-mail account "ann@example.com", the
// documents the backend makes for new accounts, an older accounts' store, and a log of the forms' events.
#include "account/login.h"
#include "account/register.h"
#include "menu/menu_fixture.h"
#include "platform/app.h"
#include "scenes/account_forms.h"

class FormsFixture : public MenuFixture {
protected:
    void SetUp() override {
        MenuFixture::SetUp();
        auto legacy = std::make_unique<vt::FakeLegacyAccountStore>();
        // The raw pointer must be taken before the move, which leaves the unique_ptr empty;
        // legacy_ does not own the store.
        legacy_ = legacy.get();
        vt::installLegacyAccounts(std::move(legacy));
        OldAccountData::Clear();
        auth_->passwords["ann@example.com"] = "password1";
        for (const char* uid : {"user-ann@example.com", "user1", "user2", "user3"}) makeDocuments(uid);
        events_.clear();
        // LogInChanged is static and its handler captures this, so the id is kept for TearDown to
        // remove it before the fixture dies.
        logIn_ = User::LogInChanged.add([this] { events_.push_back("LogInChanged"); });
        loadTitle();
        Login& l = login();
        record(l.OnBadInput, "bad");
        record(l.OnGoodInput, "good");
        record(l.OnUserLoggedInSuccessfully, "signedIn");
        record(l.OnUserLogInFailed, "failed");
        // Both registration forms log the same names as each other, so the list does not tell
        // which of the two raised an event.
        for (Register* r : {&registration(), &migration()}) {
            record(r->OnBadInput, "bad");
            record(r->OnGoodInput, "good");
            record(r->OnNewUserCreatedSuccessfully, "created");
            record(r->OnNewUserCreationFailed, "failed");
        }
    }
    void TearDown() override {
        User::LogInChanged.remove(logIn_);
        OldAccountData::Clear();
        vt::installLegacyAccounts(nullptr);
        MenuFixture::TearDown();
    }

    // Replaces both documents of the uid, so private data has to be filled in after this call. The
    // default is a document that exists without fields, which is not the same as a missing one.
    void makeDocuments(const std::string& uid, vt::Json publicData = vt::Json::object()) {
        vt::DocumentSnapshot pub;
        pub.exists = true;
        pub.data = std::move(publicData);
        docs_->documents["users/" + uid + "/public/data"] = pub;
        vt::DocumentSnapshot priv;
        priv.exists = true;
        priv.data = vt::Json::object();
        docs_->documents["users/" + uid + "/private/data"] = priv;
    }
    void record(BasicEvent& event, std::string name) {
        event.add([this, name] { events_.push_back(name); });
    }

    static Login& login() { return *at(scenes::SIGN_IN_SCREEN)->getComponent<Login>(); }
    static Register& registration() { return *at(scenes::REGISTER_SCREEN)->getComponent<Register>(); }
    static Register& migration() { return *at(scenes::MIGRATION_PANEL)->getComponent<Register>(); }
    static std::string text(const vt::Ref<vt::Text>& label) { return label.get() ? label.get()->text : "<none>"; }
    static std::string panelPath(const char* screen, const std::string& child) {
        return std::string(screen) + "/Panel/" + child;
    }
    // Types into a form's field through its own change event.
    static void type(const char* screen, const std::string& field, const std::string& value) {
        at(panelPath(screen, field))->getComponent<vt::InputField>()->setText(value);
    }
    // Presses a button of a form screen, which is opened for it (the render test takes the real road there).
    static void click(const char* screen, const std::string& button) {
        at(screen)->setActive(true);
        at(panelPath(screen, button))->getComponent<vt::Button>()->click();
    }
    // Adding 0.5 rounds to the nearest frame, so float error cannot drop one: 9.8 seconds gives
    // 588 frames at 60 a second.
    static void run(float seconds) { vt::engine().runFrames(static_cast<int>(seconds * 60.0f + 0.5f)); }
    // Returns false if the device was already on the list.
    bool banThisDevice() { return moderation_->bannedDevices.insert(vt::app().deviceId()).second; }

    vt::FakeLegacyAccountStore* legacy_ = nullptr;
    std::vector<std::string> events_;
    vt::Event<>::Id logIn_ = 0;
};
