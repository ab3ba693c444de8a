// The storm's life from spawn to removal: state, sanitised reads, procedures, spawn, start, skins, label.
#include "storm/vorl_update.h"

#include <algorithm>
#include <cmath>

#include "common/audio_fx.h"
#include "common/filtered_log.h"
#include "common/user.h"
#include "match/main_manager.h"
#include "menu/menu_net.h"
#include "menu/new_ads_manager.h"
#include "platform/app.h"
#include "platform/docs.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/random.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "storm/extra_attack_button.h"
#include "storm/robot_update.h"
#include "storm/storm_internal.h"

using namespace vt;
using namespace storm_internal;

// Sets up a storm, keeps its label and symbol current each frame, and sends and receives its
// network procedures. The constructor registers the handlers, spawned resets the state and
// publishes the owner's identity, and start finds the scene objects and splits owner from copy.
// After that, render runs the owner's rules once started_ is set, while lateUpdate keeps the label
// over the storm. State authority decides the path throughout: the owner writes the networked
// values, and copies fill in symbol, name and skin as these arrive. onDestroy undoes the label and
// the manager's list entry made at spawn.
VorlUpdate::VorlUpdate() {
    symbol = Symbol(SymbolType::None, 0);
    slowedScale = 1.0f;
    pushVelocity = Vector3{0.0f};
    markLineDrawIndex = -1;

    declareRpc(RPC_KILLED_BY_OTHER, RpcTarget::All, RpcSource::Any,
               [this](const RpcInfo& i, RpcReader& r) { onKilledByOther(i, r); });
    // Push and slow may be asked for by any peer but are delivered to the state authority alone,
    // because only the owner may change the storm.
    declareRpc(RPC_PUSH, RpcTarget::StateAuthority, RpcSource::Any,
               [this](const RpcInfo& i, RpcReader& r) { onPush(i, r); });
    declareRpc(RPC_SLOW, RpcTarget::StateAuthority, RpcSource::Any,
               [this](const RpcInfo& i, RpcReader& r) { onSlow(i, r); });
    declareRpc(RPC_PLAYER_GAME_OVER, RpcTarget::StateAuthority, RpcSource::Any,
               [this](const RpcInfo& i, RpcReader& r) { onPlayerGameOver(i, r); });
    declareRpc(RPC_AWARD_KILL, RpcTarget::StateAuthority, RpcSource::Any,
               [this](const RpcInfo& i, RpcReader& r) { onAwardKill(i, r); });
    // The skills' effects run on every peer, for calls from the storm's own owner only.
    declareRpc(RPC_SKILL_SYMACT, RpcTarget::All, RpcSource::Any, [this](const RpcInfo& i, RpcReader& r) {
        Vector3 pos, dir;
        // Fields are read in the order the sender wrote them. A payload that cannot be read in
        // full is dropped before any effect starts.
        if (!r.vec3(pos) || !r.vec3(dir)) return;
        if (fromStateAuthority(i, "skillSymactRpc")) onSkillSymact(dir);
    });
    declareRpc(RPC_EXTRA_SYMBOL_ATTACK, RpcTarget::All, RpcSource::Any, [this](const RpcInfo& i, RpcReader& r) {
        Vector3 pos, dir;
        if (!r.vec3(pos) || !r.vec3(dir)) return;
        if (fromStateAuthority(i, "_extraSymbolAttackRpc")) onExtraSymbolAttack(pos, dir);
    });
    declareRpc(RPC_SKILL_HIDE, RpcTarget::All, RpcSource::Any, [this](const RpcInfo& i, RpcReader&) {
        if (fromStateAuthority(i, "skillHideRpc")) onSkillHide();
    });
    declareRpc(RPC_SKILL_MARK_ACTION, RpcTarget::All, RpcSource::Any, [this](const RpcInfo& i, RpcReader& r) {
        std::vector<Vector3> poss;
        if (!r.vec3s(poss)) return;
        if (fromStateAuthority(i, "skillMarkActionRpc")) onSkillMarkAction(std::move(poss));
    });
    declareRpc(RPC_CHAT_TO_ALL, RpcTarget::All, RpcSource::Any, [this](const RpcInfo& i, RpcReader& r) { onChatToAll(i, r); });
}

