#pragma once
// Small pieces of the match screen: the rank board, the floating labels of points and coins, the mark
// icon of the mark skill, a plain spinner and the button of the player list.
#include <string>

#include "common/globle_declaration.h"
#include "platform/engine.h"

class MainManager;
class VorlUpdate;

// The rank board on "/MainCanvas/Button_rank": closed it shows the own place, open the six strongest
// storms and the own row. Refreshes about once a second.
class RankUpdate : public vt::Component {
public:
    bool needHideList = false, needShowList = false;
    vt::Vector2 hideSize{180.0f, 40.0f}, hidePos{-120.0f, -30.0f};
    vt::Vector2 showSize{180.0f, 168.0f}, showPos{-120.0f, -94.0f};
    float timeCount = 0.0f;
    vt::Ref<MainManager> mainManager;

    void switchRank();
    void refresh();

protected:
    void start() override;
    void update() override;

private:
    void fillRow(vt::Transform& row, int place, const VorlUpdate& storm, bool perfectCounts);
};

// Rises 50 screen units from where it was made and fades out; starts once a colour is given.
class LabelScoreUpdate : public vt::Component {
public:
    vt::Vector3 newPosition{0.0f};
    vt::Color textColorBegin{1.0f}, textColorEnd{1.0f, 1.0f, 1.0f, 0.0f};
    bool beginAnim = false;

    vt::Color textColor() const { return textColorBegin; }
    void setTextColor(const vt::Color& color);

protected:
    void start() override;
    void update() override;

private:
    vt::Vector3 screenPosition_{0.0f};
};

class MarkUpdate : public vt::Component {
public:
    static constexpr float MARK_MIN_SIZE = 0.04f;
    float markSize = MARK_MIN_SIZE;
    vt::Ref<VorlUpdate> vorlUpdate;
    void setMarkSize(float size, VorlUpdate* hu);

protected:
    void awake() override;
    void update() override;

private:
    vt::Routine lifeTimer();
};

class TempUpdate : public vt::Component {
public:
    float rotateSpeed = 200.0f;

protected:
    void update() override;
};

// The HUD button that opens and closes the player list.
//
// Shown only in the online matches (Live, Party, Survivor): the list holds the session's other players,
// and Offline and Solo are played alone. The button is a raycast target like every HUD button, so a
// press on it (or on the open panel) never steers the storm, and it has no hot key: the keys 1 to 4, E,
// Q and F belong to the skills and the arrows and W, A, S, D to steering.
class SocialPanelToggle : public vt::Component {
public:
    vt::Ref<vt::GameObject> panel;

    static bool shownIn(VorlMode mode) { return mode == VorlMode::Live || mode == VorlMode::Party || mode == VorlMode::Survivor; }
    void toggle();

protected:
    void start() override;
};
