#pragma once
// The match manager: one per match scene, on the main camera. It sets the match up for its mode, holds
// what the whole match shares (storms, map geometry, wind, world limits and counters, score and the
// game-over flags), ranks the storms and returns to the title scene when the connection is lost.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/event.h"
#include "platform/net.h"

namespace vt {
class Text;
}
class SessionNetworking;

class MainManager : public vt::Component, public vt::NetworkRunnerCallbacks {
public:
    // ---- scene references and values (set by the scene builder)
    vt::Ref<vt::GameObject> earth;
    vt::Ref<vt::GameObject> earthWest, earthEast;
    std::string preLabelName, preVorlRobot, preDrop, preStuff, preLabelScore, preMark;  // template paths
    vt::Ref<vt::GameObject> markSet;
    vt::Ref<vt::GameObject> panelSym;
    vt::Ref<vt::GameObject> textCoin, textScore;
    vt::Ref<vt::GameObject> tutorialSoloMode;
    vt::Ref<vt::GameObject> panelTips, imageTips, timeTips, leftTips;
    vt::Ref<vt::GameObject> imagePropertyR, imagePropertyG, imagePropertyB;
    vt::Ref<vt::GameObject> buttonMarkCancel, buttonMarkAction;
    vt::Ref<vt::GameObject> chatBox, chatButtonClose;

    // ---- map geometry and wind (outlive the scene)
    static inline vt::Vector3 EarthSize{0.0f};
    static inline float HalfEarthWidth = 0.0f;
    static inline float QuarterEarthWidth = 0.0f;
    static inline float LimitEarthHeight = 40.0f;
    static inline vt::Vector3 WindyDirection{0.0f};
    static inline int coinMultiplier = 1;

    // ---- world population limits
    int MAX_CLOUDS = 20;
    int MAX_MYCLOUDS = 50;
    int MAX_COIN = 25;
    int MAX_MYROBOT = 5;
    int MAX_ROBOT = 31;
    int MAX_STUFF_SEA = 80;
    int MAX_DROP = 100;
    int MAX_CITY = 20;
    int MAX_MISSILE = 5;

    static inline float FAR_FROM_ME_DIST_VORL = 30.0f;
    static inline float FAR_FROM_ME_DIST_STUFF = 23.0f;
    static constexpr int SKILL_COIN_HIDE = 20;
    static constexpr int SKILL_COIN_SPRINT = 15;
    static constexpr int SKILL_COIN_SATCAM = 10;
    static constexpr int SKILL_COIN_MARK = 2;

    // ---- match state
    std::vector<vt::Ref<vt::GameObject>> vorlList;  // every storm of the match, players and bots
    vt::Ref<vt::GameObject> mineVorl;               // the local player's storm
    bool needReConnect = false;
    bool isGameOver = false;
    std::vector<vt::Ref<vt::BoxCollider>> landBC;  // entries 0 and 1 are never placement areas
    int scoreNum = 0;
    int killedNum = 0;
    int roundScore = 0;
    int roundKilled = 0;
    vt::Ref<vt::GameObject> survivorQueueManager;
    bool isFirstPlay = false;
    bool isFirstPlayLand = false;
    int countObjCoin = 0, countObjStuff = 0, countObjMycloud = 0, countObjDrop = 0, countObjCityBlock = 0,
        countObjRobot = 0, countObjMissile = 0;
    float bigBossWinds = -1.0f;
    int mainSymbolIndex = 0;
    std::string mainSymbolSprite;
    std::vector<vt::Ref<vt::GameObject>> vorlBots;
    vt::Ref<vt::Text> gameOverText;
    vt::Ref<vt::GameObject> coinTextObj, coinIconObj;
    int lastAnnouncedAliveCount = -1;
    int coinsEarned = 0;

    // Play-time and leaderboard bookkeeping.
    float _foregroundPlaySeconds = 0.0f;
    bool _isForegrounded = true;
    bool _timeCommitted = false;
    int _committedSessionMinutes = 0;
    int64_t _sessionStartPlayerScore = 0;
    int64_t _sessionStartLeaderboardScore = -1;
    bool _leaderboardBaselineFetched = false;
    bool _leaderboardBaselineFetchInProgress = false;
    bool _leaderboardsSubmittedThisMatch = false;
    float OnGameClosedCallTimer = 0.0f;
    static const std::chrono::sys_seconds SeasonStart;
    static const std::chrono::sys_seconds SeasonEnd;

    // The last match ended by a lost connection; the title scene shows its popup when set.
    static inline bool disconnected = false;
    // The runner of the current session.
    static inline std::shared_ptr<vt::NetworkRunner> ActiveRunner;

    // The match manager of the loaded scene (on the main camera), or nullptr.
    static MainManager* ofMainCamera();

