#pragma once
// The storm: the one component every storm object carries, whether a player steers it or a bot
// (RobotUpdate derives from it and runs unspawned, so its networked properties stay plain values).
//
// The rules that change a storm (growth, fights, death, skills) run only where this peer holds state
// authority over it; every other peer shows a copy that follows the networked state. Values read from
// another peer's state are sanitised on the way in without changing what honest peers see.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/globle_declaration.h"
#include "platform/engine.h"
#include "platform/net.h"
#include "storm/symbol.h"

namespace vt {
class Text;
class Image;
class RectTransform;
class ParticleSystem;
class MeshRenderer;
class NetworkTransform;
class LineRenderer;
}  // namespace vt
class MainManager;
class ExtraAttackButton;
class VorlAttack;

// An empty component of the storm template.
class VorlNet : public vt::Component {};

class VorlUpdate : public vt::NetworkBehaviour {
public:
    // ---- constants, shared by all storms
    static constexpr float VORL_MIN_SIZE = 0.2f, VORL_OVER_SIZE = 1.6f, VORL_MAX_SIZE = 7.0f;
    static constexpr float VORL_MAX_RSPEED = 20.0f, VORL_OVER_RSPEED = 10.0f, VORL_MIN_RSPEED = 5.0f;
    static constexpr float VORL_MAX_MSPEED = 3.6f, VORL_OVER_MSPEED = 2.4f, VORL_MIN_MSPEED = 0.96f;
    static constexpr float VORL_MAX_WINDSPEED = 5000.0f;
    static constexpr float VORL_WINDS_GONE = 25.0f;
    static constexpr float VORL_WINDS_MIN = 30.0f;
    static constexpr float VORL_WINDS_TS = 39.0f;
    static constexpr float VORL_WINDS_CAT1 = 74.0f, VORL_WINDS_CAT2 = 96.0f, VORL_WINDS_CAT3 = 111.0f,
                           VORL_WINDS_CAT4 = 130.0f, VORL_WINDS_CAT5 = 157.0f;
    static constexpr float VORL_WINDS_OVER = 200.0f;
    static constexpr float VORL_WINDS_MAX = 5000.0f;
    static constexpr float VORL_GROWTH_CLOUD = 0.0138f, VORL_GROWTH_CLOUD_OVER = 0.0138f;
    static constexpr float VORL_GROWTH_LAND = 0.025f;

    // Limits on what other peers may ask of this storm.
    static constexpr float MAX_PUSH_SPEED = 10.5f;  // the strongest knock-back an attack object gives
    static constexpr float MIN_SLOW_FACTOR = 0.15f;
    // Saved Solo speeds outside this range cannot come from a save and read as absent.
    static constexpr int SOLO_SAVED_MIN = 26, SOLO_SAVED_MAX = 5000;
    static constexpr int SKIN_COUNT = 20;

    // Procedure indices.
    enum Rpc : int {
        RPC_KILLED_BY_OTHER = 1,
        RPC_PUSH = 2,
        RPC_SLOW = 3,
        RPC_PLAYER_GAME_OVER = 4,
        RPC_SKILL_SYMACT = 5,
        RPC_EXTRA_SYMBOL_ATTACK = 6,
        RPC_AWARD_KILL = 7,
        RPC_SKILL_HIDE = 8,
        RPC_SKILL_MARK_ACTION = 9,
        RPC_CHAT_TO_ALL = 10,
    };
    // The road a kill was credited by.
    enum class KillRoad { Local, Award, Reported };

    VorlUpdate();
    ~VorlUpdate() override;

    // ---- networked state: 53 words in this order. Reads are sanitised: a value that is not finite
    // counts as absent (the last sane one stays), wind speed and scale read at least 0 (no upper bound on
    // the wind: storms above the cap must still be seen), the properties read within 0..1. Writes land
    // in the shared state only where this peer holds state authority (plain values on an unspawned storm
    // such as a bot).
    vt::Networked<float> windSpeed{*this, VORL_WINDS_MIN, vt::atLeast(0.0f)};  // mph
    vt::Networked<vt::Color> myColor{*this, vt::Color{1.0f}};
    vt::Networked<vt::NetText16> displayName{*this};
    vt::Networked<uint8_t> symType{*this};
    vt::Networked<uint8_t> symLevel{*this};
    vt::Networked<bool> isFighting{*this};
    vt::Networked<vt::Vector3> netPosition{*this};
    vt::Networked<float> netScaleX{*this, 0.0f, vt::atLeast(0.0f)};
    vt::Networked<vt::Vector3> vorlProperty{*this, vt::Vector3{0.0f}, vt::within(vt::Vector3{0.0f}, vt::Vector3{1.0f})};
    vt::Networked<vt::NetText16> pID{*this};
    vt::Networked<int32_t> curSkin{*this};  // replicated; nothing writes it
    vt::Networked<bool> IsAlive{*this};

