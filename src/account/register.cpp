/*
 * Runs the registration form from typed text to a finished account. Field listeners store each
 * change and raise textChanged, which update() turns into the live hint; a submit lowers it,
 * checks the rules and starts a coroutine. The three roads share two steps, first the account
 * within the sign-in budget, then the name and the profile document, and each step shows its own
 * failure and reports through `ok`. A road that succeeds ends in finish(), and the next update()
 * raises the success event.
 */
#include "account/register.h"

#include <ctime>

#include "account/device_blacklist.h"
#include "account/fire.h"
#include "account/login.h"
#include "account/sign_in_wait.h"
#include "common/icu_text.h"
#include "platform/log.h"
#include "platform/ui.h"

namespace {

using account::authService;
using account::database;
using account::until;

constexpr const char* CONNECTION_FAILED = "Connection Failed. Please try again later.";
constexpr const char* INCOMPLETE = "User Creation Incomplete. Please try Contacting Support Via Discord Server.";
// The wait for the backend-made profile document: 0.5 s apart, 21 re-reads at most.
constexpr float PROFILE_WAIT = 0.5f;
constexpr int PROFILE_REREADS = 21;

int length(const std::string& text) { return vt::text::utf16Length(text); }

std::string today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // Local time, so the date is the one on the player's own calendar; ten characters and the
    // terminator fit the 16 bytes.
    localtime_r(&now, &local);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &local);
    return buf;
}

// The backend's own text is shown unless it is empty or contains "internal"; those cases, and a
// task that ended without a fault text, give the general connection message.
std::string creationRefusal(const vt::Task<vt::AuthUser>& task) {
    const std::string message = task.isFaulted() ? task.error() : std::string();
    return message.empty() || message.find("internal") != std::string::npos ? CONNECTION_FAILED : message;
}

}  // namespace

void Register::start() {
    const vt::Ref<Register> self(this);
    // Makes one listener per setter. The listener holds a Ref instead of `this`, so a field that
    // outlives the form calls nothing.
    const auto hook = [self](void (Register::*set)(const std::string&)) {
        return [self, set](const std::string& text) {
            if (Register* r = self.get()) (r->*set)(text);
        };
    };
    if (vt::InputField* f = InputEmail.get()) f->onValueChanged.add(hook(&Register::SetEmail));
    if (vt::InputField* f = InputDisplayName.get()) f->onValueChanged.add(hook(&Register::SetUserName));
    if (vt::InputField* f = InputPassword1.get()) f->onValueChanged.add(hook(&Register::SetPass1));
    if (vt::InputField* f = InputPassword2.get()) f->onValueChanged.add(hook(&Register::SetPass2));
}

void Register::SetEmail(const std::string& val) {
    email = val;
    textChanged = true;
}
void Register::SetUserName(const std::string& val) {
    userName = val;
    textChanged = true;
}
void Register::SetPass1(const std::string& val) {
    pass1 = val;
    textChanged = true;
}
void Register::SetPass2(const std::string& val) {
    pass2 = val;
    textChanged = true;
}

void Register::setError(const std::string& text) {
    if (vt::Text* label = errorText.get()) label->text = text;
}

void Register::update() {
    if (vt::Text* greeting = migrationNameText.get())
        greeting->text = "You are logged in as " + User::loggedIn().displayName +
                         ", we need you to provide some additional details and update your password.";
    // Lowered before the event, so each finish() leads to one invocation even if a listener starts
    // something new.
    if (successTrig) {
        successTrig = false;
        OnNewUserCreatedSuccessfully.invoke();
    }
    // The flag is not lowered here: the hint is written again every frame until a submit or a
    // failure lowers it. Any other message set while it is up would last one frame at most.
    if (textChanged) setError(Hint());
}

std::string Register::Hint() const {
    if (email.empty() || !Login::ValidateEmail(email)) return "You must use a valid email.";
    if (length(userName) < 3 || length(userName) > 20) return "Display Name must be between 3 and 20 characters.";
    if (!Login::ProfanityCheck(userName)) return "Display Name cannot contain profanity.";
    if (length(pass1) < 8) return "Password must be at least 8 characters.";
    if (!Login::HasNumber(pass1)) return "Password must contain a number.";
    if (pass1 != pass2) return "Passwords must match.";
    return "";
}

