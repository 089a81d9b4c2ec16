/*
 * Hands out one shared Sound for each name and sends playing on to the current output. Changing
 * the output empties the shared map, since what one output could load says nothing about the next.
 */
#include "Platform/Sound.h"

#include <map>

namespace {

SoundOutput* s_output = nullptr;

// Null entries remember names that could not be had.
std::map<std::string, Sound*>& sharedSounds()
{
    static std::map<std::string, Sound*> sounds;
    return sounds;
}

void forgetSounds()
{
    for (auto& [name, sound] : sharedSounds()) {
        if (sound)
            sound->release();
    }
    sharedSounds().clear();
}

}

Sound::Sound(std::string name)
    : m_name(std::move(name))
{
}

Sound::~Sound() = default;

Sound* Sound::soundNamed(const std::string& name)
{
    auto& sounds = sharedSounds();
    auto found = sounds.find(name);
    if (found != sounds.end())
        return found->second;
    Sound* sound = (s_output && s_output->load(name)) ? new Sound(name) : nullptr;
    // A failed load is kept as null, so the name is not tried again until setOutput empties the
    // map.
    sounds.emplace(name, sound);
    return sound;
}

void Sound::setOutput(SoundOutput* output)
{
    forgetSounds();
    s_output = output;
}

bool Sound::play()
{
    return s_output && s_output->play(m_name);
}