    // ---- properties
    // The balance lives in the profile; writing it raises User::CoinsChange.
    int coinNum() const;
    void setCoinNum(int value);
    // The match's highest wind speed of the local storm; a write below it is ignored.
    float RoundWinds() const { return roundWinds; }
    void setRoundWinds(float value);

    // ---- operations
    void SymbolIconSetup();
    void sortVorlList();
    // 1-based place of the local storm, fastest first; 0 without a local storm or when it is not listed.
    int getMineRank();

    // Storm order by wind speed, fastest first: -1, 0 or 1. A missing storm sorts after every present one;
    // two missing storms compare equal, so sorting with it is a strict weak order.
    static int vorlComparerClass(const vt::Ref<vt::GameObject>& a, const vt::Ref<vt::GameObject>& b);

    // Runner notifications.
    void onShutdown(vt::NetworkRunner& runner, vt::ShutdownReason reason) override;
    void onDisconnectedFromServer(vt::NetworkRunner& runner) override;

    // ---- scoring, coins, game over (main_manager_score.cpp)
    void addScore(int val);
    void addKilled(int val);
    // Credits (val > 0, after the multipliers) or charges coins; the profile gets the same increment.
    void addCoin(int val);
    void heapPower(float num);
    void GameOver();
    void OnSurvivorEliminated();
    void TriggerSurvivorWin(int place);
    void OnGameClosed();
    void TryReportLeaderboardsSafe(const std::string& source);
    // Living human storms of vorlList: a storm, not a bot, not over.
    int aliveHumanCount() const;
    // The floating label of points or coins at a world point.
    void spawnLabel(const vt::Vector3& worldPosition, const std::string& text, const vt::Color& color);

    // ---- tips banner (main_manager_tips.cpp)
    // Shows str for showTime seconds after the slide-in; an empty dateStr shows the current UTC time.
    void showTips(const std::string& str, float showTime, const std::string& dateStr = "");
    vt::RoutineId panelTipsAnimBegin, panelTipsAnimEnd;

    // ---- world population (main_manager_world.cpp)
    void InitEnviroment();
    void OnOtherPlayerJoined();
    void OnOtherPlayerLeft();
    vt::Vector3 GetRandomPointInsideCollider(const vt::BoxCollider& box) const;
    // A point inside a land box other than the first two; nothing when the scene has fewer than three.
    std::optional<vt::Vector3> landPoint() const;
    // The top-up's point inside a land box, in coordinates of the ground before it moved along x.
    std::optional<vt::Vector3> earthRelativeBoxPoint(float y) const;
    static vt::Vector3 randomMapPoint();  // x and z; y is 0
    void SpawnCoin();
    void makeCity(const vt::Vector3& cityPos);
    vt::GameObject* CreateBotVorl();
    void InitBoatVorl();
    // One replacement bot 4 s later, when the session holds exactly one player, the bot set it belongs to
    // is still the current one and the tracked bots are below MAX_ROBOT.
    void CreateBotVorlWithDelay();
    void DestoryAllBotVorl();
    int sessionPlayerCount() const;
    // Bumped by every full new set of bots; replacements of an older set make nothing.
    int botGeneration = 0;
    static constexpr int MIN_LAND_BOXES = 3;
    static constexpr float VORL_WINDS_MIN = 30.0f;

    void EnsureScoreLeaderboardBaseline();
    vt::Routine checkCloud();
    vt::Routine checkStuff();
    vt::Routine checkDrop();
    vt::Routine checkMyclouds();
    vt::Routine checkCity();
    vt::Routine checkMissile();
    vt::Routine checkBoss();
    vt::Routine checkSurvivor();
    vt::Routine reportLeaderboardsPeriodically();

    // Preference keys of the set-up.
    static constexpr const char* PREF_TOTAL_KILLED = "vorl_prefs_totalkilled";
    static constexpr const char* PREF_FIRST_PLAY = "vorl_prefs_firstplay";
    static constexpr const char* PREF_FIRST_PLAY_LAND = "vorl_prefs_firstplay_land";

protected:
    void awake() override;
    void start() override;
    void update() override;
    void onDestroy() override;
    void onApplicationPause(bool paused) override;

private:
    void measureMap();
    void seaObjectAttempt(float earthShiftX);
    vt::Routine botAfterDelay(int generation);
    vt::Routine tipsSlideIn(float showTime);
    vt::Routine tipsSlideOut();
    void applyConfigOverride();
    void setHudTexts();
    void showFirstPlayTutorial();
    void hideKeyTips();
    void handleDisconnect();
    static vt::Vector3 windFromSession(const vt::NetworkRunner* runner);

    float roundWinds = 0.0f;
    bool disconnectingFromServerFlag = false;
    vt::Ref<SessionNetworking> subscribedSession_;
    vt::Event<>::Id joinedListener_ = 0;
    vt::Event<>::Id leftListener_ = 0;
};