    // Whether this peer holds state authority over a spawned storm.
    bool isOwner() const;
    // The numeric network id (0 without one).
    uint32_t networkId() const;

    // ---- wind speed, growth and fights
    virtual void addWindSpeed(float value);
    virtual void setWindSpeed(float winds);
    int GetWindSpeed() const;
    void addVorlProperty(const vt::Vector3& prop);
    void setVorlProperty(const vt::Vector3& prop);
    std::string getCategoryName() const;
    void fromOtherWinds();
    void endOtherWinds();
    void addWindHudColorTip();

    // Scale, spin and move speed of a storm of wind w.
    struct SizeFit {
        float scale, rotateSpeed, moveSpeed;
    };
    static SizeFit sizeCurve(float w);

    // ---- kill credit, push, slow, death
    void killAddScore(int addScore, vt::GameObject* go);
    void Push(const vt::Vector3& directionAndSpeed);
    void Slow(float percentage);

    // ---- procedure senders (any peer may call them)
    bool killedByOtherRpc(uint32_t otherID);
    bool PushRpc(const vt::Vector3& directionAndSpeed);
    bool SlowRpc(float percentage);
    bool playerGameOverRpc();
    bool skillSymactRpc(const vt::Vector3& worldPos, const vt::Vector3& direction);
    bool _extraSymbolAttackRpc(const vt::Vector3& worldPos, const vt::Vector3& direction);
    bool AwardKillRpc(uint32_t killedViewID, uint32_t ownerViewID);
    bool skillHideRpc();
    bool skillMarkActionRpc(const std::vector<vt::Vector3>& poss);
    bool chatToAllRpc(const std::string& msg, const std::string& senderBackendId);

    // ---- movement
    static bool V3Equal(const vt::Vector3& a, const vt::Vector3& b);
    // The network position's x, wrapped into -100..100 (values above 100 or below -100 only).
    static float wrapNetX(float x);
    // Targets of the ground copies for a storm at local x g on ground copies of width e.
    struct GroundTargets {
        float earth, east, west;
    };
    static GroundTargets groundTargets(float g, float e, GroundTargets current);

    // ---- skills (owner only unless said otherwise). A refused press plays the failure sound, shows the
    // no-coins tip when coins are short, and takes nothing.
    bool skillSymact();
    void ExtraSymbolAttack();
    void Teleport(const vt::Vector3& startPos, const vt::Vector3& endPos);
    void ResetPowerCharges();
    void skillHide();
    void skillSprint();
    void skillMark();
    void skillMarkAction();
    void skillMarkCancel();
    void skillMarkRefresh();
    bool isSkillMarkAction() const;
    // Share of the local storm's wind a completed mark line takes: inside the figure or cut by it (0 when
    // neither), for the line storm's wind W and the local storm's wind w.
    static float markLineFactor(bool inside, bool cut, float W, float w, bool survivor);
    static constexpr float SPRINT_SCALE = 3.0f;
    static constexpr float SPRINT_SECONDS = 2.0f, SPRINT_COOLDOWN = 30.0f;
    static constexpr float HIDE_SECONDS = 20.0f, HIDE_BLINK_STEP = 0.15f;
    static constexpr int HIDE_BLINKS = 12;
    void chatToAll(const std::string& msg);
    void DisplayChatMessage(const std::string& msg);
    void MutePlayer(const std::string& userId);
    void UnmutePlayer(const std::string& userId);

    // In Survivor the spawn protection lasts until this reports that the match began; the survivor
    // queue sets it. Unset, the protection lasts.
    static inline std::function<bool()> survivorMatchStarted;

