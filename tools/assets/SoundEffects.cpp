#include "SoundEffects.h"

#include "Random.h"

#include <cmath>

namespace {

constexpr double TwoPi = 2.0 * 3.14159265358979323846;

// A one-pole low-pass; cheap and smooth enough for rumble and crunch.
class LowPass
{
public:
    double step(double in, double cutoffHz)
    {
        const double a = 1.0 - std::exp(-TwoPi * cutoffHz / Sound::SampleRate);
        m_state += a * (in - m_state);
        return m_state;
    }

private:
    double m_state = 0.0;
};

// A struck glass: inharmonic partials, the high ones dying first.
void addChime(Sound& sound, double start, double frequency, double level)
{
    const double ratio[] = {1.0, 2.32, 4.25, 6.63};
    const double weight[] = {1.0, 0.45, 0.22, 0.1};
    const double decay[] = {5.0, 8.0, 13.0, 20.0};
    const int first = int(std::lround(start * Sound::SampleRate));
    for (int i = first; i < sound.size(); ++i) {
        const double t = Sound::time(i - first);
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
void removeDrift(Sound& sound)
{
    LowPass drift;
    for (int i = 0; i < sound.size(); ++i)
        sound[i] -= drift.step(sound[i], 25.0);
}

void finish(Sound& sound, double fadeIn, double fadeOut)
{
    sound.fade(fadeIn, fadeOut);
    sound.normalisePeak(SoundEffects::PeakDbfs);
}

} // namespace

Sound SoundEffects::glass()
{
    Sound sound(0.6);
    // E6 then B6: a rising fifth sounds like a start.
    addChime(sound, 0.0, 1318.5, 1.0);
    addChime(sound, 0.09, 1975.5, 0.8);
    finish(sound, 0.003, 0.06);
    return sound;
}

Sound SoundEffects::ping()
{
    Sound sound(0.5);
    // Two falling pings; each is a pair of slightly detuned sines whose beating makes it ring like an alarm bell.
    struct Strike
    {
        double start;
        double frequency;
        double level;
    };
    const Strike strikes[] = {{0.0, 987.8, 1.0}, {0.16, 740.0, 0.9}};
    for (const Strike& strike : strikes) {
        const int first = int(std::lround(strike.start * Sound::SampleRate));
        for (int i = first; i < sound.size(); ++i) {
            const double t = Sound::time(i - first);
            const double envelope = std::min(1.0, t / 0.005) * std::exp(-7.0 * t);
            const double s = std::sin(TwoPi * strike.frequency * t) + 0.6 * std::sin(TwoPi * (strike.frequency + 6.0) * t) +
                             0.25 * std::sin(TwoPi * 2.0 * strike.frequency * t) * std::exp(-10.0 * t);
            sound[i] += strike.level * envelope * s;
        }
    }
    finish(sound, 0.003, 0.05);
    return sound;
}

Sound SoundEffects::bonk()
{
    Sound sound(0.25);
    Random random(0xb0c4u);
    LowPass crunch;
    LowPass crunchAgain;
    LowPass body;
    double phase = 0.0;
    for (int i = 0; i < sound.size(); ++i) {
        const double t = Sound::time(i);
        // The thud: a sine dropping from 170 Hz towards 50 Hz.
        const double frequency = 50.0 + 120.0 * std::exp(-t / 0.04);
        phase += TwoPi * frequency / Sound::SampleRate;
        const double thud = std::sin(phase) * std::exp(-t / 0.09);
        // The crunch: noise whose filter closes as it dies, so it goes from gravel to a dull knock.
        const double noise = random.range(-1.0, 1.0);
        const double cutoff = 300.0 + 2600.0 * std::exp(-t / 0.03);
        // Two poles, so the top of the noise does not hiss.
        const double grit = crunchAgain.step(crunch.step(noise, cutoff), cutoff) * std::exp(-t / 0.035);
        const double low = body.step(noise, 220.0) * std::exp(-t / 0.07);
        sound[i] = thud + 1.4 * grit + 1.2 * low;
    }
    removeDrift(sound);
    finish(sound, 0.002, 0.04);
    return sound;
}

Sound SoundEffects::basso()
{
    Sound sound(0.3);
    Random random(0xba55u);
    LowPass first;
    LowPass second;
    double phase = 0.0;
    for (int i = 0; i < sound.size(); ++i) {
        const double t = Sound::time(i);
        // Swells in, then tails away: a push of the engine, not a bang.
        const double envelope = std::min(1.0, t / 0.04) * std::exp(-std::max(0.0, t - 0.06) / 0.09);
        // Two passes of the filter give a soft dark rumble from white noise.
        const double rumble = second.step(first.step(random.range(-1.0, 1.0), 420.0), 300.0);
        phase += TwoPi * (62.0 - 10.0 * t) / Sound::SampleRate;
        sound[i] = envelope * (9.0 * rumble + 0.35 * std::sin(phase));
    }
    removeDrift(sound);
    finish(sound, 0.01, 0.06);
    return sound;
}

Sound SoundEffects::pop()
{
    Sound sound(0.08);
    double phase = 0.0;
    for (int i = 0; i < sound.size(); ++i) {
        const double t = Sound::time(i);
        // A fast downward sweep reads as a zap; the quick decay keeps rapid fire light.
        const double frequency = 320.0 + 1500.0 * std::exp(-t / 0.012);
        phase += TwoPi * frequency / Sound::SampleRate;
        sound[i] = std::exp(-t / 0.018) * (std::sin(phase) + 0.2 * std::sin(2.0 * phase));
    }
    finish(sound, 0.0015, 0.02);
    return sound;
}
