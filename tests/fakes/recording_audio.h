/*
 * Plays no sound: each playback or setting call is appended to one list in call order, and the
 * latest mute, playing and decibel values are kept beside it for the queries, which leave no
 * entry.
 */
#pragma once
// An audio device for tests.
#include <string>
#include <vector>

#include "platform/audio.h"

namespace vt {

// Remembers every call, for tests.
class RecordingAudio : public AudioDevice {
public:
    struct Call {
        std::string what;  // "oneshot", "music", "stop", "mute", "volume"
        std::string clip;
        // The volume for sounds and music, decibels for "volume", 1 or 0 for "mute".
        float value = 0.0f;
    };
    std::vector<Call> calls;
    bool muted = false;
    // Changes only through playMusic, stopMusic or the test itself; a clip does not end on its
    // own.
    bool playing = false;
    float db = 0.0f;

    void playOneShot(const std::string& clip, float volumeScale) override { calls.push_back({"oneshot", clip, volumeScale}); }
    void playMusic(const std::string& clip, bool, float volume) override { playing = true; calls.push_back({"music", clip, volume}); }
    void stopMusic() override { playing = false; calls.push_back({"stop", "", 0.0f}); }
    bool musicPlaying() const override { return playing; }
    void setMusicVolume(float volume) override { calls.push_back({"musicvolume", "", volume}); }
    // Later sounds are still recorded while muted.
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
