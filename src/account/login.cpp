/*
 * Turns the input of the login form into a signed-in player. Submit sends a valid email address to
 * the authentication service and another non-empty name to the older accounts' store;
 * ResetPassword works on the same email field. Both sign-in roads write to User::loggedIn() and
 * report through the form's events and its error label. OldAccountData holds the name, password
 * and save text of an older account until User::LogInChanged next fires.
 */
#include "account/login.h"

#include <algorithm>
#include <limits>

#include "account/device_blacklist.h"
#include "account/fire.h"
#include "account/sign_in_wait.h"
#include "common/icu_text.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/ui.h"

namespace {

using account::authService;
using account::database;
using account::until;

constexpr int MIN_PASSWORD = 8;

// A value beyond the range of int stops at the nearest limit: -3000000000 becomes -2147483648.
int toInt(int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// absentSize applies to an absent field alone; a stored array keeps its own length, even when that
// is zero.
std::vector<int> intArray(const vt::DocumentSnapshot& doc, const std::string& key, size_t absentSize) {
    const auto values = doc.getIntArray(key);
    if (!values) return std::vector<int>(absentSize, 0);
    std::vector<int> out;
    for (int64_t v : *values) out.push_back(toInt(v));
    return out;
}

// Zero means that no listener is registered. One id is enough because Fill clears the old listener
// before it adds a new one.
vt::Event<>::Id clearListener = 0;

}  // namespace

// ---- the older account's record -----------------------------------------------------------------------

std::optional<OldAccountData>& OldAccountData::current() {
    // Built at the first call, so it does not depend on the order in which the program's globals
    // are initialised.
    static std::optional<OldAccountData> data;
    return data;
}

void OldAccountData::Fill(OldAccountData data) {
    // Drops the listener of an earlier Fill; otherwise two would be registered and just the newer
    // id would be known.
    Clear();
    current() = std::move(data);
    // The next sign-in, registration or log-out changes the account: the older one is then of no use.
    clearListener = User::LogInChanged.add([] { Clear(); });
}

// Also runs from inside the LogInChanged callback that Fill registers. With the id set to zero, a
// repeated call removes nothing and merely resets empty data.
void OldAccountData::Clear() {
    if (clearListener) User::LogInChanged.remove(clearListener);
    clearListener = 0;
    current().reset();
}

// ---- the form -----------------------------------------------------------------------------------------

void Login::setError(const std::string& text) {
    if (vt::Text* label = errorText.get()) label->text = text;
}

void Login::Submit() {
    setError("");
    // The password checks note a refusal instead of returning, because a user name makes them
    // irrelevant further down. The later message replaces the earlier one: for "abc" both checks
    // fail and the one about the number stays.
    bool refused = false;
    // Counts UTF-16 units, so a character outside the basic plane, such as most emoji, counts as
    // two.
    if (vt::text::utf16Length(pass) < MIN_PASSWORD) {
        setError("Password must be at least 8 characters.");
        refused = true;
    }
    if (!HasNumber(pass)) {
        setError("Password must contain a number.");
        refused = true;
    }
    if (!ValidateEmail(emailUser)) {
        if (!emailUser.empty()) {
            // A user name: the older accounts' store judges the password itself.
            startRoutine(TryLoginToOldServer());
            return;
        }
        // Reached with an empty field, and replaces a password message set above.
        setError("You must enter an email or username.");
        OnBadInput.invoke();
        return;
    }
    if (refused) {
        OnBadInput.invoke();
        return;
    }
    startRoutine(TryLoginWithEmail());
}

void Login::FillRecord(UserData& record, const vt::AuthUser& user, const vt::DocumentSnapshot& pub,
                       const vt::DocumentSnapshot& priv) {
    record.userid = user.uid;
    record.displayName = user.displayName;
    record.email = user.email;
    record.setCoins(toInt(pub.getInt("coins").value_or(0)));
    record.symbols = intArray(pub, "symbols", UserData::SYMBOL_ENTRIES);
    record.skins = intArray(pub, "skins", UserData::LOADED_SKIN_ENTRIES);
    record.memberSince = pub.getString("memberSince").value_or("");
    record.curSkin = toInt(pub.getInt("curSkin").value_or(0));
    // The selection is an index into skins: with 5 entries, 0 to 4 stay and 5 becomes 0. An empty
    // list gives 0 as well.
    if (record.curSkin < 0 || record.curSkin >= static_cast<int>(record.skins.size())) record.curSkin = 0;
    if (const auto score = pub.getInt("totalScore")) {
        record.totalScore = toInt(*score);
    } else {
        record.totalScore = vt::prefs().getInt(Fire::PREF_SCORE, 0);
        // Depends on record.userid being set above, since UpdateScore compares it with the
        // signed-in account before it writes.
        if (record.totalScore > 0) Fire::UpdateScore(record.totalScore);
    }
    const std::string banned = priv.getString("bannedUntil").value_or("");
    // Keeps the first 10 characters: a text of 16 is cut to 10, while one of 9 or fewer gives an
    // empty string.
    record.bannedUntil = banned.size() > 9 ? banned.substr(0, 10) : std::string();
}

vt::Routine Login::TryLoginWithEmail() {
    // Lives in the routine's frame, so it spans the waits and ends with the routine, whichever
    // co_return is taken.
    const account::BusyGuard busy(running_);
    OnGoodInput.invoke();
    vt::AuthService* service = authService();
    if (!service) {
        setError("Login Failed. Please Try Again.");
        OnUserLogInFailed.invoke();
        co_return;
    }
    const vt::Task<vt::AuthUser> signIn = service->signInWithEmail(emailUser, pass);
    bool timedOut = false;
    co_await account::WithinBudget(signIn, timedOut);
    if (timedOut) {
        setError("Login Failed. Please Try Again.");
        OnUserLogInFailed.invoke();
        account::DiscardLate(signIn);
        co_return;
    }
    if (!signIn.isCompletedSuccessfully()) {
        // The error text is read just for a faulted task; a cancelled one leaves it empty and gets
        // the general message. A text containing "internal" is not shown to the player either.
        const std::string message = signIn.isFaulted() ? signIn.error() : std::string();
        setError(message.empty() || message.find("internal") != std::string::npos ? "Login Failed. Please Try Again."
                                                                                  : "Login Failed. " + message);
        OnUserLogInFailed.invoke();
        co_return;
    }

    DeviceBlacklist::CheckResult ban;
    co_await DeviceBlacklist::IsBlacklisted(ban);
    // The sign-in has already taken effect, so refusing the device also means signing out.
    if (ban.isBlacklisted) {
        setError("This device has been blocked.");
        OnUserLogInFailed.invoke();
        service->signOut();
        co_return;
    }

    // Prefers the service's present view of the user and falls back to the finished sign-in, so
    // there is a uid to read the documents with.
    const vt::AuthUser user = service->currentUser().value_or(signIn.result());
    vt::DocumentStore* store = database();
    const vt::Task<vt::DocumentSnapshot> pub =
        store ? store->get(Fire::publicDocument(user.uid)) : vt::Task<vt::DocumentSnapshot>::fromError("no document store");
    const vt::Task<vt::DocumentSnapshot> priv =
        store ? store->get(Fire::privateDocument(user.uid)) : vt::Task<vt::DocumentSnapshot>::fromError("no document store");
    co_await until(pub);
    co_await until(priv);
    if (!pub.isCompletedSuccessfully() || !priv.isCompletedSuccessfully()) {
        setError("Bad Connection. Try again later.");
        OnUserLogInFailed.invoke();
        // Without both documents the record cannot be filled, so the session is closed instead of
        // going on with another player's values.
        service->signOut();
        co_return;
    }
    FillRecord(User::loggedIn(), user, pub.result(), priv.result());

    // store cannot be null here: without one, both reads would have failed and the routine would
    // have ended above.
    const vt::Task<vt::Done> devices = store->update(
        Fire::privateDocument(user.uid), {vt::FieldOp::arrayUnion("uuids", vt::Json::array({DeviceBlacklist::DeviceId()}))});
    co_await until(devices);
    if (!devices.isCompletedSuccessfully()) {
        vt::log("[Login] device list update failed: " + devices.error());
        co_return;
    }
    OnUserLoggedInSuccessfully.invoke();
    User::LogInChanged.invoke();
}

void Login::ResetPassword() {
    setError("");
    if (emailUser.empty() || !ValidateEmail(emailUser)) {
        setError("You must use a valid email.");
        OnBadInput.invoke();
        return;
    }
    startRoutine(TryResetPassword());
}

vt::Routine Login::TryResetPassword() {
    const account::BusyGuard busy(running_);
    OnGoodInput.invoke();
    vt::AuthService* service = authService();
    const vt::Task<vt::Done> request =
        service ? service->sendPasswordResetEmail(emailUser) : vt::Task<vt::Done>::fromError("no authentication service");
    co_await until(request);
    if (!request.isCompletedSuccessfully())
        setError("Password Reset failed: " + (request.isFaulted() ? request.error() : std::string("cancelled")));
    else
        setError("Password Reset email sent. Please check your email and follow the instructions.");
    // Raised whatever the outcome; the error label carries the result, success included.
    OnUserLogInFailed.invoke();
}

vt::Routine Login::TryLoginToOldServer() {
    const account::BusyGuard busy(running_);
    OnGoodInput.invoke();
    vt::LegacyAccountStore* store = vt::legacyAccounts();
    const vt::Task<vt::LegacySignIn> read =
        store ? store->signIn(emailUser, pass) : vt::Task<vt::LegacySignIn>::fromError("no older accounts' store");
    co_await until(read);
    if (!read.isCompletedSuccessfully()) {
        vt::log("[Login] older accounts' store not reached");
        OnUserLogInFailed.invoke();
        co_return;
    }
    const vt::LegacySignIn answer = read.result();
    // Checked before found, so that a refused attempt shows the store's reason and not the message
    // about a wrong password.
    if (!answer.refusal.empty()) {
        // Too many attempts: the store's own words, as a plain error.
        setError(answer.refusal);
        OnBadInput.invoke();
        co_return;
    }
    if (!answer.found) {
        setError("Incorrect Username or password.");
        OnBadInput.invoke();
        co_return;
    }
    // An account that carries the marker is turned away before its save is parsed, and the record
    // stays untouched.
    if (answer.saveText.find(MIGRATED_MARKER) != std::string::npos) {
        setError("Please use your email to login instead.");
        OnBadInput.invoke();
        co_return;
    }
    const auto save = OldSave::parse(answer.saveText);
    // The record is first changed below this check, so an unreadable save leaves the current
    // player's data alone.
    if (!save) {
        vt::log("[Login] the older account's save text cannot be read");
        setError("Login Failed. Please Try Again.");
        OnUserLogInFailed.invoke();
        co_return;
    }
    UserData& record = User::loggedIn();
    record.displayName = emailUser;
    // Must fire before OldAccountData::Fill, which registers a listener that clears the data on
    // this very event. Fired afterwards, it would wipe what Fill had just stored.
    User::LogInChanged.invoke();
    record.setCoins(save->coins);
    record.oldSymbolData = save->symbolText;
    OldAccountData::Fill({emailUser, pass, answer.saveText});
    OnUserLoggedInSuccessfully.invoke();
    // Opened last, when the older account's data is already in place for whatever the panel runs
    // on activation.
    if (vt::GameObject* panel = migrationPanel.get()) panel->setActive(true);
}