VorlUpdate::~VorlUpdate() = default;

// The spawn test comes first, so an unspawned storm such as a bot is never reported as owned.
bool VorlUpdate::isOwner() const { return isSpawned() && hasStateAuthority(); }

uint32_t VorlUpdate::networkId() const {
    const NetworkObject* o = object();
    return o ? o->id() : 0;
}

// Refills the cached reference when it is empty or its object has gone, hence the const_cast in a
// const method. With no manager found it returns null and the next call searches again.
MainManager* VorlUpdate::manager() const {
    if (MainManager* m = mainManager.get()) return m;
    MainManager* m = MainManager::ofMainCamera();
    const_cast<VorlUpdate*>(this)->mainManager = m;
    return m;
}

VorlUpdate* VorlUpdate::stormOf(const GameObject* object) {
    return object ? object->getComponent<VorlUpdate>() : nullptr;
}

Renderer* VorlUpdate::stormRenderer() const { return gameObject().getComponent<MeshRenderer>(); }

// ---- skins -------------------------------------------------------------------------------------------

std::string VorlUpdate::skinTexture(int skinNumber) {
    // Skin 9 has a texture name of its own; the others follow the number, so 10 gives "vor_10".
    if (skinNumber == 9) return "gal_1";
    return "vor_" + std::to_string(skinNumber);
}

int VorlUpdate::remoteSkinNumber(std::optional<int64_t> curSkin) {
    // Profiles count skins from 0 and textures from 1: 0 becomes 1 and 19 becomes 20, while -1, 20
    // or an absent value gives 1.
    if (!curSkin || *curSkin < 0 || *curSkin >= SKIN_COUNT) return 1;
    return static_cast<int>(*curSkin) + 1;
}

// The id becomes one segment of the path "users/.../public/data". A separator or a dot segment
// inside it could name a different document, so such ids are rejected before the path is built.
bool VorlUpdate::isUsableUserId(const std::string& uid) {
    if (uid.empty() || uid == "." || uid == "..") return false;
    return uid.find('/') == std::string::npos && uid.find('\\') == std::string::npos &&
           uid.find('\0') == std::string::npos;
}

void VorlUpdate::applyTexture() {
    if (Renderer* r = stormRenderer()) r->texture = textureString;
}

// Each branch leaves vorlNO and textureString set to a matching pair, either from the profile or
// the default, so the code after the branches can apply the texture without knowing what happened.
Routine VorlUpdate::remoteSkin() {
    const auto useDefault = [this] {
        vorlNO = 1;
        textureString = skinTexture(1);
    };
    // Held as a shared pointer in the routine, so the runner cannot be released while the document
    // read is pending.
    const std::shared_ptr<NetworkRunner> runner = MainManager::ActiveRunner;
    const NetworkObject* net = object();
    std::optional<std::string> uid;
    if (runner && net) {
        PlayerRef player = net->inputAuthority();
        // A storm without an input authority is looked up by its state authority instead.
        if (player == NO_PLAYER) player = net->stateAuthority();
        uid = runner->userIdOf(player);
    }
    if (!runner || !net) {
        log("Invalid PlayerRef for remote player, using default skin");
        useDefault();
    } else if (!uid || !isUsableUserId(*uid)) {
        log("No usable user id for remote player, using default skin");
        useDefault();
    } else if (!docs()) {
        log("No document database for remote player " + *uid + ", using default skin");
        useDefault();
    } else {
        log("Fetching skin for remote player with uID: " + *uid);
        const Task<DocumentSnapshot> read = docs()->get("users/" + *uid + "/public/data");
        // The condition refers to the task by reference; that holds because the task lives in the
        // routine's frame until the wait is over.
        co_await waitUntil([&read] { return read.isCompleted(); });
        if (!read.isCompletedSuccessfully()) {
            log("Failed to fetch curSkin for uID " + *uid + ", using default skin");
            useDefault();
        } else if (const auto field = read.result().getInt("curSkin")) {
            vorlNO = remoteSkinNumber(field);
            textureString = skinTexture(vorlNO);
            log("Fetched curSkin of " + std::to_string(vorlNO) + " for remote player uID " + *uid);
        } else {
            log("curSkin field not found for uID " + *uid + ", using default skin");
            useDefault();
        }
    }
    // Checked after all branches, since a number within the valid range may still have no texture
    // in this build. Skin 1 then replaces both the number and the name.
    if (!Resources::hasAsset(textureString)) useDefault();
    if (stormRenderer()) {
        applyTexture();
        log("Applied texture " + textureString + " to remote player");
    }
}

