#include "tools/assets/SoundEffects.h"

#include "tools/assets/SplitMix.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double TwoPi = 2.0 * 3.14159265358979323846;

// A one-pole low-pass; cheap and smooth enough for rumble and crunch.
class LowPass
{
public:
    double step(double in, double cutoffHz)
    {
        const double a = 1.0 - std::exp(-TwoPi * cutoffHz / SynthSound::SampleRate);
        m_state += a * (in - m_state);
        return m_state;
    }

private:
    double m_state = 0.0;
};

// A struck glass: inharmonic partials, the high ones dying first.
void addChime(SynthSound& sound, double start, double frequency, double level)
{
    const double ratio[] = {1.0, 2.32, 4.25, 6.63};
    const double weight[] = {1.0, 0.45, 0.22, 0.1};
    const double decay[] = {5.0, 8.0, 13.0, 20.0};
    const int first = int(std::lround(start * SynthSound::SampleRate));
    for (int i = first; i < sound.size(); ++i) {
        const double t = SynthSound::time(i - first);
        // A 2 ms strike instead of a hard edge.
        const double attack = std::min(1.0, t / 0.002);
        double s = 0.0;
        for (int k = 0; k < 4; ++k) {
            // Partials far up the ear's range only whine; a chime needs its sparkle lower down.
            if (frequency * ratio[k] > 9000.0)
                continue;
            s += weight[k] * std::exp(-decay[k] * t) * std::sin(TwoPi * frequency * ratio[k] * t);
        }
        sound[i] += level * attack * s;
    }
}

// Filtered noise wanders off zero; taking out everything under ~25 Hz keeps the peaks even on both sides.
void removeDrift(SynthSound& sound)
{
    LowPass drift;
    for (int i = 0; i < sound.size(); ++i)
        sound[i] -= drift.step(sound[i], 25.0);
}

// Soft saturation: the loud parts rounded off, so a sound full of peaks carries more weight at
// the same peak level.
void drive(SynthSound& sound, double amount)
{
    sound.normalisePeak(0.0);
    for (int i = 0; i < sound.size(); ++i)
        sound[i] = std::tanh(amount * sound[i]);
}

void finish(SynthSound& sound, double fadeIn, double fadeOut)
{
    sound.fade(fadeIn, fadeOut);
    sound.normalisePeak(SoundEffects::PeakDbfs);
}

} // namespace

SynthSound SoundEffects::glass()
{
    SynthSound sound(0.6);
    // E6 then B6: a rising fifth sounds like a start.
    addChime(sound, 0.0, 1318.5, 1.0);
    addChime(sound, 0.09, 1975.5, 0.8);
    finish(sound, 0.003, 0.06);
    return sound;
}

SynthSound SoundEffects::ping()
{
    SynthSound sound(1.3);
    SplitMix random(0x91e6u);
    // Two poles each for the boom and the tail.
    LowPass boom[2], tail[2], crackle;
    double phase = 0.0;
    for (int i = 0; i < sound.size(); ++i) {
        const double t = SynthSound::time(i);
        const double noise = random.range(-1.0, 1.0);
        // The blast: a sharp crack of open noise for the first few milliseconds.
        const double crack = noise * std::exp(-t / 0.012);
        // The boom: noise whose filter closes from a roar to a rumble as it dies.
        const double cutoff = 160.0 + 1800.0 * std::exp(-t / 0.1);
        const double blast = boom[1].step(boom[0].step(noise, cutoff), cutoff) * std::min(1.0, t / 0.004) * std::exp(-t / 0.32);
        // The ground shakes: a deep thump falling from 70 Hz.
        phase += TwoPi * (34.0 + 36.0 * std::exp(-t / 0.12)) / SynthSound::SampleRate;
        const double thump = std::sin(phase) * std::min(1.0, t / 0.006) * std::exp(-t / 0.28);
        // Debris rolling on after it, dark and long.
        const double rolling = tail[1].step(tail[0].step(noise, 260.0), 180.0) * std::exp(-t / 0.55);
        // Crackles of burning fragments over the first half second.
        const double spark = random.range(0.0, 1.0) < 0.004 * std::exp(-t / 0.25) ? random.range(-1.0, 1.0) : 0.0;
        sound[i] = 0.15 * crack + 2.6 * blast + 0.9 * thump + 4.0 * rolling + 2.0 * crackle.step(spark, 700.0);
    }
    removeDrift(sound);
    // Driven hard, as a blast overloads the ear: louder than the others at the same peak.
    drive(sound, 2.5);
    finish(sound, 0.001, 0.25);
    return sound;
}

