#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

// Mixes the game's sounds into 16-bit stereo that never goes past full scale, whatever plays
// at once and however fast a key repeats.
//
// - A press of a sound still in its first half is heard as that sound going on: no new voice
//   starts. Later presses start a fresh voice over the old one's quiet tail, so a held key
//   gives a beat of new starts, never a pile of copies that drone and clip. A sound keeps at
//   most two voices; the older one fades out in a few milliseconds when a third starts.
// - Different sounds always overlap.
// - The sum is scaled down for headroom (two sounds at their peaks pass untouched), then a
//   look-ahead limiter with a short hold lowers the gain just before any peak that would
//   pass the ceiling and lets it back up slowly: three or more loud sounds at once are made
//   quieter, never clipped.
// - The player's volume and mute come last, ramped over one buffer so they never click.
//
// start() and the settings are called from the program's thread, render() from the audio
// device's; one lock keeps them apart.
class SoundMixer {
public:
    static constexpr float headroom = 0.6f;
    static constexpr float ceiling = 0.891f; // of full scale: -1 dB
    static constexpr size_t lookahead = 64; // frames, 1.5 ms at 44.1 kHz
    static constexpr size_t voicesPerSound = 2;

    explicit SoundMixer(int rate);

    // A sound as interleaved 16-bit stereo frames at the mixer's rate; gives its number.
    size_t addSound(const int16_t* frames, size_t frameCount);
    size_t soundCount() const;

    // A press of the sound (see above). False for a sound that is not here.
    bool start(size_t sound);

    // 0 (silent) to 1 (the sounds as mixed).
    void setVolume(float volume);
    void setMuted(bool muted);

    // Fills the buffer with the next frames of the mix.
    void render(int16_t* stereo, size_t frameCount);

    // True once nothing sounds and what the limiter held back has been played out.
    bool isQuiet() const;
    // How many frames the longest voice still has to play.
    size_t framesLeft() const;

private:
    struct Voice {
        size_t sound;
        size_t position; // frames played
        size_t fadeLeft; // frames of fade-out left, 0 when not fading
    };
    struct Clip {
        // Interleaved stereo as read, mixed as -1..1: half the memory of floats, the same values.
        std::vector<int16_t> samples;
        size_t frames() const { return samples.size() / 2; }
    };

    // No voice, nothing left in the delay ring, the limiter wholly released: a buffer of
    // silence changes nothing but the ring's place.
    bool atRest() const;
    float limiterGainFor(float peak);
    float outputGain() const;
    void applyAtOnceWhenSilent();

    mutable std::mutex m_lock;
    int m_rate;
    size_t m_fadeFrames;
    float m_releaseStep;
    std::vector<Clip> m_sounds;
    std::vector<Voice> m_voices; // oldest first
    std::vector<float> m_mix; // the voices' sum for one buffer, kept to spare the allocation

    float m_volume { 1.0f };
    bool m_muted { false };
    float m_appliedGain { 1.0f }; // volume as last reached, for the ramp

    // The limiter: the mix waits lookahead - 1 frames in the delay ring while the gain that
    // fits its loudest frame is held and smoothed over the same span.
    std::vector<float> m_delay; // interleaved stereo
    std::vector<float> m_heldGains; // the released gain of the last lookahead frames
    int m_heldBelowOne { 0 }; // how many of them are below 1
    std::vector<float> m_holdMinima; // their minimum, frame by frame, for the smoothing
    double m_holdSum { 0 };
    size_t m_ring { 0 };
    float m_releasedGain { 1.0f };
    size_t m_quietFrames { 0 }; // frames in a row with no voice
};
