#pragma once
// A small synthesiser for the game's sounds: oscillators, filtered noise, envelopes and a WAV writer.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "noise.h"

namespace vt::assetgen {

constexpr int SAMPLE_RATE = 44100;

enum class Wave { Sine, Square, Triangle, Saw };

// One sample of a wave at phase in cycles (any real number).
float oscillator(Wave wave, double phase, float duty = 0.5f);

struct Envelope {
    float attack = 0.005f;  // seconds to full level
    float decay = 0.2f;     // time constant of the exponential fall after the attack
    float sustain = 0.0f;   // level the fall settles at
    float release = 0.02f;  // linear fade to zero over the last seconds of the note
    float at(float t, float length) const;
};

struct Tone {
    float start = 0.0f;  // seconds into the buffer
    float length = 0.2f;
    float freq = 440.0f;
    float freqEnd = 0.0f;  // 0: no glide; else an exponential glide to this frequency
    Wave wave = Wave::Sine;
    float duty = 0.5f;
    float gain = 0.5f;
    Envelope env;
    float vibratoHz = 0.0f;
    float vibratoDepth = 0.0f;  // fraction of the frequency
};

// A buffer of mono samples in [-1, 1]. `wrap` makes writes past the end come back in at the start, so
// a loop's tails fall over its seam.
struct Buffer {
    std::vector<float> samples;
    bool wrap = false;

    explicit Buffer(float seconds, bool wrapAround = false)
        : samples(static_cast<size_t>(seconds * SAMPLE_RATE)), wrap(wrapAround) {}
    void add(long index, float v);
    float seconds() const { return static_cast<float>(samples.size()) / SAMPLE_RATE; }
};

void addTone(Buffer& out, const Tone& tone);

// Noise through a resonant state-variable filter whose cutoff follows cutoff(t) in Hz.
enum class Filter { LowPass, BandPass, HighPass };
struct NoiseBurst {
    float start = 0.0f;
    float length = 0.3f;
    float gain = 0.5f;
    Filter filter = Filter::LowPass;
    std::function<float(float t)> cutoff = [](float) { return 2000.0f; };
    float resonance = 0.7f;  // 0..~1.9, higher rings more
    Envelope env;
    uint64_t seed = 1;
};
void addNoise(Buffer& out, const NoiseBurst& burst);

// Scales to a peak, runs a gentle limiter, and fades the first and last milliseconds so the clip starts
// and ends at rest.
void finish(Buffer& buffer, float peak, float fadeSeconds = 0.004f);

// 16-bit PCM mono WAV; empty string on success.
std::string saveWav(const Buffer& buffer, const std::filesystem::path& file);

float midiToHz(float note);

}  // namespace vt::assetgen
