#pragma once
// The sign-in form of the title scene's sign-in screen: e-mail sign-in, the password-reset mail, and the
// older accounts' user-name sign-in, which fills OldAccountData and opens the migration panel.
// Outcomes go to one message label and four scene events; the scene decides what each shows.
#include <memory>
#include <optional>
#include <string>

#include "common/input_rules.h"
#include "common/old_save_text.h"
#include "common/user.h"
#include "platform/auth.h"
#include "platform/docs.h"
#include "platform/engine.h"

namespace vt {
class Text;
}

// The one holder of an older account's credentials between its sign-in and its move; in memory only.
// Any later change of the signed-in account clears it.
struct OldAccountData {
    std::string oldUserName;
    std::string oldPass;
    std::string oldVal;

    static std::optional<OldAccountData>& current();
    static void Fill(OldAccountData data);
    static void Clear();
};

class Login : public vt::Component {
public:
    std::string emailUser;
    std::string pass;
    vt::Ref<vt::Text> errorText;
    vt::Ref<vt::GameObject> migrationPanel;
    BasicEvent OnBadInput;
    BasicEvent OnGoodInput;
    BasicEvent OnUserLoggedInSuccessfully;
    BasicEvent OnUserLogInFailed;

    static bool HasNumber(const std::string& text) { return LoginRules::HasNumber(text); }
    static bool ValidateEmail(const std::string& email) { return LoginRules::ValidateEmail(email); }
    static bool ProfanityCheck(const std::string& text) { return LoginRules::ProfanityCheck(text); }

    void SetEmailUser(const std::string& val) { emailUser = val; }
    void SetPass(const std::string& val) { pass = val; }
    void Submit();
    void ResetPassword();
    vt::Routine TryLoginWithEmail();
    vt::Routine TryResetPassword();
    vt::Routine TryLoginToOldServer();

    // The record fill of a successful e-mail sign-in; curSymbol stays as it is.
    static void FillRecord(UserData& record, const vt::AuthUser& user, const vt::DocumentSnapshot& publicDoc,
                           const vt::DocumentSnapshot& privateDoc);
    static constexpr const char* MIGRATED_MARKER = "migrated";

    // A request of this form is running.
    bool busy() const { return *running_ > 0; }

private:
    std::shared_ptr<int> running_ = std::make_shared<int>(0);
    void setError(const std::string& text);
};