    // ---- plain fields
    VorlMode vorlMode = VorlMode::None;
    vt::Ref<vt::GameObject> earth, earthWest, earthEast;
    std::string preLabelName = "pre_label_name";
    vt::Ref<vt::GameObject> labelName;
    vt::Ref<vt::Text> labelNameText;
    std::string textureString = "vor_1";
    Symbol symbol;
    float rotateSpeed = VORL_MAX_RSPEED;
    bool beingPushed = false;
    vt::Vector3 pushVelocity{0.0f};
    float slowedScale = 1.0f;
    bool invulnerable = false;
    bool isFirstNetUpdate = true;
    bool isInitNorth = false;
    int vorlNO = 1;
    bool needSlowdown = false;
    vt::Vector3 slowdownPos{0.0f};
    vt::Ref<vt::Text> mphText, catText;
    vt::Ref<vt::Image> hudbgImage;
    vt::Ref<vt::GameObject> indcImage;
    float hudWidth = 0.0f;
    vt::Ref<ExtraAttackButton> extraAttackButton;
    vt::Ref<vt::NetworkObject> networkObject;
    vt::Ref<vt::NetworkTransform> networkTransform;
    vt::Ref<MainManager> mainManager;
    float initPosX = 0.0f;
    float psuTimestamp = 0.0f, lastPsuScaleX = VORL_MIN_SIZE;
    vt::Color propertyColorNormal{1.0f, 1.0f, 1.0f, 1.0f};
    vt::Color hudbgColorNormal{0.0f, 0.0f, 0.0f, 0.39f};
    vt::Color hudbgColorGreen{0.0f, 0.55f, 0.1f, 0.6f};
    vt::Color hudbgColorRed{0.7f, 0.05f, 0.05f, 0.6f};
    std::vector<vt::Ref<vt::GameObject>> objList;
    float moveSpeed = VORL_MAX_MSPEED;
    float moveSpeedScale = 0.0f;
    vt::Vector3 moveDirection{0.0f};
    std::map<uint32_t, int> remoteSkinDict;
    bool isGameOver = false;
    vt::Ref<vt::ParticleSystem> wavePS, propertyPSA, propertyPSB, propertyPSC;
    vt::Ref<vt::GameObject> propertyE;
    vt::Vector3 rotateDirection{0.0f, 1.0f, 0.0f};
    vt::Color buttonSkillNormalColor{1.0f, 1.0f, 1.0f, 1.0f};
    vt::Color buttonSkillActiveColor{1.0f, 0.85f, 0.2f, 1.0f};
    vt::Ref<vt::GameObject> buttonSkillHide, buttonSkillSprint;
    bool isSkillHide = false, isSkillSymact = false, isSkillSprint = false;
    float skillSprintScale = 1.0f;
    float timeCountVorl = 0.0f;
    float lastEarthPosX = 0.0f, lastEarthEastPosX = 0.0f, lastEarthWestPosX = 0.0f;
    float timeCountHUDTip = 0.0f;
    vt::Vector3 posInEarth{0.0f}, lastPosInEarth{0.0f};
    bool isPerfectStorm = false;
    vt::RoutineId thunderSoundCor, symactBeginCoroutine, symactEndCoroutine;
    bool isFarFromMe = false;
    vt::Color markLineStartColor{1.0f, 0.2f, 0.2f, 1.0f};
    int markLineDrawIndex = -1;
    float markLineDrawCount = 0.0f, markLineDrawDist = 0.0f;
    std::vector<vt::Vector3> markLineDrawPoss;
    float addWindSpeedBigVal = 0.0f, addWindSpeedBigValCount = 0.0f;
    vt::Ref<vt::GameObject> lastKilled;
    float addOtherWinds = 0.0f;
    bool isOnLand = false;
    bool robot = false;
    std::map<uint32_t, float> awardedKills;  // victim id -> local time of the award
    std::vector<std::string> mutedPlayers;
    std::vector<std::string> chattingPlayers;
    vt::Ref<vt::GameObject> symbolBody;
    vt::Vector3 teleStartPos{0.0f}, teleEndPos{0.0f};
    bool teleporting = false;
    float teleTime = 0.0f;

    // The owner keeps its transform's shared-mode interpolation off: it writes its own position.
    bool sharedInterpolationOff = false;
    // Victims already credited on this storm and the road that credited them; another road leaves
    // them alone (keyed by object: bots all have network id 0).
    std::vector<std::pair<vt::Handle, KillRoad>> creditedVictims;