// The first broken rule decides the text, and the name is tested last here, after the e-mail and
// the passwords. The list is separate from Hint(), so a change to one does not reach the other.
std::string Register::SubmitRefusal() const {
    if (email.empty() || !Login::ValidateEmail(email)) return "You must use a valid email.";
    if (length(pass1) < 8) return "Password must be at least 8 characters.";
    if (!Login::HasNumber(pass1)) return "Password must contain a number.";
    if (pass1 != pass2) return "Passwords must match.";
    if (length(userName) < 5 || length(userName) > 20) return "UserName must be between 5 and 20 characters.";
    if (!Login::ProfanityCheck(userName)) return "Display Name cannot contain profanity.";
    return "";
}

bool Register::inputsAccepted() {
    // Lowered first, or the next update() would replace "Loading..." and the refusal with the live
    // hint.
    textChanged = false;
    setError("Loading...");
    const std::string refusal = SubmitRefusal();
    if (refusal.empty()) return true;
    setError(refusal);
    OnBadInput.invoke();
    // Lowered again in case a listener of OnBadInput changed a field, which would bring the hint
    // back over the refusal.
    textChanged = false;
    return false;
}

void Register::Submit(bool convertAnon) {
    if (inputsAccepted()) startRoutine(convertAnon ? TryConvertNewUser() : TryRegisterNewUser());
}

// The move's button checks the same rules, in the same order, as the registration's submit.
void Register::MigrateAccount() {
    if (inputsAccepted()) startRoutine(TryMigrateUser());
}

// The common end of a failed road. The flag is lowered last, so neither typing during the request
// nor a listener that edits a field lets the hint cover the message.
void Register::failureEnd(const std::string& text) {
    setError(text);
    OnNewUserCreationFailed.invoke();
    textChanged = false;
}

vt::Routine Register::TryRegisterNewUser() { return createAccount(false); }

vt::Routine Register::TryConvertNewUser() { return createAccount(true); }

// The results come back through references because the routine itself carries no value. Both must
// live in the frame of the caller that awaits it.
vt::Routine Register::createWithinBudget(vt::Task<vt::AuthUser>& created, bool& ok) {
    ok = false;
    vt::AuthService* service = authService();
    if (!service || !database()) {
        failureEnd(CONNECTION_FAILED);
        co_return;
    }
    created = service->createUserWithEmail(email, pass1);
    bool timedOut = false;
    co_await account::WithinBudget(created, timedOut);
    if (timedOut) {
        // The request cannot be taken back, so an account that still arrives is signed out again
        // instead of appearing behind the failure message.
        account::DiscardLate(created);
        failureEnd(CONNECTION_FAILED);
        co_return;
    }
    if (!created.isCompletedSuccessfully()) {
        failureEnd(creationRefusal(created));
        co_return;
    }
    ok = true;
}

// Runs after createWithinBudget() has found both services and signed the new account in, since the
// name is set on the current account.
vt::Routine Register::nameAndProfile(const std::string& uid, bool clearCache, bool& ok) {
    ok = false;
    vt::AuthService* service = authService();
    vt::DocumentStore* store = database();
    // Registration and the move clear the local document cache; the conversion of a guest leaves
    // it alone. The road goes on whether or not the clearing worked.
    if (clearCache) {
        const vt::Task<vt::Done> cleared = store->clearPersistence();
        co_await until(cleared);
    }
    const vt::Task<vt::Done> named = service->updateDisplayName(userName);
    co_await until(named);
    if (!named.isCompletedSuccessfully()) {
        failureEnd(CONNECTION_FAILED);
        co_return;
    }
    // The backend makes the document; it may take a moment to be readable.
    const std::string path = Fire::publicDocument(uid);
    // Each pass waits before it reads, and a failed read counts like a missing document. The 21st
    // miss ends the road, after at least 21 * 0.5 = 10.5 seconds.
    for (int reread = 0;;) {
        co_await vt::waitSeconds(PROFILE_WAIT);
        const vt::Task<vt::DocumentSnapshot> read = store->get(path);
        co_await until(read);
        if (read.isCompletedSuccessfully() && read.result().exists) break;
        if (++reread >= PROFILE_REREADS) {
            failureEnd(CONNECTION_FAILED);
            co_return;
        }
    }
    ok = true;
}

// The record is complete before LogInChanged, so its listeners already find the new date and no
// ban. The success event waits for update(), outside the coroutine.
void Register::finish() {
    UserData& record = User::loggedIn();
    User::Refresh();
    record.memberSince = today();
    record.bannedUntil.clear();
    User::LogInChanged.invoke();
    successTrig = true;
}

