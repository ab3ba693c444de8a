#include "common/audio_fx.h"

#include <algorithm>

#include "platform/audio.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/random.h"

namespace {

struct ClipSlot {
    std::string* field;
    const char* path;
};

// An effect without a row here keeps an empty clip and stays silent. The order of the rows is the
// order clipPaths returns.
const std::vector<ClipSlot>& clipSlots() {
    static const std::vector<ClipSlot> slots = {
        {&AudioFX::sActionFail, "audio/audio_02"},   {&AudioFX::sPlayerDie, "audio/audio_03"},
        {&AudioFX::sButtonTap, "audio/audio_04"},    {&AudioFX::sActionSucc, "audio/audio_05"},
        {&AudioFX::sGotCoinB, "audio/audio_06"},     {&AudioFX::sActionSprint, "audio/audio_07"},
        {&AudioFX::sActionHide, "audio/audio_08"},   {&AudioFX::sGotCoin, "audio/audio_09"},
        {&AudioFX::sStuffBroken, "audio/audio_11"},  {&AudioFX::sStuffHit, "audio/audio_12"},
        {&AudioFX::sSucking, "audio/audio_14"},      {&AudioFX::sWindB, "audio/audio_15"},
        {&AudioFX::sWindA, "audio/audio_16"},        {&AudioFX::sTip, "audio/audio_18"},
        {&AudioFX::thunderA, "audio/audio_19"},      {&AudioFX::thunderB, "audio/audio_20"},
        {&AudioFX::sMissileA, "audio/audio_21"},     {&AudioFX::sMissileB, "audio/audio_22"},
        {&AudioFX::sPlayerWin, "audio/audio_23"},    {&AudioFX::sSat, "audio/audio_24"},
        {&AudioFX::sMark, "audio/audio_25"},         {&AudioFX::sLaserA, "audio/audio_26"},
        {&AudioFX::sLaserB, "audio/audio_27"},       {&AudioFX::sLaserC, "audio/audio_28"},
        {&AudioFX::sLaserHit, "audio/audio_29"},     {&AudioFX::sSymact, "audio/audio_30"},
        {&AudioFX::sSymfull, "audio/audio_31"},      {&AudioFX::sStuffBrokenB, "audio/audio_32"},
    };
    return slots;
}

void playOnSource(const std::string& clip, float volumeScale) {
    if (AudioFX::audioSource.mute || clip.empty()) return;
    vt::audio().playOneShot(clip, volumeScale);
}

}  // namespace

const std::vector<std::string>& AudioFX::clipPaths() {
    static const std::vector<std::string> paths = [] {
        std::vector<std::string> out;
        for (const auto& slot : clipSlots()) out.emplace_back(slot.path);
        return out;
    }();
    return paths;
}

// The first live instance wins: a later one destroys its whole game object and leaves the clip
// fields alone.
void AudioFX::awake() {
    if (instance_ && instance_.get() != this) {
        vt::engine().destroy(&gameObject());
        return;
    }
    instance_ = this;
    gameObject().dontDestroyOnLoad();
    int missing = 0;
    for (const auto& slot : clipSlots()) {
        // An unknown path is stored as empty, the value playOnSource skips; the misses are summed
        // into one warning.
        const bool known = vt::Resources::hasAsset(slot.path);
        *slot.field = known ? slot.path : "";
        if (!known) ++missing;
    }
    if (missing > 0) vt::logWarning("[AudioFX] " + std::to_string(missing) + " effect clips are missing and stay silent");
}

// The guard keeps a duplicate turned away in awake from touching the shared source. A missing
// preference reads as 0, not muted.
void AudioFX::start() {
    if (instance_.get() != this) return;
    mute(vt::prefs().getInt(PREF_MUTE, 0) == 1);
}

// Only the owner clears the pointer; otherwise a duplicate's destruction would unregister the
// living instance.
void AudioFX::onDestroy() {
    if (instance_.get() == this) instance_.reset();
}

