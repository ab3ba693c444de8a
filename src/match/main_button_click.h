#pragma once
// The match HUD's button handler on "/MainCanvas": here the ways out of the board and the tutorial
// panel's close. Each handler forwards to the session manager, which owns the runner.
#include "platform/engine.h"

class MainButtonClick : public vt::Component {
public:
    // The handler of the current match scene, or nullptr once that scene is gone.
    static MainButtonClick* instance() { return instance_.get(); }

    void continueGameOver();
    void exitGame();
    void exitGameOver();
    void hideTutorial();

protected:
    void awake() override;
    void onDestroy() override;

private:
    static inline vt::Ref<MainButtonClick> instance_;
};