SynthSound SoundEffects::bonk()
{
    SynthSound sound(0.32);
    SplitMix random(0xb0c4u);
    // The crunch: a quick run of gritty grains, each a few milliseconds of noise in the upper
    // middle, softer as the rock comes apart.
    struct Grain
    {
        double start, length, level, tone;
    };
    std::vector<Grain> grains;
    double at = 0.0;
    for (int g = 0; g < 18; ++g) {
        grains.push_back({at, random.range(0.004, 0.014), std::exp(-at / 0.09) * random.range(0.6, 1.0), random.range(2600.0, 6000.0)});
        at += random.range(0.005, 0.018);
    }
    for (const Grain& grain : grains) {
        LowPass low;
        LowPass lower;
        const int first = int(std::lround(grain.start * SynthSound::SampleRate));
        const int count = int(std::lround(grain.length * SynthSound::SampleRate));
        for (int i = first; i < std::min(sound.size(), first + count); ++i) {
            const double t = SynthSound::time(i - first);
            const double noise = random.range(-1.0, 1.0);
            // A band of noise about the grain's tone: the noise low-passed there, less its own lower part.
            const double band = low.step(noise, grain.tone) - lower.step(noise, grain.tone * 0.35);
            sound[i] += grain.level * std::sin(TwoPi / 2.0 * t / grain.length) * band * 2.5;
        }
    }
    // A short knock under the grit, so the rock has weight.
    double phase = 0.0;
    for (int i = 0; i < sound.size(); ++i) {
        const double t = SynthSound::time(i);
        phase += TwoPi * (150.0 + 90.0 * std::exp(-t / 0.01)) / SynthSound::SampleRate;
        sound[i] += 0.2 * std::sin(phase) * std::exp(-t / 0.03);
    }
    removeDrift(sound);
    // Grit, not clicks: the grains rounded off and brought up.
    drive(sound, 2.0);
    finish(sound, 0.001, 0.04);
    return sound;
}

SynthSound SoundEffects::basso()
{
    SynthSound sound(0.34);
    SplitMix random(0xba55u);
    LowPass first;
    LowPass second;
    LowPass third;
    double phase = 0.0;
    for (int i = 0; i < sound.size(); ++i) {
        const double t = SynthSound::time(i);
        // Up quickly and held: the engine burns while the key is down, each press's copy
        // overlapping the last.
        const double envelope = std::min(1.0, t / 0.03) * std::exp(-std::max(0.0, t - 0.2) / 0.08);
        // Three passes of the filter leave only the deep roar of the noise.
        const double roar = third.step(second.step(first.step(random.range(-1.0, 1.0), 150.0), 120.0), 100.0);
        // The roar flutters, as a burning engine does.
        const double flutter = 0.75 + 0.25 * std::sin(TwoPi * 17.0 * t);
        phase += TwoPi * 48.0 / SynthSound::SampleRate;
        sound[i] = envelope * (flutter * 40.0 * roar + 0.25 * std::sin(phase));
    }
    removeDrift(sound);
    finish(sound, 0.01, 0.06);
    return sound;
}

SynthSound SoundEffects::pop()
{
    SynthSound sound(0.08);
    double phase = 0.0;
    for (int i = 0; i < sound.size(); ++i) {
        const double t = SynthSound::time(i);
        // A fast downward sweep reads as a zap; the quick decay keeps rapid fire light.
        const double frequency = 320.0 + 1500.0 * std::exp(-t / 0.012);
        phase += TwoPi * frequency / SynthSound::SampleRate;
        sound[i] = std::exp(-t / 0.018) * (std::sin(phase) + 0.2 * std::sin(2.0 * phase));
    }
    finish(sound, 0.0015, 0.02);
    return sound;
}
