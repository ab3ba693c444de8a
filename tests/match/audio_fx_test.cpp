/*
 * Checks the sound effects and the music playlist by what reaches the recording audio device of
 * the fixture. Both fixtures build the component inside the engine, run frames and then filter the
 * recorded calls by kind. Effects are called through static functions that share one source and
 * one mute flag, so clips and the stored mute preference have to be in place before the component
 * starts. The music tests decide when a clip ends by changing the device's playing flag.
 */
#include "fakes/recording_audio.h"
#include "match/match_fixture.h"

namespace {

class AudioFXTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        // Start looks the clips up as resources, so they are registered before a test builds the
        // component.
        for (const auto& clip : AudioFX::clipPaths()) vt::Resources::registerAsset(clip);
    }

    AudioFX& makeAudioFX() {
        AudioFX* fx = nullptr;
        // The component starts in the frame after the build, not during it. Preferences and
        // resources set after this helper returns come too late for start.
        vt::engine().build([&] { fx = &vt::engine().createObject("Sound").addComponent<AudioFX>(); });
        vt::engine().runFrames(1);  // start
        return *fx;
    }

    // Keeps the whole call, so that tests can compare the volume as well as the clip.
    std::vector<vt::RecordingAudio::Call> oneShotCalls() const {
        std::vector<vt::RecordingAudio::Call> out;
        for (const auto& c : audio_->calls)
            if (c.what == "oneshot") out.push_back(c);
        return out;
    }
};

struct Effect {
    const char* name;
    // A plain function pointer: effects without parameters fit directly, and those that take a
    // volume are wrapped in lambdas without captures, which convert to it.
    void (*play)();
    const char* clip;
    float volume;
};

// The expected clip and volume of each effect. Several effects may share a clip and differ only in
// volume, as the three on audio/audio_11 do with 0.4, 0.1 and 0.06.
const Effect EFFECTS[] = {
    {"actionFail", AudioFX::actionFail, "audio/audio_02", 1.0f},
    {"playerDie", AudioFX::playerDie, "audio/audio_03", 1.0f},
    {"buttonTap", AudioFX::buttonTap, "audio/audio_04", 1.0f},
    {"actionSucc", AudioFX::actionSucc, "audio/audio_05", 1.0f},
    {"gotCoinB", AudioFX::gotCoinB, "audio/audio_06", 1.0f},
    {"actionSprint", AudioFX::actionSprint, "audio/audio_07", 1.0f},
    {"actionHide", AudioFX::actionHide, "audio/audio_08", 1.0f},
    {"gotCoin", AudioFX::gotCoin, "audio/audio_09", 0.6f},
    {"stuffBroken", AudioFX::stuffBroken, "audio/audio_11", 0.4f},
    {"stuffBrokenC", AudioFX::stuffBrokenC, "audio/audio_11", 0.1f},
    {"vorlColl", AudioFX::vorlColl, "audio/audio_11", 0.06f},
    {"stuffHit", AudioFX::stuffHit, "audio/audio_12", 0.9f},
    {"sucking", AudioFX::sucking, "audio/audio_14", 0.8f},
    {"windb", [] { AudioFX::windb(0.1f); }, "audio/audio_15", 0.1f},
    {"winda", [] { AudioFX::winda(0.25f); }, "audio/audio_16", 0.25f},
    {"tip", AudioFX::tip, "audio/audio_18", 0.4f},
    {"thundera", AudioFX::thundera, "audio/audio_19", 1.0f},
    {"thunderb", AudioFX::thunderb, "audio/audio_20", 1.0f},
    {"missilea", AudioFX::missilea, "audio/audio_21", 1.0f},
    {"missileb", AudioFX::missileb, "audio/audio_22", 1.0f},
    {"playerWin", AudioFX::playerWin, "audio/audio_23", 1.0f},
    {"sat", AudioFX::sat, "audio/audio_24", 1.0f},
    {"mark", AudioFX::mark, "audio/audio_25", 0.6f},
    {"laserA", AudioFX::laserA, "audio/audio_26", 1.0f},
    {"laserB", AudioFX::laserB, "audio/audio_27", 0.3f},
    {"laserC", AudioFX::laserC, "audio/audio_28", 1.0f},
    {"laserHit", AudioFX::laserHit, "audio/audio_29", 0.4f},
    {"symact", AudioFX::symact, "audio/audio_30", 1.0f},
    {"symfull", AudioFX::symfull, "audio/audio_31", 0.8f},
    {"stuffBrokenB", AudioFX::stuffBrokenB, "audio/audio_32", 0.8f},
};

TEST_F(AudioFXTest, EachEffectPlaysItsClipOnceAtItsVolume) {
    makeAudioFX();
    // The table has 30 rows but 28 distinct clips, because three rows share audio/audio_11.
    EXPECT_EQ(AudioFX::clipPaths().size(), 28u);
    for (const auto& e : EFFECTS) {
        // Cleared for each row, so the count below covers this effect alone.
        audio_->calls.clear();
        e.play();
        const auto calls = oneShotCalls();
        // Stops the test before calls[0] is read from an empty list.
        ASSERT_EQ(calls.size(), 1u) << e.name;
        EXPECT_EQ(calls[0].clip, e.clip) << e.name;
        EXPECT_FLOAT_EQ(calls[0].value, e.volume) << e.name;
    }
}

