#pragma once
// The registration form of the title scene's registration screen: a new e-mail account with the sign-up
// bonus, the conversion of a guest (no bonus: the guest keeps its coins and symbols), and the move of an
// older account in its migration panel (the server credits the move from the old save text it holds and
// marks both accounts in one transaction). A live hint follows the typing until the next submit.
#include <memory>
#include <string>

#include "common/user.h"
#include "platform/auth.h"
#include "platform/engine.h"

namespace vt {
class InputField;
class Text;
}  // namespace vt

class Register : public vt::Component {
public:
    std::string email;
    std::string userName;
    std::string pass1;
    std::string pass2;
    vt::Ref<vt::Text> errorText;
    vt::Ref<vt::Text> migrationNameText;
    BasicEvent OnBadInput;
    BasicEvent OnGoodInput;
    BasicEvent OnNewUserCreatedSuccessfully;
    BasicEvent OnNewUserCreationFailed;
    vt::Ref<vt::InputField> InputEmail, InputDisplayName, InputPassword1, InputPassword2;
    bool textChanged = false;
    bool successTrig = false;

    static constexpr int SIGN_UP_BONUS = 200;

    void SetEmail(const std::string& val);
    void SetUserName(const std::string& val);
    void SetPass1(const std::string& val);
    void SetPass2(const std::string& val);

    void Submit(bool convertAnon);
    vt::Routine TryRegisterNewUser();
    vt::Routine TryConvertNewUser();
    void MigrateAccount();
    vt::Routine TryMigrateUser();

    // The text of the first rule the live hint finds broken; empty when all hold.
    std::string Hint() const;
    // The text of the first rule a submit (or the move's button) finds broken; empty when all hold.
    std::string SubmitRefusal() const;

    // A request of this form is running.
    bool busy() const { return *running_ > 0; }

protected:
    void start() override;
    void update() override;

private:
    std::shared_ptr<int> running_ = std::make_shared<int>(0);
    bool inputsAccepted();
    vt::Routine createAccount(bool convert);
    // Steps shared by the three roads; `ok` false: the road has ended with its failure shown.
    vt::Routine createWithinBudget(vt::Task<vt::AuthUser>& created, bool& ok);
    vt::Routine nameAndProfile(const std::string& uid, bool clearCache, bool& ok);
    void finish();
    void failureEnd(const std::string& text);
    void setError(const std::string& text);
};
