/*
 * Hands out the one installed audio device, falling back to a silent one on first use so callers
 * need no null check.
 */
#include "platform/audio.h"

#include <mutex>

namespace vt {
namespace {

// No sound hardware (servers, CI): keeps the settings so they read back, plays nothing.
class NullAudio : public AudioDevice {
public:
    void playOneShot(const std::string&, float) override {}
    // The volume is kept although nothing starts, and musicPlaying() stays false afterwards.
    void playMusic(const std::string&, bool, float volume) override { musicVolume_ = volume; }
    void stopMusic() override {}
    bool musicPlaying() const override { return false; }
    void setMusicVolume(float volume) override { musicVolume_ = volume; }
    void setMuted(bool muted) override { muted_ = muted; }
    void setMasterVolumeDb(float db) override { db_ = db; }
    float masterVolumeDb() const override { return db_; }

private:
    bool muted_ = false;
    float musicVolume_ = 1.0f;
    float db_ = 0.0f;
};

std::mutex gMutex;
std::unique_ptr<AudioDevice> gDevice;

}  // namespace

AudioDevice& audio() {
    std::lock_guard lock(gMutex);
    if (!gDevice) gDevice = makeNullAudio();
    return *gDevice;
}

// Destroys the previous device, so a reference kept from audio() must not be used after this. A
// null device brings the silent one back at the next audio() call.
void installAudio(std::unique_ptr<AudioDevice> device) {
    std::lock_guard lock(gMutex);
    gDevice = std::move(device);
}

std::unique_ptr<AudioDevice> makeNullAudio() { return std::make_unique<NullAudio>(); }

}  // namespace vt