// ---- spawn -------------------------------------------------------------------------------------------

void VorlUpdate::awake() {}

Color VorlUpdate::randomStormColor() {
    // Only the hue is random. Saturation stays at about 0.78 and value at about 0.86, so names
    // come out bright whichever hue is drawn.
    return hsvToRgb(Random::range(0.0f, 359.0f), 200.0f / 255.0f, 220.0f / 255.0f);
}

void VorlUpdate::makeLabel(const Color& color, const std::string& text) {
    // Keeps one label per storm: a second call while the label exists changes nothing, including
    // its color and text.
    if (labelName) return;
    GameObject* label = engine().instantiate(preLabelName);
    if (!label) return;
    if (GameObject* layer = engine().find("/MainCanvas/Name_layer")) label->transform().setParent(&layer->transform(), false);
    labelName = label;
    labelNameText = label->getComponentInChildren<Text>(true);
    if (Text* t = labelNameText.get()) {
        t->raycastTarget = false;
        t->color = color;
        t->text = text;
    }
    // Places the label at once, so it does not wait at the template's position for the first
    // lateUpdate.
    placeLabel();
}

void VorlUpdate::placeLabel() {
    GameObject* label = labelName.get();
    const Camera* cam = engine().mainCamera();
    if (!label || !cam) return;
    // The label is anchored 0.56 world units along z from the storm's centre, and that point is
    // then projected to the screen.
    const Vector3 p = worldToScreenPoint(*cam, transform().position() + Vector3{0.0f, 0.0f, 0.56f});
    label->transform().setPosition(Vector3{p.x, p.y, 0.0f});
    // The UI lays labels out by their rect: hang it on the layer's bottom-left corner and turn screen
    // pixels into the layer's canvas units (they differ while the canvas is not fitted to the window).
    auto* rect = label->getComponent<RectTransform>();
    if (!rect) return;
    // Stays 1 when the label has no parent layer, which treats screen pixels as canvas units.
    Vector2 scale{1.0f};
    if (Transform* parent = label->transform().parent())
        if (const auto* layer = parent->gameObject().getComponent<RectTransform>()) {
            Vector2 lo, hi;
            layer->worldRect(lo, hi);
            // A layer 1280 units wide in a 1920 pixel window gives 2/3, so pixel 960 lands at unit
            // 640.
            scale = (hi - lo) / Vector2{static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
        }
    // With both anchors at zero, anchoredPosition is measured from the layer's bottom-left corner,
    // the same origin the projected pixels are used with.
    rect->anchorMin = rect->anchorMax = Vector2{0.0f};
    rect->anchoredPosition = Vector2{p.x, p.y} * scale;
}

void VorlUpdate::spawned() {
    isGameOver = false;
    IsAlive = true;
    invulnerable = true;
    startRoutine(spawnProtection());

    robot = dynamic_cast<RobotUpdate*>(this) != nullptr;
    mainManager = MainManager::ofMainCamera();
    networkTransform = getComponent<NetworkTransform>();
    networkObject = object();
    extraAttackButton = engine().findObjectOfType<ExtraAttackButton>(true);

    rotateSpeed = VORL_MAX_RSPEED;
    moveSpeed = VORL_MAX_MSPEED;
    // Starts between 30.0 and 30.1 mph. On a copy the write does not reach the shared state, so
    // the owner's value stands.
    windSpeed = VORL_WINDS_MIN + Random::range(0.0f, 0.1f);

    MainManager* mm = manager();
    // Only the owner publishes color, name, id, position and scale. This must come before the
    // label is made below, which reads the color and name back.
    if (hasStateAuthority()) {
        if (mm) mm->mineVorl = &gameObject();
        myColor = randomStormColor();
        displayName = User::loggedIn().displayName;
        pID = User::loggedIn().userid;
        netPosition = transform().position();
        netScaleX = transform().localScale().x;
    }

    // On a copy the name may not have arrived yet. The label is then made with an empty text,
    // which applyRemoteSymbolAndLabel fills in later.
    makeLabel(myColor.get(), displayName.get());
    // onDestroy removes this entry again, so the two must stay paired.
    if (mm) mm->vorlList.emplace_back(&gameObject());

    markLineDrawIndex = -1;
    markLineDrawCount = 0.0f;
    markLineDrawDist = 0.0f;
    markLineDrawPoss.clear();
    moveSpeedScale = 0.0f;
    psuTimestamp = 0.0f;
    timeCountVorl = 0.0f;
    timeCountHUDTip = 0.0f;
    lastPsuScaleX = VORL_MIN_SIZE;
    moveDirection = Vector3{0.0f};
    rotateDirection = Vector3{0.0f, 1.0f, 0.0f};
    vorlProperty = Vector3{0.0f};
    needSlowdown = false;
    slowdownPos = Vector3{0.0f};
    isFirstNetUpdate = true;
    skillSprintScale = 1.0f;
    lastEarthPosX = lastEarthEastPosX = lastEarthWestPosX = 0.0f;
    isSkillHide = isSkillSprint = isPerfectStorm = isFarFromMe = isSkillSymact = false;
    isFighting = false;
    thunderSoundCor = RoutineId{};

    if (hasStateAuthority()) {
        // The stored selection counts from 0, the texture number from 1; with nothing stored the
        // storm uses skin 1.
        vorlNO = prefs().getInt("SKIN_SELECTION", 0) + 1;
        textureString = skinTexture(vorlNO);
        log("[VorlUpdate] own skin " + std::to_string(vorlNO) + " for storm " + std::to_string(networkId()));
    } else {
        // The default is set before the fetch starts, so the copy has a valid texture name
        // throughout and the fetch can only replace it.
        vorlNO = 1;
        textureString = skinTexture(1);
        startRoutine(remoteSkin());
    }

    if (Renderer* r = stormRenderer()) {
        const uint32_t id = networkId();
        // Gives each storm its own drawing order: id 7 gets 4993. The cap on the id keeps the
        // conversion to int in range, with -995000 as the lowest result.
        r->sortingOrder = 5000 - static_cast<int>(std::min<uint32_t>(id, 1000000));
        r->sortingLayer = "Vortane";
    }
    gameObject().setName("@" + displayName.get());
}

Routine VorlUpdate::spawnProtection() {
    // Outside Survivor the protection is a fixed 10 s from the spawn.
    if (MenuNet::VorlMode != static_cast<int>(VorlMode::Survivor)) {
        co_await waitSeconds(10.0f);
        invulnerable = false;
        co_return;
    }
    while (true) {
        co_await waitSeconds(0.5f);
        // Tests that the callback is set before calling it. With polling every half second,
        // protection ends up to about 0.5 s after the match begins.
        if (survivorMatchStarted && survivorMatchStarted()) {
            invulnerable = false;
            log("[VorlUpdate] Invulnerability disabled for " + displayName.get() + " - match started");
            co_return;
        }
    }
}

// ---- start -------------------------------------------------------------------------------------------

void VorlUpdate::start() {
    if (!isSpawned()) return;  // a storm is started by its spawn
    // Lets render run the owner's frame; until then the scene references found below may be empty.
    started_ = true;
    addWindSpeedBigVal = addWindSpeedBigValCount = addOtherWinds = 0.0f;
    lastKilled.reset();
    earth = engine().find("/earth");
    earthWest = engine().find("/earth_west");
    earthEast = engine().find("/earth_east");
    posInEarth = lastPosInEarth = transform().localPosition();

    const bool owner = hasStateAuthority();
    if (!owner) {
        if (NetworkTransform* nt = networkTransform.get()) nt->setEnabled(false);
    } else {
        // Read before symType is overwritten, because the mode check below compares the old symbol
        // with the new one.
        const int kept = symType.get();
        // Clamps before narrowing to a byte: 300 becomes 255, where a bare cast would wrap it to
        // 44.
        const auto byte = [](int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); };
        symType = byte(User::loggedIn().curSymbol);
        symLevel = byte(User::loggedIn().curSymbolUpgrade());
        symbol = Symbol(static_cast<SymbolType>(symType.get()), symLevel.get());
        const int mode = MenuNet::VorlMode;
        // Survivor clears the charges on each start, Live only when the symbol differs from the
        // one held before. Other modes keep them.
        if (mode == static_cast<int>(VorlMode::Survivor) || (mode == static_cast<int>(VorlMode::Live) && symType.get() != kept))
            ResetPowerCharges();
    }

    // Capped so that the orders computed from it stay large and positive: id 12 gives 888876, and
    // the lowest possible is 788888.
    const uint32_t id = std::min<uint32_t>(networkId(), 100000);
    // Parts are found by child index, so the order of children in the storm template matters: 0 is
    // the wave, 2 to 4 the properties and 6 the symbol sign.
    wavePS = childParticles(gameObject(), 0);
    propertyPSA = childParticles(gameObject(), 2);
    propertyPSB = childParticles(gameObject(), 3);
    propertyPSC = childParticles(gameObject(), 4);
    const char* layers[] = {"VorlPropertyA", "VorlPropertyB", "VorlPropertyC"};
    ParticleSystem* props[] = {propertyPSA.get(), propertyPSB.get(), propertyPSC.get()};
    for (int i = 0; i < 3; ++i) {
        if (!props[i]) continue;
        props[i]->sortingOrder = 888888 - static_cast<int>(id);
        props[i]->sortingLayer = layers[i];
    }
    if (Transform* sign = transform().child(6)) {
        propertyE = &sign->gameObject();
        if (Renderer* r = sign->gameObject().getComponent<Renderer>()) {
            r->sortingLayer = "VorlPropertyE";
            if (!symbol.isNeutral())
                r->texture = "symbol/new/sb_" + std::to_string(static_cast<int>(symbol.Type)) + "_w";
            else
                r->setEnabled(false);
        }
    }
    // spawned only chose the owner's texture name; this puts it on the renderer.
    applyTexture();
    rotateDirection = Vector3{0.0f, 1.0f, 0.0f};

    if (!owner) {
        // Invisible until its first network position places it.
        if (isFirstNetUpdate) {
            if (Renderer* r = stormRenderer()) r->setEnabled(false);
            // The label is hidden together with the storm, otherwise a name would float over
            // nothing.
            if (GameObject* l = labelName.get()) l->setActive(false);
        }
        if (ParticleSystem* w = wavePS.get()) w->emissionEnabled = false;
        propertyRoutine_ = startRoutine(updateVorlProperty(10.0f));
        // Copies stop here. What follows sets up the local player's HUD, buttons, sound and
        // starting wind, which a remote storm must not touch.
        return;
    }

    if (GameObject* hud = engine().find("/MainCanvas/Panel_hud")) {
        hudbgImage = hud->getComponent<Image>();
        if (Image* bg = hudbgImage.get()) bg->color = hudbgColorNormal;
        if (const auto* rect = hud->getComponent<RectTransform>()) {
            Vector2 lo, hi;
            rect->worldRect(lo, hi);
            // Measured before updateHudAfterWind is called below, which scales the wind indicator
            // by this width. Without a HUD it stays 0.
            hudWidth = hi.x - lo.x;
        }
        if (Transform* t = hud->transform().find("Text_mph")) mphText = t->gameObject().getComponent<Text>();
        if (Transform* t = hud->transform().find("Text_cat")) catText = t->gameObject().getComponent<Text>();
        if (Transform* t = hud->transform().find("Text_name"))
            if (Text* name = t->gameObject().getComponent<Text>()) name->text = displayName.get();
    }
    indcImage = engine().find("/MainCanvas/Panel_hud/Image_indc");
    buttonSkillHide = engine().find("/MainCanvas/Button_skill_hide");
    buttonSkillSprint = engine().find("/MainCanvas/Button_skill_sprint");
    updateHudAfterWind();
    transform().setLocalScale(Vector3{VORL_MIN_SIZE, 1.0f, VORL_MIN_SIZE});
    if (ParticleSystem* w = wavePS.get()) {
        w->emissionEnabled = true;
        w->play();
    }

    if (!AudioFX::soundMuted) AudioFX::windb(0.1f);
    startRoutine(windSound());
    propertyRoutine_ = startRoutine(updateVorlProperty(5.0f));

    // In a debug build with the sound muted the storm starts out grown, at 600 mph. In Solo the
    // saved speed set below replaces that.
    if (app().isDebugBuild() && AudioFX::soundMuted) {
        addVorlProperty(Vector3{1.7f, 1.7f, 1.8f});
        setWindSpeed(600.0f);
    }

    vorlMode = GlobleDeclaration::vorlMode;
    if (vorlMode == VorlMode::Solo) {
        float saved = VORL_WINDS_MIN;
        if (prefs().hasKey("SOLO_SAVED_WIND")) {
            const int stored = prefs().getInt("SOLO_SAVED_WIND", 0);
            // A stored 4200 resumes at 4200, while 12, 6000 or no entry at all starts at the 30
            // mph minimum.
            if (stored >= SOLO_SAVED_MIN && stored <= SOLO_SAVED_MAX) saved = static_cast<float>(stored);
        }
        windSpeed = saved;
        setWindSpeed(saved);
        updateHudAfterWind();
    }
    // Added after the Solo speed is restored, which would otherwise overwrite it. Zeroing the
    // bonus makes it count for one storm only.
    if (NewAdsManager::WindSpeedBonus > 0) {
        addWindSpeed(static_cast<float>(NewAdsManager::WindSpeedBonus));
        NewAdsManager::WindSpeedBonus = 0;
    }
    isFirstNetUpdate = false;
}

