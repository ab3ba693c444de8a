/*
 * Checks that the null audio device remembers its settings but plays nothing, and that
 * installAudio swaps the device audio() hands out to the whole process.
 */
#include <gtest/gtest.h>

#include "fakes/recording_audio.h"
#include "platform/audio.h"

using namespace vt;

TEST(Audio, NullDeviceRemembersSettingsAndPlaysNothing) {
    auto device = makeNullAudio();
    device->playOneShot("audio/audio_04");
    device->playMusic("audio/theme", true, 0.5f);
    EXPECT_FALSE(device->musicPlaying());
    device->setMasterVolumeDb(-80.0f);
    EXPECT_EQ(device->masterVolumeDb(), -80.0f);
    device->setMuted(true);
    device->stopMusic();
    EXPECT_EQ(device->masterVolumeDb(), -80.0f);
}

TEST(Audio, ProcessDeviceIsNullUntilOneIsInstalled) {
    audio().setMasterVolumeDb(-3.0f);
    EXPECT_EQ(audio().masterVolumeDb(), -3.0f);
    auto recording = std::make_unique<RecordingAudio>();
    // Taken before the move, which leaves recording empty. It is used only while the device is
    // installed, since installAudio(nullptr) replaces it.
    RecordingAudio* rec = recording.get();
    installAudio(std::move(recording));
    audio().playOneShot("audio/audio_04", 1.0f);
    EXPECT_EQ(rec->oneShots(), std::vector<std::string>{"audio/audio_04"});
    installAudio(nullptr);
    EXPECT_EQ(audio().masterVolumeDb(), 0.0f);  // a fresh null device
}
