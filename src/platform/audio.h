#pragma once
// Sound output. The game plays clips by resource path ("audio/audio_04").
#include <memory>
#include <string>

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

}  // namespace vt