void VorlUpdate::updateHudAfterWind() {
    const float w = windSpeed;
    // The cast drops the fraction, so 74.9 is shown as 74.
    if (Text* t = mphText.get()) t->text = std::to_string(static_cast<int>(w));
    // The indicator reaches the HUD's full width at 200 mph but stops at 560: with a width of 600,
    // 100 mph gives 300 and 190 mph gives 560 instead of 570.
    if (GameObject* indc = indcImage.get())
        if (auto* rect = indc->getComponent<RectTransform>())
            rect->anchoredPosition = Vector2{std::min(hudWidth * w / 200.0f, 560.0f), -9.8f};
}

// ---- every frame -------------------------------------------------------------------------------------

void VorlUpdate::applyRemoteSymbolAndLabel() {
    // Runs only until a symbol has been taken. The networked type and level may arrive some frames
    // after the spawn, so a neutral storm looks again each frame.
    if (symbol.isNeutral()) {
        const int t = symType.get();
        const int l = symLevel.get();
        // Anything outside the known symbols and levels means no symbol.
        if (t >= 1 && t <= 5 && l >= 1 && l <= 5) {
            symbol = Symbol(static_cast<SymbolType>(t), l);
            if (GameObject* sign = propertyE.get())
                if (Renderer* r = sign->getComponent<Renderer>()) r->texture = "symbol/new/sb_" + std::to_string(t) + "_w";
        }
    }
    if (Text* t = labelNameText.get()) {
        // An empty text marks a label made before the name arrived. Once filled, it is not written
        // again here, and the color comes along with the name.
        if (t->text.empty()) {
            t->text = displayName.get();
            t->color = myColor.get();
        }
    }
}

