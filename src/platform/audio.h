#pragma once
// Sound output. The game plays clips by resource path ("audio/audio_04").
#include <memory>
#include <string>
#include <vector>

namespace vt {

class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    virtual void playOneShot(const std::string& clip, float volumeScale = 1.0f) = 0;  // overlaps others
    virtual void playMusic(const std::string& clip, bool loop, float volume) = 0;
    virtual void stopMusic() = 0;
    virtual bool musicPlaying() const = 0;
    virtual void setMusicVolume(float volume) = 0;
    virtual void setMuted(bool muted) = 0;  // silences every sound source
    virtual void setMasterVolumeDb(float db) = 0;  // the mixer's "Volume"; -80 is silent
    virtual float masterVolumeDb() const = 0;
};

// The process's device; a null device until one is installed.
AudioDevice& audio();
void installAudio(std::unique_ptr<AudioDevice> device);
std::unique_ptr<AudioDevice> makeNullAudio();

// Remembers every call, for tests.
class RecordingAudio : public AudioDevice {
public:
    struct Call {
        std::string what;  // "oneshot", "music", "stop", "mute", "volume"
        std::string clip;
        float value = 0.0f;
    };
    std::vector<Call> calls;
    bool muted = false;
    bool playing = false;
    float db = 0.0f;

    void playOneShot(const std::string& clip, float volumeScale) override { calls.push_back({"oneshot", clip, volumeScale}); }
    void playMusic(const std::string& clip, bool, float volume) override { playing = true; calls.push_back({"music", clip, volume}); }
    void stopMusic() override { playing = false; calls.push_back({"stop", "", 0.0f}); }
    bool musicPlaying() const override { return playing; }
    void setMusicVolume(float volume) override { calls.push_back({"musicvolume", "", volume}); }
    void setMuted(bool m) override { muted = m; calls.push_back({"mute", "", m ? 1.0f : 0.0f}); }
    void setMasterVolumeDb(float d) override { db = d; calls.push_back({"volume", "", d}); }
    float masterVolumeDb() const override { return db; }
    std::vector<std::string> oneShots() const {
        std::vector<std::string> out;
        for (const auto& c : calls) if (c.what == "oneshot") out.push_back(c.clip);
        return out;
    }
};

}  // namespace vt
