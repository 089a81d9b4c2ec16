#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A mono effect being synthesised, as floating-point samples at the game's mixing rate.
class SynthSound
{
public:
    static constexpr int SampleRate = 44100;

    explicit SynthSound(double seconds);

    int size() const { return int(m_samples.size()); }
    double& operator[](int i) { return m_samples[std::size_t(i)]; }
    double operator[](int i) const { return m_samples[std::size_t(i)]; }
    static double time(int i) { return double(i) / SampleRate; }

    // Raised-cosine ramps at both ends so the effect starts and stops without a click.
    void fade(double inSeconds, double outSeconds);
    // Scales so the largest sample sits at the given level below full scale.
    void normalisePeak(double dbfs);
    // Rounds to 16-bit PCM; anything outside full scale is clipped.
    std::vector<std::int16_t> toPcm16() const;

private:
    std::vector<double> m_samples;
};
