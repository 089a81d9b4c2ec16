#pragma once

#include "Sound.h"

#include <map>
#include <string>

struct Mix_Chunk;

// The speakers, through SDL_mixer: each sound is read once from the program's resources
// (name.wav) and played on a free channel, over whatever is playing already.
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
    void play(const std::string& name) override;

private:
    void close();

    std::map<std::string, Mix_Chunk*> m_chunks; // each owned
    bool m_open { false };
};