void AudioFX::actionFail() { playOnSource(sActionFail, 1.0f); }
void AudioFX::playerDie() { playOnSource(sPlayerDie, 1.0f); }
void AudioFX::buttonTap() { playOnSource(sButtonTap, 1.0f); }
void AudioFX::actionSucc() { playOnSource(sActionSucc, 1.0f); }
void AudioFX::gotCoinB() { playOnSource(sGotCoinB, 1.0f); }
void AudioFX::actionSprint() { playOnSource(sActionSprint, 1.0f); }
void AudioFX::actionHide() { playOnSource(sActionHide, 1.0f); }
void AudioFX::gotCoin() { playOnSource(sGotCoin, 0.6f); }
void AudioFX::stuffBroken() { playOnSource(sStuffBroken, 0.4f); }
// Plays stuffBroken's clip at a quarter of its volume, 0.1 against 0.4; vorlColl uses the same
// clip at 0.06.
void AudioFX::stuffBrokenC() { playOnSource(sStuffBroken, 0.1f); }
void AudioFX::vorlColl() { playOnSource(sStuffBroken, 0.06f); }
void AudioFX::stuffHit() { playOnSource(sStuffHit, 0.9f); }
void AudioFX::sucking() { playOnSource(sSucking, 0.8f); }
void AudioFX::windb(float val) { playOnSource(sWindB, val); }
void AudioFX::winda(float val) { playOnSource(sWindA, val); }
void AudioFX::tip() { playOnSource(sTip, 0.4f); }
void AudioFX::thundera() { playOnSource(thunderA, 1.0f); }
void AudioFX::thunderb() { playOnSource(thunderB, 1.0f); }
void AudioFX::missilea() { playOnSource(sMissileA, 1.0f); }
void AudioFX::missileb() { playOnSource(sMissileB, 1.0f); }
void AudioFX::playerWin() { playOnSource(sPlayerWin, 1.0f); }
void AudioFX::sat() { playOnSource(sSat, 1.0f); }
void AudioFX::mark() { playOnSource(sMark, 0.6f); }
void AudioFX::laserA() { playOnSource(sLaserA, 1.0f); }
void AudioFX::laserB() { playOnSource(sLaserB, 0.3f); }
void AudioFX::laserC() { playOnSource(sLaserC, 1.0f); }
void AudioFX::laserHit() { playOnSource(sLaserHit, 0.4f); }
void AudioFX::symact() { playOnSource(sSymact, 1.0f); }
void AudioFX::symfull() { playOnSource(sSymfull, 0.8f); }
void AudioFX::stuffBrokenB() { playOnSource(sStuffBrokenB, 0.8f); }

// Draws one random key per clip and sorts by it: keys 0.7, 0.2 and 0.5 for A, B and C give B, C,
// A. The keys are drawn beforehand because a comparator that rolled anew on each call would break
// the ordering the sort relies on.
void PlayRandomSounds::CreatePlaylist() {
    std::vector<std::pair<float, std::string>> keyed;
    keyed.reserve(sounds.size());
    for (const auto& clip : sounds) keyed.emplace_back(vt::Random::value(), clip);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    playlist.clear();
    for (auto& [key, clip] : keyed) playlist.push_back(std::move(clip));
}

// The list has to be filled before the routine starts, since an empty one ends the routine for
// good.
void PlayRandomSounds::start() {
    CreatePlaylist();
    startRoutine(PlaySoundsForever());
}

float PlayRandomSounds::targetVolume() const { return AudioFX::soundMuted ? 0.0f : MUSIC_VOLUME; }

void PlayRandomSounds::update() {
    const float volume = targetVolume();
    // appliedVolume_ starts at -1, which neither target volume equals, so the first update sends
    // the volume.
    if (volume == appliedVolume_) return;
    appliedVolume_ = volume;
    vt::audio().setMusicVolume(volume);
}

vt::Routine PlayRandomSounds::PlaySoundsForever() {
    // No clips: nothing to play.
    if (playlist.empty()) co_return;
    while (true) {
        if (currentSong < 0 || currentSong >= static_cast<int>(playlist.size())) currentSong = 0;
        // Do not use this reference past the waits below: CreatePlaylist is public and replaces
        // the strings it points into.
        const std::string& clip = playlist[static_cast<size_t>(currentSong)];
        if (!clip.empty()) vt::audio().playMusic(clip, false, targetVolume());
        // At least one frame per clip, so a missing or silent device cannot spin inside a frame.
        co_await vt::nextFrame();
        co_await vt::waitUntil([] { return !vt::audio().musicPlaying(); });
        // With 3 clips, index 2 becomes 3, wraps to 0 and triggers the reshuffle; the clip just
        // played can come up first again.
        if (++currentSong >= static_cast<int>(playlist.size())) {
            currentSong = 0;
            CreatePlaylist();
        }
    }
}
