// The game's sound effects, one synthesised clip per resource number. Numbers 01, 10, 13 and 17 are
// not used by the game and are not written.
#include <cmath>

#include "catalog.h"
#include "sound.h"

namespace vt::assetgen {
namespace {

Envelope pluck(float decay, float attack = 0.003f) { return {attack, decay, 0.0f, 0.02f}; }
Envelope pad(float attack, float release) { return {attack, 10.0f, 1.0f, release}; }

// 02: a refused action: two low, buzzy steps down.
Buffer actionFail() {
    Buffer b(0.42f);
    addTone(b, {0.0f, 0.16f, 220.0f, 0, Wave::Square, 0.35f, 0.35f, pad(0.004f, 0.03f)});
    addTone(b, {0.0f, 0.16f, 223.0f, 0, Wave::Saw, 0.5f, 0.2f, pad(0.004f, 0.03f)});
    addTone(b, {0.19f, 0.22f, 155.0f, 0, Wave::Square, 0.35f, 0.35f, pad(0.004f, 0.05f)});
    addTone(b, {0.19f, 0.22f, 157.0f, 0, Wave::Saw, 0.5f, 0.2f, pad(0.004f, 0.05f)});
    finish(b, 0.5f);  // square waves sound loud at a lower peak
    return b;
}

// 03: the storm is gone: a sinking tone over a dying gust.
Buffer playerDie() {
    Buffer b(1.6f);
    const float notes[] = {67, 63, 60, 55};
    for (int i = 0; i < 4; ++i)
        addTone(b, {i * 0.22f, 0.5f, midiToHz(notes[i]), midiToHz(notes[i]) * 0.97f, Wave::Triangle, 0.5f, 0.45f, pluck(0.25f)});
    addTone(b, {0.66f, 0.9f, midiToHz(55), midiToHz(43), Wave::Square, 0.3f, 0.18f, {0.01f, 0.5f, 0.0f, 0.2f}});
    addNoise(b, {0.0f, 1.6f, 0.5f, Filter::LowPass, [](float t) { return 1800.0f * std::exp(-t * 1.8f) + 120.0f; }, 0.6f,
                 {0.05f, 0.6f, 0.0f, 0.3f}, 31});
    finish(b, 0.75f);
    return b;
}

// 04: a button: a short bright blip.
Buffer buttonTap() {
    Buffer b(0.09f);
    addTone(b, {0.0f, 0.08f, 1400.0f, 900.0f, Wave::Sine, 0.5f, 0.6f, pluck(0.025f, 0.001f)});
    addTone(b, {0.0f, 0.03f, 2800.0f, 0, Wave::Triangle, 0.5f, 0.15f, pluck(0.008f, 0.001f)});
    finish(b, 0.6f, 0.002f);
    return b;
}

// 05: an action that worked: two notes up.
Buffer actionSucc() {
    Buffer b(0.4f);
    addTone(b, {0.0f, 0.15f, midiToHz(76), 0, Wave::Square, 0.25f, 0.3f, pluck(0.08f)});
    addTone(b, {0.1f, 0.3f, midiToHz(83), 0, Wave::Square, 0.25f, 0.3f, pluck(0.12f)});
    finish(b, 0.65f);
    return b;
}

// 06: a purchase: a run of coin chimes climbing an arpeggio.
Buffer gotCoinB() {
    Buffer b(0.9f);
    const float notes[] = {76, 79, 83, 88, 91};
    for (int i = 0; i < 5; ++i) {
        addTone(b, {i * 0.07f, 0.5f, midiToHz(notes[i]), 0, Wave::Square, 0.5f, 0.22f, pluck(0.12f)});
        addTone(b, {i * 0.07f, 0.5f, midiToHz(notes[i] + 12), 0, Wave::Sine, 0.5f, 0.15f, pluck(0.18f)});
    }
    finish(b, 0.7f);
    return b;
}

// 07: sprint: a rising whoosh.
Buffer actionSprint() {
    Buffer b(0.6f);
    addNoise(b, {0.0f, 0.6f, 1.0f, Filter::BandPass, [](float t) { return 400.0f * std::pow(12.0f, t / 0.6f); }, 1.2f,
                 {0.12f, 0.3f, 0.4f, 0.2f}, 7});
    addTone(b, {0.0f, 0.5f, 180.0f, 720.0f, Wave::Saw, 0.5f, 0.12f, {0.05f, 0.3f, 0.3f, 0.15f}});
    finish(b, 0.7f);
    return b;
}

// 08: hide: a shimmer that fades away downward.
Buffer actionHide() {
    Buffer b(0.8f);
    for (int i = 0; i < 6; ++i)
        addTone(b, {i * 0.06f, 0.4f, midiToHz(96.0f - i * 3.0f), 0, Wave::Sine, 0.5f, 0.25f, pluck(0.12f)});
    addNoise(b, {0.0f, 0.8f, 0.45f, Filter::HighPass, [](float t) { return 6000.0f - 4000.0f * t; }, 0.8f,
                 {0.02f, 0.3f, 0.0f, 0.2f}, 8});
    finish(b, 0.6f);
    return b;
}

// 09: a coin: the classic two-note ding.
Buffer gotCoin() {
    Buffer b(0.42f);
    addTone(b, {0.0f, 0.08f, midiToHz(83), 0, Wave::Square, 0.5f, 0.3f, pad(0.002f, 0.005f)});
    addTone(b, {0.07f, 0.35f, midiToHz(88), 0, Wave::Square, 0.5f, 0.3f, pluck(0.14f)});
    addTone(b, {0.07f, 0.35f, midiToHz(100), 0, Wave::Sine, 0.5f, 0.12f, pluck(0.1f)});
    finish(b, 0.7f);
    return b;
}

// 11: scenery breaking: a crunch with a thump under it. Also the quiet knock of storms touching.
Buffer stuffBroken() {
    Buffer b(0.55f);
    addTone(b, {0.0f, 0.25f, 140.0f, 45.0f, Wave::Sine, 0.5f, 0.9f, pluck(0.08f, 0.001f)});
    addNoise(b, {0.0f, 0.5f, 1.0f, Filter::LowPass, [](float t) { return 5000.0f * std::exp(-t * 8.0f) + 300.0f; }, 0.5f,
                 pluck(0.09f, 0.001f), 11});
    for (int i = 0; i < 4; ++i)  // debris ticks
        addNoise(b, {0.06f + i * 0.07f, 0.05f, 0.35f, Filter::BandPass, [i](float) { return 2500.0f + 700.0f * i; }, 1.3f,
                     pluck(0.015f, 0.001f), 110u + i});
    finish(b, 0.8f);
    return b;
}

// 12: a hit: a short dull thud.
Buffer stuffHit() {
    Buffer b(0.25f);
    addTone(b, {0.0f, 0.2f, 110.0f, 55.0f, Wave::Sine, 0.5f, 1.0f, pluck(0.06f, 0.001f)});
    addNoise(b, {0.0f, 0.08f, 0.5f, Filter::LowPass, [](float) { return 1500.0f; }, 0.5f, pluck(0.02f, 0.001f), 12});
    finish(b, 0.8f);
    return b;
}

// 14: a drop taken: a bubbly slurp bending upward.
Buffer sucking() {
    Buffer b(0.45f);
    addTone(b, {0.0f, 0.4f, 220.0f, 880.0f, Wave::Sine, 0.5f, 0.6f, {0.02f, 0.25f, 0.2f, 0.08f}, 28.0f, 0.08f});
    addNoise(b, {0.0f, 0.4f, 0.5f, Filter::BandPass, [](float t) { return 500.0f + 3000.0f * t; }, 1.5f,
                 {0.03f, 0.2f, 0.2f, 0.08f}, 14});
    finish(b, 0.65f);
    return b;
}

// 15 and 16: wind, a deep roar and a higher gust; played again and again while the storm blows.
Buffer wind(float seconds, float centre, uint64_t seed) {
    Buffer b(seconds);
    addNoise(b, {0.0f, seconds, 1.0f, Filter::BandPass,
                 [=](float t) { return centre * (1.0f + 0.45f * std::sin(t * 2.3f) + 0.2f * std::sin(t * 5.1f + 1.0f)); },
                 1.1f, {0.5f, 10.0f, 1.0f, 0.7f}, seed});
    addNoise(b, {0.0f, seconds, 0.5f, Filter::LowPass, [=](float) { return centre * 0.5f; }, 0.4f, {0.6f, 10.0f, 1.0f, 0.8f},
                 seed + 1});
    finish(b, 0.55f);
    return b;
}

// 18: a tip banner: a soft two-tone chime.
Buffer tip() {
    Buffer b(0.6f);
    addTone(b, {0.0f, 0.5f, midiToHz(81), 0, Wave::Sine, 0.5f, 0.5f, pluck(0.2f, 0.005f)});
    addTone(b, {0.12f, 0.45f, midiToHz(88), 0, Wave::Sine, 0.5f, 0.4f, pluck(0.2f, 0.005f)});
    addTone(b, {0.12f, 0.45f, midiToHz(100), 0, Wave::Sine, 0.5f, 0.08f, pluck(0.1f, 0.005f)});
    finish(b, 0.6f);
    return b;
}

// 19 and 20: thunder, a crack then a rumble that rolls away.
Buffer thunder(float seconds, float crackAt, uint64_t seed) {
    Buffer b(seconds);
    addNoise(b, {crackAt, 0.35f, 0.8f, Filter::HighPass, [](float) { return 1200.0f; }, 0.5f, pluck(0.06f, 0.002f), seed});
    addNoise(b, {0.0f, seconds, 1.6f, Filter::LowPass,
                 [=](float t) { return 260.0f + 180.0f * std::sin(t * 7.0f) * std::exp(-t); }, 0.9f,
                 {crackAt + 0.05f, seconds * 0.3f, 0.0f, 0.5f}, seed + 1});
    Rng rng(seed);
    for (int i = 0; i < 5; ++i) {  // rolling bursts
        float at = crackAt + 0.2f + rng.range(0.0f, seconds * 0.6f);
        addNoise(b, {at, 0.6f, rng.range(0.4f, 0.8f), Filter::LowPass, [](float) { return 180.0f; }, 0.8f, pluck(0.2f, 0.04f),
                     seed + 10 + i});
    }
    finish(b, 0.85f);
    return b;
}

// 21: a missile launch: ignition thump and a rising rocket hiss.
Buffer missileLaunch() {
    Buffer b(1.1f);
    addTone(b, {0.0f, 0.2f, 90.0f, 40.0f, Wave::Sine, 0.5f, 0.8f, pluck(0.07f, 0.001f)});
    addNoise(b, {0.02f, 1.05f, 0.9f, Filter::BandPass, [](float t) { return 600.0f + 2800.0f * t; }, 0.9f,
                 {0.1f, 0.5f, 0.3f, 0.3f}, 21});
    addTone(b, {0.05f, 1.0f, 300.0f, 1200.0f, Wave::Saw, 0.5f, 0.08f, {0.1f, 0.5f, 0.2f, 0.3f}});
    finish(b, 0.75f);
    return b;
}

// 22: a missile blast: a deep boom with a crackling tail.
Buffer explosion() {
    Buffer b(1.6f);
    addTone(b, {0.0f, 0.6f, 75.0f, 28.0f, Wave::Sine, 0.5f, 1.0f, pluck(0.2f, 0.002f)});
    addNoise(b, {0.0f, 1.6f, 1.6f, Filter::LowPass, [](float t) { return 4000.0f * std::exp(-t * 4.0f) + 150.0f; }, 0.6f,
                 pluck(0.35f, 0.002f), 22});
    Rng rng(222);
    for (int i = 0; i < 10; ++i)
        addNoise(b, {rng.range(0.1f, 1.0f), 0.04f, rng.range(0.2f, 0.5f), Filter::BandPass, [](float) { return 3000.0f; }, 1.0f,
                     pluck(0.01f, 0.001f), 2200u + i});
    finish(b, 0.9f);
    return b;
}

// 23: the survivor win: a short fanfare.
Buffer playerWin() {
    Buffer b(2.0f);
    struct N { float at, len, note; };
    const N melody[] = {{0.0f, 0.14f, 72}, {0.15f, 0.14f, 72}, {0.3f, 0.14f, 72}, {0.45f, 0.45f, 76},
                        {0.9f, 0.14f, 74}, {1.05f, 0.14f, 76}, {1.2f, 0.75f, 79}};
    for (const N& n : melody) {
        addTone(b, {n.at, n.len + 0.05f, midiToHz(n.note), 0, Wave::Square, 0.25f, 0.3f, {0.005f, 0.4f, 0.5f, 0.05f}});
        addTone(b, {n.at, n.len + 0.05f, midiToHz(n.note - 12), 0, Wave::Triangle, 0.5f, 0.25f, {0.005f, 0.4f, 0.5f, 0.05f}});
    }
    for (float note : {60.0f, 64.0f, 67.0f})  // the closing chord under the last note
        addTone(b, {1.2f, 0.8f, midiToHz(note), 0, Wave::Triangle, 0.5f, 0.18f, {0.01f, 0.5f, 0.3f, 0.3f}});
    finish(b, 0.75f);
    return b;
}

// 24: the satellite view: a sci-fi sweep with a beep on top.
Buffer satellite() {
    Buffer b(0.9f);
    addTone(b, {0.0f, 0.6f, 300.0f, 1500.0f, Wave::Sine, 0.5f, 0.4f, {0.02f, 0.4f, 0.3f, 0.1f}, 9.0f, 0.03f});
    addTone(b, {0.5f, 0.12f, 1760.0f, 0, Wave::Square, 0.5f, 0.2f, pluck(0.05f)});
    addTone(b, {0.66f, 0.2f, 1760.0f, 0, Wave::Square, 0.5f, 0.2f, pluck(0.08f)});
    finish(b, 0.6f);
    return b;
}

// 25: a mark placed: a round pop.
Buffer mark() {
    Buffer b(0.22f);
    addTone(b, {0.0f, 0.2f, 500.0f, 1100.0f, Wave::Sine, 0.5f, 0.8f, pluck(0.06f, 0.002f)});
    finish(b, 0.65f);
    return b;
}

// 26 to 29: the mark line: zaps of falling pitch, a long beam, and a sizzling hit.
Buffer laser(float seconds, float from, float to, float buzz) {
    Buffer b(seconds);
    addTone(b, {0.0f, seconds, from, to, Wave::Saw, 0.5f, 0.35f, pluck(seconds * 0.5f)});
    addTone(b, {0.0f, seconds, from * 1.01f, to * 1.01f, Wave::Square, 0.3f, 0.25f * buzz, pluck(seconds * 0.4f)});
    finish(b, 0.6f);
    return b;
}
Buffer laserBeam() {
    Buffer b(1.2f);
    addTone(b, {0.0f, 1.2f, 880.0f, 440.0f, Wave::Saw, 0.5f, 0.3f, {0.02f, 0.6f, 0.4f, 0.3f}, 14.0f, 0.02f});
    addTone(b, {0.0f, 1.2f, 441.0f, 221.0f, Wave::Square, 0.5f, 0.2f, {0.02f, 0.6f, 0.4f, 0.3f}});
    addNoise(b, {0.0f, 1.2f, 0.3f, Filter::BandPass, [](float) { return 5000.0f; }, 1.0f, {0.02f, 0.6f, 0.3f, 0.3f}, 28});
    finish(b, 0.6f);
    return b;
}
Buffer laserHit() {
    Buffer b(0.5f);
    addNoise(b, {0.0f, 0.5f, 1.0f, Filter::HighPass, [](float t) { return 3000.0f - 2000.0f * t; }, 1.0f, pluck(0.12f, 0.001f), 29});
    addTone(b, {0.0f, 0.15f, 200.0f, 60.0f, Wave::Sine, 0.5f, 0.7f, pluck(0.05f, 0.001f)});
    finish(b, 0.7f);
    return b;
}

// 30: the symbol action: a power-up sweep into a bright chord.
Buffer symbolAction() {
    Buffer b(1.1f);
    addNoise(b, {0.0f, 0.5f, 0.6f, Filter::BandPass, [](float t) { return 300.0f * std::pow(20.0f, t / 0.5f); }, 1.2f,
                 {0.2f, 0.2f, 0.3f, 0.1f}, 30});
    addTone(b, {0.0f, 0.45f, 150.0f, 600.0f, Wave::Saw, 0.5f, 0.2f, {0.05f, 0.3f, 0.5f, 0.05f}});
    for (float note : {72.0f, 76.0f, 79.0f, 84.0f})
        addTone(b, {0.42f, 0.65f, midiToHz(note), 0, Wave::Square, 0.3f, 0.14f, pluck(0.3f)});
    finish(b, 0.75f);
    return b;
}

// 31: a charge becomes full: a quick rising triad with a sparkle.
Buffer symbolFull() {
    Buffer b(0.6f);
    const float notes[] = {79, 83, 86, 91};
    for (int i = 0; i < 4; ++i)
        addTone(b, {i * 0.05f, 0.35f, midiToHz(notes[i]), 0, Wave::Triangle, 0.5f, 0.35f, pluck(0.12f)});
    addTone(b, {0.2f, 0.35f, midiToHz(103), 0, Wave::Sine, 0.5f, 0.15f, pluck(0.1f)});
    finish(b, 0.65f);
    return b;
}

// 32: scenery breaking, the other crash: splintering wood.
Buffer stuffBrokenB() {
    Buffer b(0.6f);
    addTone(b, {0.0f, 0.2f, 180.0f, 70.0f, Wave::Triangle, 0.5f, 0.6f, pluck(0.06f, 0.001f)});
    Rng rng(32);
    for (int i = 0; i < 9; ++i) {
        float at = i * 0.045f + rng.range(0.0f, 0.02f);
        addNoise(b, {at, 0.12f, rng.range(0.5f, 1.0f), Filter::BandPass, [f = rng.range(900.0f, 2400.0f)](float) { return f; },
                     1.5f, pluck(0.03f, 0.001f), 3200u + i});
    }
    finish(b, 0.8f);
    return b;
}

void add(std::vector<Job>& jobs, int number, std::function<Buffer()> make) {
    std::string path = std::string("audio/audio_") + (number < 10 ? "0" : "") + std::to_string(number);
    jobs.push_back({path, ".wav", [make](const std::filesystem::path& f) { return saveWav(make(), f); }});
}

}  // namespace

void addSoundEffects(std::vector<Job>& jobs) {
    add(jobs, 2, actionFail);
    add(jobs, 3, playerDie);
    add(jobs, 4, buttonTap);
    add(jobs, 5, actionSucc);
    add(jobs, 6, gotCoinB);
    add(jobs, 7, actionSprint);
    add(jobs, 8, actionHide);
    add(jobs, 9, gotCoin);
    add(jobs, 11, stuffBroken);
    add(jobs, 12, stuffHit);
    add(jobs, 14, sucking);
    add(jobs, 15, [] { return wind(3.0f, 420.0f, 15); });
    add(jobs, 16, [] { return wind(2.5f, 900.0f, 16); });
    add(jobs, 18, tip);
    add(jobs, 19, [] { return thunder(2.4f, 0.0f, 19); });
    add(jobs, 20, [] { return thunder(3.0f, 0.15f, 20); });
    add(jobs, 21, missileLaunch);
    add(jobs, 22, explosion);
    add(jobs, 23, playerWin);
    add(jobs, 24, satellite);
    add(jobs, 25, mark);
    add(jobs, 26, [] { return laser(0.35f, 2400.0f, 300.0f, 1.0f); });
    add(jobs, 27, [] { return laser(0.25f, 1200.0f, 150.0f, 0.6f); });
    add(jobs, 28, laserBeam);
    add(jobs, 29, laserHit);
    add(jobs, 30, symbolAction);
    add(jobs, 31, symbolFull);
    add(jobs, 32, stuffBrokenB);
}

}  // namespace vt::assetgen
