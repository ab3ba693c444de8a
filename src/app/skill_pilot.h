#pragma once
// A scripted player of the skills for headless runs: beside the autopilot it presses the hot keys (sprint,
// hide, satellite view, marks and the mark line, the symbol action) on a fixed round, presses the
// extra-attack button whenever it is ready (the Earth blast only with a storm in reach), and steers
// toward a missile or a bot now and then so that blasts and attacks meet a storm. Every skill prints
// what it does to the log.
#include "platform/engine.h"

class MatchAutopilot;

class SkillPilot : public vt::Component {
public:
    static constexpr float ROUND_SECONDS = 60.0f;
    static constexpr float SEEK_MISSILE_WIND = 70.0f;
    vt::Ref<MatchAutopilot> autopilot;

protected:
    void update() override;

private:
    void tap(vt::Key key);
    void steer();
    float elapsed_ = 0.0f;
    float lastRound_ = -1.0f;
    vt::Key held_ = vt::Key::None;
    bool landForEarth_ = false;
};
