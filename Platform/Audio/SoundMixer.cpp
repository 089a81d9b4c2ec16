#include "Platform/Audio/SoundMixer.h"

#include <algorithm>
#include <cmath>

namespace {
// A stolen voice fades this long: a cut would click.
constexpr double fadeSeconds = 0.005;
// After a loud peak the limiter's gain comes back with this time constant.
constexpr double releaseSeconds = 0.08;
constexpr float fullScale = 32768.0f;
}

SoundMixer::SoundMixer(int rate)
    : m_rate(rate)
    , m_fadeFrames(std::max<size_t>(1, static_cast<size_t>(fadeSeconds * rate)))
    , m_releaseStep(static_cast<float>(1.0 - std::exp(-1.0 / (releaseSeconds * rate))))
    , m_delay(2 * lookahead, 0.0f)
    , m_heldGains(lookahead, 1.0f)
    , m_holdMinima(lookahead, 1.0f)
    , m_holdSum(static_cast<double>(lookahead))
{
}

size_t SoundMixer::addSound(const int16_t* frames, size_t frameCount)
{
    Clip clip;
    clip.samples.assign(frames, frames + 2 * frameCount);
    std::lock_guard guard(m_lock);
    m_sounds.push_back(std::move(clip));
    return m_sounds.size() - 1;
}

size_t SoundMixer::soundCount() const
{
    std::lock_guard guard(m_lock);
    return m_sounds.size();
}

bool SoundMixer::start(size_t sound)
{
    std::lock_guard guard(m_lock);
    if (sound >= m_sounds.size())
        return false;
    std::vector<Voice*> sounding;
    for (Voice& voice : m_voices) {
        if (voice.sound == sound && voice.fadeLeft == 0)
            sounding.push_back(&voice);
    }
    // The press is heard in the attack already playing.
    if (!sounding.empty() && sounding.back()->position < m_sounds[sound].frames() / 2)
        return true;
    if (sounding.size() >= voicesPerSound)
        sounding.front()->fadeLeft = m_fadeFrames;
    m_voices.push_back({ sound, 0, 0 });
    m_quietFrames = 0;
    return true;
}

void SoundMixer::setVolume(float volume)
{
    std::lock_guard guard(m_lock);
    m_volume = std::clamp(volume, 0.0f, 1.0f);
    applyAtOnceWhenSilent();
}

void SoundMixer::setMuted(bool muted)
{
    std::lock_guard guard(m_lock);
    m_muted = muted;
    applyAtOnceWhenSilent();
}

void SoundMixer::applyAtOnceWhenSilent()
{
    // A ramp only matters while something sounds.
    if (m_voices.empty())
        m_appliedGain = outputGain();
}

float SoundMixer::outputGain() const
{
    return m_muted ? 0.0f : m_volume;
}

float SoundMixer::limiterGainFor(float peak)
{
    float target = peak > ceiling ? ceiling / peak : 1.0f;
    m_releasedGain = std::min(target, m_releasedGain + (1.0f - m_releasedGain) * m_releaseStep);
    // Mostly nothing is limited: with every held gain at 1 their minimum is 1, without going
    // over them all for every frame.
    m_heldBelowOne += (m_releasedGain < 1.0f) - (m_heldGains[m_ring] < 1.0f);
    m_heldGains[m_ring] = m_releasedGain;
    float held = m_heldBelowOne == 0 ? 1.0f : *std::min_element(m_heldGains.begin(), m_heldGains.end());
    // The smoothed gain is the mean of the held gains of the last lookahead frames: by the
    // time a peak leaves the delay ring, every one of them is at most the gain it needs.
    m_holdSum += held - m_holdMinima[m_ring];
    m_holdMinima[m_ring] = held;
    if (m_ring == lookahead - 1) {
        m_holdSum = 0;
        for (float minimum : m_holdMinima)
            m_holdSum += minimum;
    }
    return static_cast<float>(m_holdSum / lookahead);
}

void SoundMixer::render(int16_t* stereo, size_t frameCount)
{
    std::lock_guard guard(m_lock);
    // Silence with nothing held back and the limiter at rest is silence again, and leaves all
    // as it was: written at once, not frame by frame through the limiter.
    if (atRest()) {
        std::fill(stereo, stereo + 2 * frameCount, int16_t { 0 });
        m_quietFrames += frameCount;
        // Passing the ring's end, the smoothing's sum is counted again: at rest, every term is 1.
        if (m_ring + frameCount >= lookahead)
            m_holdSum = static_cast<double>(lookahead);
        m_ring = (m_ring + frameCount) % lookahead;
        m_appliedGain = outputGain();
        return;
    }
    m_mix.assign(2 * frameCount, 0.0f);
    std::vector<float>& mix = m_mix;
    for (Voice& voice : m_voices) {
        const Clip& clip = m_sounds[voice.sound];
        for (size_t frame = 0; frame < frameCount && voice.position < clip.frames(); ++frame) {
            float gain = voice.fadeLeft > 0 ? static_cast<float>(voice.fadeLeft) / m_fadeFrames : 1.0f;
            mix[2 * frame] += gain * (clip.samples[2 * voice.position] / fullScale);
            mix[2 * frame + 1] += gain * (clip.samples[2 * voice.position + 1] / fullScale);
            ++voice.position;
            if (voice.fadeLeft > 0 && --voice.fadeLeft == 0)
                voice.position = clip.frames();
        }
    }
    std::erase_if(m_voices, [this](const Voice& voice) { return voice.position >= m_sounds[voice.sound].frames(); });
    m_quietFrames = m_voices.empty() ? m_quietFrames + frameCount : 0;

    float from = m_appliedGain;
    float to = outputGain();
    for (size_t frame = 0; frame < frameCount; ++frame) {
        float left = headroom * mix[2 * frame];
        float right = headroom * mix[2 * frame + 1];
        float gain = limiterGainFor(std::max(std::fabs(left), std::fabs(right)));
        m_delay[2 * m_ring] = left;
        m_delay[2 * m_ring + 1] = right;
        m_ring = (m_ring + 1) % lookahead;
        // The oldest frame in the ring went in lookahead - 1 frames ago.
        float volume = from + (to - from) * static_cast<float>(frame + 1) / static_cast<float>(frameCount);
        for (int side = 0; side < 2; ++side) {
            float sample = m_delay[2 * m_ring + side] * gain * volume * fullScale;
            stereo[2 * frame + side] = static_cast<int16_t>(std::lround(std::clamp(sample, -fullScale, fullScale - 1.0f)));
        }
    }
    m_appliedGain = to;
}

bool SoundMixer::atRest() const
{
    return m_voices.empty() && m_releasedGain == 1.0f && m_heldBelowOne == 0
        && std::all_of(m_delay.begin(), m_delay.end(), [](float sample) { return sample == 0.0f; })
        && std::all_of(m_holdMinima.begin(), m_holdMinima.end(), [](float minimum) { return minimum == 1.0f; });
}

bool SoundMixer::isQuiet() const
{
    std::lock_guard guard(m_lock);
    return m_voices.empty() && m_quietFrames >= lookahead;
}

size_t SoundMixer::framesLeft() const
{
    std::lock_guard guard(m_lock);
    size_t left = 0;
    for (const Voice& voice : m_voices) {
        size_t voiceLeft = voice.fadeLeft > 0 ? voice.fadeLeft : m_sounds[voice.sound].frames() - voice.position;
        left = std::max(left, voiceLeft);
    }
    return left;
}
