#pragma once
// The start-up loader of the boot scene: once the backend is ready it opens the title scene, after
// loading the remembered player's profile documents into User::loggedIn() when there is one.
#include <string>

#include "common/user.h"
#include "platform/auth.h"
#include "platform/docs.h"
#include "platform/engine.h"

class LoadMainMenuWhenReady : public vt::Component {
public:
    static constexpr const char* PREF_SKIN_SELECTION = "SKIN_SELECTION";

    BasicEvent UserIsSignedIn;
    BasicEvent UserIsSignedOut;
    BasicEvent BadConnection;
    bool subscribed = false;

    void CheckState();
    vt::Routine LoadUserData();

    // Fills the record from the two documents as the start-up load does (the score carried over from the
    // preferences when the document has none, the saved skin selection when it is owned).
    static void fillRecord(UserData& record, const vt::AuthUser& user, const vt::DocumentSnapshot& publicDoc,
                           const vt::DocumentSnapshot& privateDoc);

protected:
    void update() override;
    void onDestroy() override;

private:
    vt::Event<bool>::Id readyListener_ = 0;
};