    // The storm component of an object, or nullptr.
    static VorlUpdate* stormOf(const vt::GameObject* object);
    // Resource name of a skin's texture (1-based skin number).
    static std::string skinTexture(int skinNumber);
    // The remote skin number for a profile's "curSkin" value: 1 for anything outside 0..19.
    static int remoteSkinNumber(std::optional<int64_t> curSkin);
    // Whether a user id may name a profile document: not empty, one path segment.
    static bool isUsableUserId(const std::string& uid);

protected:
    void awake() override;
    void start() override;
    void spawned() override;
    void render() override;
    void fixedUpdate() override;
    void lateUpdate() override;
    void onDestroy() override;
    void onTriggerEnter(vt::Collider& other) override;
    void onTriggerStay(vt::Collider& other) override;
    void onTriggerExit(vt::Collider& other) override;

    // Shared by players and bots.
    void fitSize(float w, bool applyScale);
    void placeLabel();
    void makeLabel(const vt::Color& color, const std::string& text);
    void refitWaveParticles(float scale, float w);
    // Applies a step of 10 mph of a large pending wind change.
    void largeChangeStep();
    static vt::Color randomStormColor();
    bool bodyTouching(const vt::GameObject* other) const;
    vt::Renderer* stormRenderer() const;
    // Credits a kill unless another road already credited this victim.
    bool mayCredit(vt::GameObject* victim, KillRoad road) const;
    void recordCredit(vt::GameObject* victim, KillRoad road);

    MainManager* manager() const;

private:
    // Procedures as received.
    void onKilledByOther(const vt::RpcInfo& info, vt::RpcReader& r);
    void onPush(const vt::RpcInfo& info, vt::RpcReader& r);
    void onSlow(const vt::RpcInfo& info, vt::RpcReader& r);
    void onPlayerGameOver(const vt::RpcInfo& info, vt::RpcReader& r);
    void onAwardKill(const vt::RpcInfo& info, vt::RpcReader& r);
    // The owner-to-all procedures act only when their source is this storm's own state authority.
    bool fromStateAuthority(const vt::RpcInfo& info, const char* procedure) const;

    void killAddScoreBy(KillRoad road, int addScore, vt::GameObject* go);
    void gameOver();

    void ownerFrame();
    void contactLoop();
    void remoteFollow();
    void updateHudAfterWind();
    void applyRemoteSymbolAndLabel();
    void moveGroundCopies(float g);

    // Skills as every peer runs them.
    void onSkillSymact(const vt::Vector3& direction);
    void onExtraSymbolAttack(const vt::Vector3& worldPos, const vt::Vector3& direction);
    void onSkillHide();
    void onSkillMarkAction(std::vector<vt::Vector3> poss);
    vt::Routine symactBegin(vt::Vector3 direction);
    vt::Routine symactEnd();
    vt::Routine sprintEnd();
    vt::Routine sprintWait();
    vt::Routine hideAnimBegin();
    vt::Routine hideAnimEnd();
    vt::Routine skillMarkLineEnd();
    vt::Routine blink();
    void refuseSkill(bool coinsShort);
    void setSkillButtonColor(vt::GameObject* button, bool active);
    void showHiddenParts(bool shown);
    VorlAttack* makeAttack(const vt::Vector3& direction);
    void markLineStep();
    void completeMarkLine();
    void judgeMarkLineOnLocalStorm(const std::vector<vt::Vector2>& figure);
    void judgeMarkLineOnBots(const std::vector<vt::Vector2>& figure);
    void missileStay(vt::Collider& other);
    vt::LineRenderer* markLine() const;

    vt::Routine spawnProtection();
    vt::Routine remoteSkin();
    vt::Routine slowEnd();
    vt::Routine exitAfterDeath();
    vt::Routine updateVorlProperty(float period);
    vt::Routine windSound();
    vt::Routine thunderSound();
    vt::Routine flashProperty(vt::Ref<vt::Image> bar, vt::Color before);
    vt::Routine greenTip();

    void applyTexture();

    vt::Ref<vt::LineRenderer> markLine_;  // while a mark line exists
    vt::RoutineId markLineEndRoutine_;
    float missileLossLogged_ = -1.0f, missileLoss_ = 0.0f;  // the blast's loss since the last log line
    vt::RoutineId slowRoutine_;
    vt::RoutineId propertyRoutine_;
    bool started_ = false;
    bool interpolationSwitched_ = false;
};

