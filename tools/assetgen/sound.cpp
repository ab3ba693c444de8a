/*
 * Renders tones and filtered noise as samples, levels the mix and writes it as a WAV file. addTone
 * and addNoise only add to the Buffer, so calls on one buffer layer over each other. finish
 * belongs after the last of them, because it measures the loudest sample of the whole mix, and
 * before saveWav, which cuts off whatever lies outside -1 to 1.
 */
#include "sound.h"

#include <algorithm>
#include <cmath>
#include <fstream>

namespace vt::assetgen {

float oscillator(Wave wave, double phase, float duty) {
    // Keeps the position within one cycle, from 0 up to 1, for negative phases too: -0.25 becomes
    // 0.75.
    double f = phase - std::floor(phase);
    switch (wave) {
        case Wave::Sine: return static_cast<float>(std::sin(f * 2.0 * 3.14159265358979));
        case Wave::Square: return f < duty ? 1.0f : -1.0f;
        case Wave::Triangle: return static_cast<float>(f < 0.5 ? 4.0 * f - 1.0 : 3.0 - 4.0 * f);
        case Wave::Saw: return static_cast<float>(2.0 * f - 1.0);
    }
    return 0.0f;
}

float Envelope::at(float t, float length) const {
    if (t < 0.0f || t > length) return 0.0f;
    // With sustain 0 and decay 0.2, the level is about 0.37 at 0.2 seconds after the attack. The
    // lower bound keeps a zero decay from dividing by zero.
    float level = t < attack ? t / attack : sustain + (1.0f - sustain) * std::exp(-(t - attack) / std::max(decay, 1e-4f));
    float left = length - t;
    if (left < release) level *= left / release;
    return level;
}

void Buffer::add(long index, float v) {
    long n = static_cast<long>(samples.size());
    if (wrap) {
        index %= n;
        // The remainder keeps the sign of the index, so -1 stays -1 and needs n added to reach the
        // last sample.
        if (index < 0) index += n;
    } else if (index < 0 || index >= n) {
        return;
    }
    samples[static_cast<size_t>(index)] += v;
}

void addTone(Buffer& out, const Tone& tone) {
    const long first = std::lround(tone.start * SAMPLE_RATE);
    const long count = std::lround(tone.length * SAMPLE_RATE);
    double phase = 0.0;
    const float ratio = tone.freqEnd > 0.0f ? tone.freqEnd / tone.freq : 1.0f;
    for (long i = 0; i < count; ++i) {
        float t = static_cast<float>(i) / SAMPLE_RATE;
        // Equal times give equal ratios: a glide from 220 to 880 Hz passes 440 halfway, not 550.
        float f = tone.freq * std::pow(ratio, t / tone.length);
        if (tone.vibratoDepth > 0.0f) f *= 1.0f + tone.vibratoDepth * std::sin(2.0f * 3.14159265f * tone.vibratoHz * t);
        float v = oscillator(tone.wave, phase, tone.duty);
        // Summing steps, rather than computing phase from t, keeps the wave continuous while glide
        // or vibrato changes f.
        phase += static_cast<double>(f) / SAMPLE_RATE;
        out.add(first + i, v * tone.gain * tone.env.at(t, tone.length));
    }
}

void addNoise(Buffer& out, const NoiseBurst& burst) {
    const long first = std::lround(burst.start * SAMPLE_RATE);
    const long count = std::lround(burst.length * SAMPLE_RATE);
    Rng rng(burst.seed);
    float low = 0.0f, band = 0.0f;
    const float damping = std::clamp(2.0f - burst.resonance, 0.1f, 2.0f);
    for (long i = 0; i < count; ++i) {
        float t = static_cast<float>(i) / SAMPLE_RATE;
        float fc = std::clamp(burst.cutoff(t), 20.0f, 16000.0f);
        float f = 2.0f * std::sin(3.14159265f * fc / SAMPLE_RATE);
        float in = rng.range(-1.0f, 1.0f);
        // The order matters: low takes band from the previous sample, high takes the new low, and
        // band takes the new high.
        low += f * band;
        float high = in - low - damping * band;
        band += f * high;
        float v = burst.filter == Filter::LowPass ? low : burst.filter == Filter::BandPass ? band : high;
        out.add(first + i, v * burst.gain * burst.env.at(t, burst.length));
    }
}

void finish(Buffer& buffer, float peak, float fadeSeconds) {
    auto& s = buffer.samples;
    float maxAbs = 0.0f;
    for (float v : s) maxAbs = std::max(maxAbs, std::fabs(v));
    if (maxAbs > 0.0f) {
        // Normalise a little above the target and let a soft knee take the extra, so loud
        // transients round off instead of clipping.
        float k = peak * 1.15f / maxAbs;
        // The loudest sample lands at peak * tanh(1.15), about 0.82 of peak.
        for (float& v : s) v = peak * std::tanh(v * k / peak);
    }
    if (buffer.wrap) return;  // a loop has no ends to fade
    // At most half the buffer, so the two ramps cannot overlap; 0.004 seconds gives 176 samples.
    const size_t fade = std::min(s.size() / 2, static_cast<size_t>(fadeSeconds * SAMPLE_RATE));
    for (size_t i = 0; i < fade; ++i) {
        float g = static_cast<float>(i) / static_cast<float>(fade);
        s[i] *= g;
        s[s.size() - 1 - i] *= g;
    }
}

std::string saveWav(const Buffer& buffer, const std::filesystem::path& file) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) return "cannot open " + file.string();
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    auto u16 = [&](uint16_t v) {
        out.put(static_cast<char>(v & 0xFF));
        out.put(static_cast<char>(v >> 8));
    };
    const uint32_t dataBytes = static_cast<uint32_t>(buffer.samples.size() * 2);
    out.write("RIFF", 4);
    u32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(SAMPLE_RATE);
    u32(SAMPLE_RATE * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(dataBytes);
    for (float v : buffer.samples) {
        long q = std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f);
        u16(static_cast<uint16_t>(static_cast<int16_t>(q)));
    }
    // Buffered bytes may fail only when flushed, so the stream is tested after this; an earlier
    // failure sticks until then.
    out.flush();
    return out ? std::string() : "cannot write " + file.string();
}

// Note 69 is 440 Hz and each 12 notes double it, so 81 gives 880.
float midiToHz(float note) { return 440.0f * std::pow(2.0f, (note - 69.0f) / 12.0f); }

}  // namespace vt::assetgen
