#pragma once

#include "Sound.h"

#include <map>
#include <string>
#include <vector>

struct Mix_Chunk;

// The speakers, through SDL_mixer: each sound is read once from the program's resources
// (name.wav) and played on a free channel, over whatever is playing already. A sound already
// sounding twice is started again on the older of its two channels instead: a held key
// repeats its sound faster than the sound dies away, and more copies would only add up to
// a clipped roar.
class MixerSoundOutput : public SoundOutput {
public:
    MixerSoundOutput() = default;
    MixerSoundOutput(const MixerSoundOutput&) = delete;
    MixerSoundOutput& operator=(const MixerSoundOutput&) = delete;
    // Stops every sound, frees them and closes the device.
    ~MixerSoundOutput() override;

    // Opens the audio device; false, with the reason and nothing left open, when there is none.
    bool open(std::string& reason);
    bool isOpen() const { return m_open; }

    bool load(const std::string& name) override;
    bool play(const std::string& name) override;

    static constexpr size_t voicesPerSound = 2;

private:
    void close();

    struct Voices {
        Mix_Chunk* chunk; // owned
        std::vector<int> channels; // where it was last started, oldest first
    };
    std::map<std::string, Voices> m_sounds;
    bool m_open { false };
};
