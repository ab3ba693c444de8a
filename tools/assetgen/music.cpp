// Three quiet background loops. Each is rendered into a circular buffer a whole number of bars long,
// so the tails of the last notes land at the start and the loop has no seam.
#include <cmath>

#include "catalog.h"
#include "sound.h"

namespace vt::assetgen {
namespace {

constexpr float MUSIC_PEAK = 0.32f;

struct Chord {
    float root;  // MIDI note of the bass
    std::vector<float> tones;
};

// A soft low-passed pad of detuned saws, built from filtered noise-free oscillators.
void padChord(Buffer& b, float at, float length, const std::vector<float>& notes, float gain) {
    for (float n : notes) {
        for (float detune : {-0.06f, 0.06f}) {
            addTone(b, {at, length, midiToHz(n + detune), 0, Wave::Triangle, 0.5f, gain, {length * 0.35f, 10.0f, 1.0f, length * 0.4f},
                        0.3f, 0.002f});
        }
    }
}

// Upbeat chiptune: pulse arpeggios, a triangle bass and a noise hat.
Buffer chiptune() {
    const float bpm = 100.0f, beat = 60.0f / bpm;
    const std::vector<Chord> bars{{45, {69, 72, 76}}, {41, {69, 72, 77}}, {48, {67, 72, 76}}, {43, {67, 71, 74}},
                                  {45, {69, 72, 76}}, {41, {69, 72, 77}}, {48, {67, 72, 76}}, {43, {67, 71, 74}},
                                  {41, {65, 69, 72}}, {40, {68, 71, 76}}};
    Buffer b(bars.size() * 4 * beat, true);
    for (size_t bar = 0; bar < bars.size(); ++bar) {
        float t0 = bar * 4 * beat;
        const Chord& c = bars[bar];
        for (int step = 0; step < 16; ++step) {  // sixteenth-note arpeggio
            float note = c.tones[step % 3] + ((step / 3) % 2 ? 12.0f : 0.0f);
            addTone(b, {t0 + step * beat / 4, beat / 4, midiToHz(note), 0, Wave::Square, 0.25f, 0.08f, {0.002f, 0.06f, 0.2f, 0.01f}});
        }
        for (int e = 0; e < 8; ++e) {  // bass on eighths, octave jumps on the off-beats
            float note = c.root + (e % 2 ? 12.0f : 0.0f);
            addTone(b, {t0 + e * beat / 2, beat / 2 * 0.9f, midiToHz(note), 0, Wave::Triangle, 0.5f, 0.35f, {0.003f, 0.2f, 0.6f, 0.02f}});
        }
        for (int h = 0; h < 4; ++h)  // hat on the off-beats
            addNoise(b, {t0 + (h + 0.5f) * beat, 0.05f, 0.12f, Filter::HighPass, [](float) { return 7000.0f; }, 0.6f,
                         {0.001f, 0.015f, 0.0f, 0.01f}, 500u + bar * 8 + h});
        for (int k = 0; k < 2; ++k)  // soft kick on one and three
            addTone(b, {t0 + k * 2 * beat, 0.15f, 120.0f, 45.0f, Wave::Sine, 0.5f, 0.4f, {0.001f, 0.05f, 0.0f, 0.02f}});
        if (bar % 2 == 1) {  // a lead phrase every other bar
            addTone(b, {t0, beat * 1.5f, midiToHz(c.tones[2] + 12), 0, Wave::Square, 0.5f, 0.07f, {0.01f, 0.4f, 0.5f, 0.05f}, 5.5f, 0.006f});
            addTone(b, {t0 + beat * 2, beat * 1.8f, midiToHz(c.tones[1] + 12), 0, Wave::Square, 0.5f, 0.07f, {0.01f, 0.4f, 0.5f, 0.1f}, 5.5f, 0.006f});
        }
    }
    finish(b, MUSIC_PEAK);
    return b;
}

// Calm ambient: long pads and scattered bell notes from a pentatonic scale.
Buffer ambient() {
    const float chordLength = 6.0f;
    const std::vector<std::vector<float>> chords{{50, 57, 62, 66, 69}, {47, 54, 59, 62, 66}, {43, 50, 55, 59, 62}, {45, 52, 57, 61, 64}};
    Buffer b(chords.size() * chordLength, true);
    for (size_t i = 0; i < chords.size(); ++i)
        padChord(b, i * chordLength, chordLength * 1.3f, chords[i], 0.05f);  // overlap the next chord; wraps at the end
    const float scale[] = {74, 76, 78, 81, 83, 86, 88};
    Rng rng(0xA3B1u);
    for (float t = 0.5f; t < b.seconds(); t += rng.range(0.6f, 1.6f)) {
        float note = scale[rng.range(0, 6)];
        addTone(b, {t, 2.5f, midiToHz(note), 0, Wave::Sine, 0.5f, 0.12f, {0.004f, 0.7f, 0.0f, 0.3f}});
        addTone(b, {t, 2.0f, midiToHz(note + 19), 0, Wave::Sine, 0.5f, 0.02f, {0.004f, 0.3f, 0.0f, 0.3f}});
    }
    finish(b, MUSIC_PEAK);
    return b;
}

// Mellow: plucked arpeggios over a slow bass, with a light pulse.
Buffer mellow() {
    const float bpm = 90.0f, beat = 60.0f / bpm;
    const std::vector<Chord> bars{{48, {60, 64, 67, 72}}, {43, {59, 62, 67, 71}}, {45, {60, 64, 69, 72}}, {40, {59, 64, 67, 71}},
                                  {41, {60, 65, 69, 72}}, {36, {60, 64, 67, 72}}, {41, {57, 60, 65, 69}}, {43, {59, 62, 67, 74}}};
    Buffer b(bars.size() * 4 * beat, true);
    const int pattern[] = {0, 1, 2, 3, 2, 1, 2, 3};
    for (size_t bar = 0; bar < bars.size(); ++bar) {
        float t0 = bar * 4 * beat;
        const Chord& c = bars[bar];
        for (int e = 0; e < 8; ++e) {
            float note = c.tones[static_cast<size_t>(pattern[e])];
            addTone(b, {t0 + e * beat / 2, beat * 1.5f, midiToHz(note), 0, Wave::Triangle, 0.5f, 0.16f, {0.003f, 0.25f, 0.0f, 0.1f}});
            addTone(b, {t0 + e * beat / 2, beat, midiToHz(note + 12), 0, Wave::Sine, 0.5f, 0.04f, {0.003f, 0.15f, 0.0f, 0.1f}});
        }
        addTone(b, {t0, beat * 3.8f, midiToHz(c.root), 0, Wave::Sine, 0.5f, 0.35f, {0.02f, 1.2f, 0.3f, 0.2f}});
        addTone(b, {t0, beat * 3.8f, midiToHz(c.root + 12), 0, Wave::Triangle, 0.5f, 0.06f, {0.02f, 1.0f, 0.2f, 0.2f}});
        for (int k = 0; k < 4; ++k)
            addNoise(b, {t0 + k * beat, 0.06f, 0.06f, Filter::BandPass, [](float) { return 3500.0f; }, 0.9f,
                         {0.001f, 0.02f, 0.0f, 0.01f}, 900u + bar * 4 + k});
    }
    finish(b, MUSIC_PEAK);
    return b;
}

}  // namespace

void addMusic(std::vector<Job>& jobs) {
    const std::vector<std::function<Buffer()>> loops{chiptune, ambient, mellow};
    for (size_t i = 0; i < loops.size(); ++i) {
        auto make = loops[i];
        jobs.push_back({"audio/music_" + std::to_string(i + 1), ".wav",
                        [make](const std::filesystem::path& f) { return saveWav(make(), f); }});
    }
}

}  // namespace vt::assetgen