// The order matters: the account must exist before its name, its profile document and its device
// list can be written. `convert` decides only on the cache clearing and the bonus.
vt::Routine Register::createAccount(bool convert) {
    // Held in the coroutine's frame, so busy() turns false again at whichever co_return ends the
    // road.
    const account::BusyGuard busy(running_);
    OnGoodInput.invoke();
    vt::Task<vt::AuthUser> created;
    bool ok = false;
    co_await createWithinBudget(created, ok);
    if (!ok) co_return;
    vt::AuthService* service = authService();
    vt::DocumentStore* store = database();

    DeviceBlacklist::CheckResult ban;
    co_await DeviceBlacklist::IsBlacklisted(ban);
    // The account exists and is signed in by now, so a refused device must also be signed out.
    if (ban.isBlacklisted) {
        setError("This device has been blocked.");
        OnNewUserCreationFailed.invoke();
        service->signOut();
        textChanged = false;
        co_return;
    }

    const std::string uid = created.result().uid;
    co_await nameAndProfile(uid, !convert, ok);
    if (!ok) co_return;

    const std::string path = Fire::publicDocument(uid);
    UserData& record = User::loggedIn();
    // A record with 50 coins is written with 250; a converted guest's 50 stay 50.
    if (!convert) record.setCoins(record.Coins() + SIGN_UP_BONUS);
    const std::vector<vt::FieldOp> profile{vt::FieldOp::set("displayName", userName),
                                           vt::FieldOp::set("coins", record.Coins()),
                                           vt::FieldOp::set("symbols", record.symbols)};
    vt::Task<vt::Done> write = store->update(path, profile);
    co_await until(write);
    if (!write.isCompletedSuccessfully()) {
        // The second try sends the same list. It sets totals and adds nothing, so repeating a
        // write whose answer was lost cannot grant the bonus twice.
        write = store->update(path, profile);
        co_await until(write);
        if (!write.isCompletedSuccessfully()) {
            failureEnd(INCOMPLETE);
            co_return;
        }
    }

    // arrayUnion adds the device id only if the list lacks it, so ids of other devices stay.
    const vt::Task<vt::Done> devices = store->update(
        Fire::privateDocument(uid), {vt::FieldOp::arrayUnion("uuids", vt::Json::array({DeviceBlacklist::DeviceId()}))});
    co_await until(devices);
    if (!devices.isCompletedSuccessfully()) {
        vt::log("[Register] device list update failed: " + devices.error());
        co_return;
    }
    finish();
}

vt::Routine Register::TryMigrateUser() {
    const account::BusyGuard busy(running_);
    OnGoodInput.invoke();
    // A copy, so the credentials stay usable through the waits even if the shared holder is
    // cleared meanwhile. It is tested before any new account is created.
    const std::optional<OldAccountData> old = OldAccountData::current();
    if (!old) {
        failureEnd("Incorrect Username or password.");
        co_return;
    }
    vt::LegacyAccountStore* legacy = vt::legacyAccounts();
    vt::Task<vt::AuthUser> created;
    bool ok = false;
    co_await createWithinBudget(created, ok);
    if (!ok) co_return;
    co_await nameAndProfile(created.result().uid, true, ok);
    if (!ok) co_return;

    // The server credits the old coins, the bonus and the old symbols from the save text it holds, and
    // writes the profile and both markers in one transaction.
    UserData& record = User::loggedIn();
    vt::Task<vt::LegacyMove> move;
    // An error gets one more try; a timeout ends the road at once. Each try has its own budget, so
    // one that fails after 9 seconds can be followed by another 10.
    for (int attempt = 0; attempt < 2; ++attempt) {
        move = legacy ? legacy->migrate(old->oldUserName, old->oldPass, userName, record.symbols)
                      : vt::Task<vt::LegacyMove>::fromError("no older accounts' store");
        bool timedOut = false;
        co_await account::WithinBudget(move, timedOut);
        if (timedOut) {
            // A late answer is not taken: the next start reads what the server holds.
            failureEnd(CONNECTION_FAILED);
            co_return;
        }
        if (move.isCompletedSuccessfully()) break;
    }
    if (!move.isCompletedSuccessfully()) {
        failureEnd(INCOMPLETE);
        co_return;
    }
    // The call itself succeeded, but the server answered that it moved nothing.
    if (!move.result().moved) {
        failureEnd("Please use your email to login instead.");
        co_return;
    }
    // The server's figure is the new total, so it replaces the local coins instead of being added
    // to them.
    record.setCoins(move.result().coins);
    finish();
    // Only a finished move clears the credentials here; the failure ends above leave them in
    // place.
    OldAccountData::Clear();
}