void VorlUpdate::render() {
    if (robot) return;
    applyRemoteSymbolAndLabel();
    // The owner's rules need authority, a finished start and a storm still in play. Copies stop
    // after the symbol and label update.
    if (isOwner() && !isGameOver && started_) {
        ownerFrame();
        contactLoop();
    }
}

// Placed late in the frame so the label follows the position the storm has moved to.
void VorlUpdate::lateUpdate() { placeLabel(); }

void VorlUpdate::onDestroy() {
    if (GameObject* label = labelName.get()) engine().destroy(label);
    if (MainManager* mm = MainManager::ofMainCamera()) {
        const Handle me = gameObject().handle();
        auto& list = mm->vorlList;
        // Entries are matched by handle, so none of the listed objects has to be resolved during
        // the removal.
        list.erase(std::remove_if(list.begin(), list.end(), [&](const Ref<GameObject>& r) { return r.handle() == me; }),
                   list.end());
    }
}

// ---- procedures --------------------------------------------------------------------------------------

bool VorlUpdate::fromStateAuthority(const RpcInfo& info, const char* procedure) const {
    const NetworkObject* o = object();
    // The NO_PLAYER test matters when the storm has no state authority: an unidentified sender
    // would otherwise compare equal to it and be accepted.
    const bool ok = o && info.source != NO_PLAYER && info.source == o->stateAuthority();
    if (!ok)
        logWarning(std::string("[VorlUpdate] ") + procedure + " from player " + std::to_string(info.source) +
                   " refused: not sent by the storm's owner");
    return ok;
}

