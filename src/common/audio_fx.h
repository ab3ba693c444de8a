#pragma once
// Sound effects and background music. AudioFX is the one effect player of the whole run: each effect
// plays its clip once, overlapping others, at a fixed volume. Callers test soundMuted before they ask for
// an effect; AudioFX itself only follows the stored mute preference of its source.
#include <string>
#include <vector>

#include "platform/engine.h"

class AudioFX : public vt::Component {
public:
    // The effect source: every effect plays on it, none while it is muted.
    struct SoundSource {
        bool mute;
    };

    static AudioFX* Instance() { return instance_.get(); }
    static inline SoundSource audioSource{false};

    // Clips, loaded by the first instance; a clip missing from the resources stays empty and plays nothing.
    static inline std::string sActionFail, sPlayerDie, sButtonTap, sActionSucc, sGotCoinB, sActionSprint,
        sActionHide, sGotCoin, sStuffBroken, sStuffHit, sSucking, sWindB, sWindA, sTip, thunderA, thunderB,
        sMissileA, sMissileB, sPlayerWin, sSat, sMark, sLaserA, sLaserB, sLaserC, sLaserHit, sSymact, sSymfull,
        sStuffBrokenB;

    // Every effect clip's resource path, in resource order.
    static const std::vector<std::string>& clipPaths();

    static constexpr const char* PREF_MUTE = "vorl_prefs_mute";
    // The player's sound switch: the title menu sets it from PREF_MUTE, and every sound call site tests it
    // before it plays. It lives here, below both the menu and the callers.
    static inline bool soundMuted = false;

    static void mute(bool b) { audioSource.mute = b; }

    static void actionFail();
    static void playerDie();
    static void buttonTap();
    static void actionSucc();
    static void gotCoinB();
    static void actionSprint();
    static void actionHide();
    static void gotCoin();
    static void stuffBroken();
    static void stuffBrokenC();
    static void vorlColl();
    static void stuffHit();
    static void sucking();
    static void windb(float val);
    static void winda(float val);
    static void tip();
    static void thundera();
    static void thunderb();
    static void missilea();
    static void missileb();
    static void playerWin();
    static void sat();
    static void mark();
    static void laserA();
    static void laserB();
    static void laserC();
    static void laserHit();
    static void symact();
    static void symfull();
    static void stuffBrokenB();

protected:
    void awake() override;
    void start() override;
    void onDestroy() override;

private:
    static inline vt::Ref<AudioFX> instance_;
};

// Background music: plays a shuffled list one clip after another and reshuffles after the last.
// Silent while AudioFX::soundMuted is set.
class PlayRandomSounds : public vt::Component {
public:
    static constexpr float MUSIC_VOLUME = 0.3f;

    std::vector<std::string> sounds;  // set by the scene
    int currentSong = 0;
    std::vector<std::string> playlist;

    void CreatePlaylist();

protected:
    void start() override;
    void update() override;

private:
    vt::Routine PlaySoundsForever();
    float targetVolume() const;
    float appliedVolume_ = -1.0f;
};
