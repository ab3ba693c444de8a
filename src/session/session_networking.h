#pragma once
// The session manager. Only what the match already calls is here: the one instance and its two
// player events; lobby, sessions, spawning and exit come with the session manager itself.
#include "platform/engine.h"
#include "platform/event.h"

class SessionNetworking : public vt::Component {
public:
    // The live session manager, or nullptr when there is none.
    static SessionNetworking* Instance() { return instance_.get(); }

    vt::Event<> OnPlayerJoined;  // another player joined
    vt::Event<> OnPlayerLeft;    // a player left and at most one remains

protected:
    void awake() override {
        if (instance_ && instance_.get() != this) {
            vt::engine().destroy(&gameObject());
            return;
        }
        instance_ = this;
    }
    void onDestroy() override {
        if (instance_.get() == this) instance_.reset();
    }

private:
    static inline vt::Ref<SessionNetworking> instance_;
};