bool VorlUpdate::killedByOtherRpc(uint32_t otherID) {
    RpcWriter w;
    // Senders write their fields in a fixed order that the handler must read back identically; the
    // result is whatever rpc reports for the send.
    w.u32(otherID);
    return rpc(RPC_KILLED_BY_OTHER, w);
}

bool VorlUpdate::PushRpc(const Vector3& directionAndSpeed) {
    RpcWriter w;
    w.vec3(directionAndSpeed);
    return rpc(RPC_PUSH, w);
}

bool VorlUpdate::SlowRpc(float percentage) {
    RpcWriter w;
    w.f32(percentage);
    return rpc(RPC_SLOW, w);
}

bool VorlUpdate::playerGameOverRpc() { return rpc(RPC_PLAYER_GAME_OVER); }

bool VorlUpdate::skillSymactRpc(const Vector3& worldPos, const Vector3& direction) {
    RpcWriter w;
    // Position first, then direction, as the handler registered in the constructor reads them. The
    // extra attack uses the same layout.
    w.vec3(worldPos);
    w.vec3(direction);
    return rpc(RPC_SKILL_SYMACT, w);
}

bool VorlUpdate::_extraSymbolAttackRpc(const Vector3& worldPos, const Vector3& direction) {
    RpcWriter w;
    w.vec3(worldPos);
    w.vec3(direction);
    return rpc(RPC_EXTRA_SYMBOL_ATTACK, w);
}

bool VorlUpdate::AwardKillRpc(uint32_t killedViewID, uint32_t ownerViewID) {
    RpcWriter w;
    // Both ids have the same type, so swapping them would go unnoticed by the reader: the victim
    // comes first, then the owner.
    w.u32(killedViewID);
    w.u32(ownerViewID);
    return rpc(RPC_AWARD_KILL, w);
}

bool VorlUpdate::skillHideRpc() { return rpc(RPC_SKILL_HIDE); }

bool VorlUpdate::skillMarkActionRpc(const std::vector<Vector3>& poss) {
    RpcWriter w;
    w.vec3s(poss);
    return rpc(RPC_SKILL_MARK_ACTION, w);
}

bool VorlUpdate::chatToAllRpc(const std::string& msg, const std::string& senderBackendId) {
    RpcWriter w;
    // Two texts follow each other here, so the message must stay ahead of the sender's id.
    w.text(msg);
    w.text(senderBackendId);
    return rpc(RPC_CHAT_TO_ALL, w);
}