TEST_F(AudioFXTest, StoredMuteSilencesTheEffectSourceAtStart) {
    // Stored before the component is built, because the source takes its mute state at start.
    vt::prefs().setInt("vorl_prefs_mute", 1);
    makeAudioFX();
    EXPECT_TRUE(AudioFX::audioSource.mute);
    for (const auto& e : EFFECTS) e.play();
    EXPECT_TRUE(oneShotCalls().empty());
}

// The effect source follows only the stored preference; the live mute switch is the callers' to test.
TEST_F(AudioFXTest, MuteSwitchIsLeftToTheCallers) {
    vt::prefs().setInt("vorl_prefs_mute", 0);
    makeAudioFX();
    EXPECT_FALSE(AudioFX::audioSource.mute);
    AudioFX::soundMuted = true;
    AudioFX::tip();
    // The tip still reaches the device with soundMuted set, so code that wants silence has to
    // check the flag before calling an effect.
    EXPECT_EQ(oneShotCalls().size(), 1u);
}

TEST_F(AudioFXTest, MissingClipsPlayNothing) {
    // Drops the clips that SetUp registered and leaves a single one, before start looks them up.
    // Of the two effects played below, only buttonTap uses it.
    vt::Resources::clear();
    vt::Resources::registerAsset("audio/audio_04");
    makeAudioFX();
    EXPECT_TRUE(logged("effect clips are missing"));
    AudioFX::actionFail();
    AudioFX::buttonTap();
    const auto calls = oneShotCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].clip, "audio/audio_04");
}

TEST_F(AudioFXTest, SecondCopyDestroysItselfAndTheFirstStays) {
    AudioFX& first = makeAudioFX();
    vt::GameObject* second = nullptr;
    vt::engine().build([&] { second = &vt::engine().createObject("Sound2"); second->addComponent<AudioFX>(); });
    // The raw pointer dangles once the copy destroys itself; the Ref turns false instead and can
    // be tested after the frame.
    const vt::Ref<vt::GameObject> secondRef(second);
    vt::engine().runFrames(1);
    EXPECT_FALSE(secondRef);
    EXPECT_EQ(AudioFX::Instance(), &first);
    EXPECT_TRUE(first.gameObject().survivesSceneLoad());
}

class MusicTest : public GameFixture {
protected:
    PlayRandomSounds& makeMusic(std::vector<std::string> clips) {
        PlayRandomSounds* music = nullptr;
        vt::engine().build([&] {
            music = &vt::engine().createObject("Music").addComponent<PlayRandomSounds>();
            // Filled inside the build, so the playlist is complete before the component's first
            // frame.
            music->sounds = std::move(clips);
        });
        return *music;
    }
    std::vector<std::string> musicClips() const {
        std::vector<std::string> out;
        for (const auto& c : audio_->calls)
            if (c.what == "music") out.push_back(c.clip);
        return out;
    }
};

TEST_F(MusicTest, EmptyPlaylistPlaysNothing) {
    makeMusic({});
    vt::engine().runFrames(10);
    EXPECT_TRUE(musicClips().empty());
}

TEST_F(MusicTest, PlaysEveryClipBeforeAnyRepeatsThenReshuffles) {
    makeMusic({"music/a", "music/b", "music/c"});
    std::vector<std::string> played;
    // Six plays make two rounds of three clips. The limit of 40 frames ends the loop if the music
    // stalls, and the size check after it then fails.
    for (int frame = 0; frame < 40 && played.size() < 6; ++frame) {
        vt::engine().runFrames(1);
        played = musicClips();
        audio_->playing = false;  // the clip ends at once
    }
    ASSERT_GE(played.size(), 6u);
    // The order within a round is random, so each slice, plays 0 to 2 and 3 to 5, is sorted before
    // comparing. A clip repeated within a round would push another one out and fail.
    for (size_t round : {0u, 3u}) {
        std::vector<std::string> three(played.begin() + static_cast<long>(round), played.begin() + static_cast<long>(round) + 3);
        std::sort(three.begin(), three.end());
        EXPECT_EQ(three, (std::vector<std::string>{"music/a", "music/b", "music/c"})) << "round at " << round;
    }
}

TEST_F(MusicTest, WaitsForTheClipToEnd) {
    makeMusic({"music/a", "music/b"});
    vt::engine().runFrames(30);  // the recording device keeps playing until told otherwise
    EXPECT_EQ(musicClips().size(), 1u);
}

TEST_F(MusicTest, MuteSwitchSilencesWithinAFrame) {
    makeMusic({"music/a"});
    const auto lastVolume = [&] {
        // Stays -1 when no music volume was ever sent, which matches neither 0 nor 0.3.
        float v = -1.0f;
        for (const auto& c : audio_->calls)
            if (c.what == "musicvolume") v = c.value;
        return v;
    };
    vt::engine().runFrames(2);
    EXPECT_FLOAT_EQ(lastVolume(), 0.3f);
    AudioFX::soundMuted = true;
    vt::engine().runFrames(1);
    EXPECT_FLOAT_EQ(lastVolume(), 0.0f);
    // Also leaves the static flag switched off when the test ends.
    AudioFX::soundMuted = false;
    vt::engine().runFrames(1);
    EXPECT_FLOAT_EQ(lastVolume(), 0.3f);
}

}  // namespace
