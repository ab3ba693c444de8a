// Sound on SDL_mixer: one-shots on a pool of channels so they overlap, one music stream, a master volume
// in decibels and a mute that silences both.
#include <SDL_mixer.h>

#include <cmath>
#include <unordered_map>

#include "platform/log.h"
#include "platform/sdl/sdl_context.h"

namespace vt::sdl {

namespace {

// Turns clip names into files under one directory and plays them through the mixer. makeMixerAudio
// opens the device and MixerAudio's destructor closes it. Effects are loaded on first use and
// cached until then, while music is loaded afresh for each start and freed when it stops. Mute,
// master level and music level are kept as fields, and applyVolumes pushes them to the mixer
// together after a change.
constexpr int CHANNELS = 32;

// Only a whole ".." part is refused: "ui/../hit" fails, "ui/a..b" passes.
bool safeClipPath(const std::string& path) {
    if (path.empty() || path.size() > 256 || path.front() == '/' || path.find('\\') != std::string::npos) return false;
    for (const auto& part : std::filesystem::path(path))
        if (part == "..") return false;
    return true;
}

std::filesystem::path findClip(const std::filesystem::path& dir, const std::string& clip) {
    if (dir.empty() || !safeClipPath(clip)) return {};
    // The bare name comes last, for clips that carry their own extension: "hit.ogg" is first tried
    // as "hit.ogg.wav" and so on.
    for (const char* ext : {".wav", ".ogg", ".mp3", ""}) {
        const std::filesystem::path file = dir / (clip + ext);
        std::error_code ec;
        if (std::filesystem::is_regular_file(file, ec)) return file;
    }
    return {};
}

class MixerAudio : public AudioDevice {
public:
    explicit MixerAudio(std::filesystem::path dir) : dir_(std::move(dir)) {}
    ~MixerAudio() override {
        // Playback stops before the chunks and music it reads are freed, and both are freed while
        // the device is still open.
        Mix_HaltChannel(-1);
        Mix_HaltMusic();
        for (auto& [k, c] : chunks_)
            if (c) Mix_FreeChunk(c);
        if (music_) Mix_FreeMusic(music_);
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    void playOneShot(const std::string& clip, float volumeScale) override {
        Mix_Chunk* chunk = this->chunk(clip);
        // Written as a negation so that a NaN volume is dropped too.
        if (!chunk || !(volumeScale > 0.0f)) return;
        const int channel = Mix_PlayChannel(-1, chunk, 0);
        if (channel < 0) return;  // every channel busy: the newest sound is dropped, the others go on
        // Set on the channel, not the chunk, so overlapping plays of one cached clip keep their
        // own levels. It is set on every play because a channel keeps the volume of its last
        // sound.
        Mix_Volume(channel, static_cast<int>(std::clamp(volumeScale, 0.0f, 1.0f) * MIX_MAX_VOLUME + 0.5f));
    }

    void playMusic(const std::string& clip, bool loop, float volume) override {
        // The old track stops even when the new clip turns out to be missing or unreadable.
        stopMusic();
        const auto file = findClip(dir_, clip);
        if (file.empty()) {
            logWarning("music \"" + clip + "\" not found");
            return;
        }
        music_ = Mix_LoadMUS(file.string().c_str());
        if (!music_) {
            logWarning("music " + file.string() + " could not be read: " + Mix_GetError());
            return;
        }
        musicVolume_ = std::clamp(volume, 0.0f, 1.0f);
        // Applied before the start, so the first samples already have the right level.
        applyVolumes();
        if (Mix_PlayMusic(music_, loop ? -1 : 1) != 0) logWarning(std::string("music could not start: ") + Mix_GetError());
    }

    void stopMusic() override {
        Mix_HaltMusic();
        if (music_) Mix_FreeMusic(music_);
        music_ = nullptr;
    }

    bool musicPlaying() const override { return music_ && Mix_PlayingMusic() != 0; }

    void setMusicVolume(float volume) override {
        musicVolume_ = std::clamp(volume, 0.0f, 1.0f);
        applyVolumes();
    }

    void setMuted(bool muted) override {
        muted_ = muted;
        applyVolumes();
    }

    void setMasterVolumeDb(float db) override {
        // Infinity and NaN become 0 dB, which is full level, not silence.
        db_ = std::isfinite(db) ? std::clamp(db, -80.0f, 20.0f) : 0.0f;
        applyVolumes();
    }

    float masterVolumeDb() const override { return db_; }

private:
    // Above 0 dB the mixer cannot go louder than full scale; -80 dB is silence.
    float masterLinear() const {
        if (muted_ || db_ <= -80.0f) return 0.0f;
        // For example, -20 dB gives 0.1, while +6 dB gives about 2.0 and is cut to 1.
        return std::min(1.0f, std::pow(10.0f, db_ / 20.0f));
    }

    void applyVolumes() {
        const float m = masterLinear();
        Mix_MasterVolume(static_cast<int>(m * MIX_MAX_VOLUME + 0.5f));
        // The mixer's master volume covers only the effect channels, so the music level has to
        // include m itself: with m and musicVolume_ both 0.5, it is set to 32 of 128.
        Mix_VolumeMusic(static_cast<int>(m * musicVolume_ * MIX_MAX_VOLUME + 0.5f));
    }

    Mix_Chunk* chunk(const std::string& clip) {
        // A hit may be null, meaning an earlier lookup failed; callers must check.
        if (auto it = chunks_.find(clip); it != chunks_.end()) return it->second;
        Mix_Chunk* c = nullptr;
        const auto file = findClip(dir_, clip);
        if (!file.empty()) {
            c = Mix_LoadWAV(file.string().c_str());
            if (!c) logWarning("sound " + file.string() + " could not be read: " + Mix_GetError());
        }
        chunks_[clip] = c;  // a missing clip is looked for once
        return c;
    }

    std::filesystem::path dir_;
    std::unordered_map<std::string, Mix_Chunk*> chunks_;
    Mix_Music* music_ = nullptr;
    float musicVolume_ = 1.0f;
    float db_ = 0.0f;
    bool muted_ = false;
};

}  // namespace

std::unique_ptr<AudioDevice> makeMixerAudio(const std::filesystem::path& assetDir, std::string* error) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (error) *error = std::string("SDL audio: ") + SDL_GetError();
        return nullptr;
    }
    Mix_Init(MIX_INIT_OGG | MIX_INIT_MP3);
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        if (error) *error = std::string("SDL_mixer: ") + Mix_GetError();
        // No MixerAudio exists yet to undo the subsystem start in its destructor.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    Mix_AllocateChannels(CHANNELS);
    return std::make_unique<MixerAudio>(assetDir);
}

}  // namespace vt::sdl
