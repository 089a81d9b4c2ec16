/*
 * Shapes a buffer of floating-point samples in place, then rounds it to 16-bit integers. A fade
 * after normalisePeak can lower the peak, so the level is best set last before toPcm16.
 */
#include "tools/assets/SynthSound.h"

#include <algorithm>
#include <cmath>

SynthSound::SynthSound(double seconds) : m_samples(size_t(std::lround(seconds * SampleRate)), 0.0) {}

void SynthSound::fade(double inSeconds, double outSeconds)
{
    const double pi = 3.14159265358979323846;
    const int n = size();
    // Held to the buffer's length; ramps that overlap multiply together.
    const int in = std::min(n, int(std::lround(inSeconds * SampleRate)));
    const int out = std::min(n, int(std::lround(outSeconds * SampleRate)));
    for (int i = 0; i < in; ++i)
        m_samples[size_t(i)] *= 0.5 - 0.5 * std::cos(pi * i / in);
    // The last sample lands exactly on zero.
    for (int i = 0; i < out; ++i)
        m_samples[size_t(n - 1 - i)] *= 0.5 - 0.5 * std::cos(pi * i / out);
}

void SynthSound::normalisePeak(double dbfs)
{
    double peak = 0.0;
    for (double s : m_samples)
        peak = std::max(peak, std::abs(s));
    // Silence has no peak to divide by.
    if (peak <= 0.0)
        return;
    // At -20 dBFS a peak of 0.5 gives 0.1 / 0.5, a gain of 0.2.
    const double gain = std::pow(10.0, dbfs / 20.0) / peak;
    for (double& s : m_samples)
        s *= gain;
}

std::vector<std::int16_t> SynthSound::toPcm16() const
{
    std::vector<std::int16_t> pcm;
    pcm.reserve(m_samples.size());
    for (double s : m_samples)
        pcm.push_back(std::int16_t(std::clamp(std::lround(s * 32767.0), -32768L, 32767L)));
    return pcm;
}
