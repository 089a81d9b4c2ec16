#include "MixerSoundOutput.h"

#include "Image.h"

#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <SDL_mixer.h>

namespace {
// Enough channels that a burst of shots, hits and a lost ship all sound at once.
constexpr int channelCount = 16;
// Small buffers: a shot is heard as the key goes down.
constexpr int bufferFrames = 512;
}

MixerSoundOutput::~MixerSoundOutput()
{
    close();
}

bool MixerSoundOutput::open(std::string& reason)
{
    if (m_open)
        return true;
    // SDL would catch SIGINT and SIGTERM for an event queue nobody reads here: the program
    // must still end when it is told to.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        reason = SDL_GetError();
        return false;
    }
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, bufferFrames) != 0) {
        reason = Mix_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        SDL_Quit();
        return false;
    }
    Mix_AllocateChannels(channelCount);
    m_open = true;
    return true;
}

void MixerSoundOutput::close()
{
    if (!m_open)
        return;
    Mix_HaltChannel(-1);
    for (auto& [name, voices] : m_sounds)
        Mix_FreeChunk(voices.chunk);
    m_sounds.clear();
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    SDL_Quit();
    m_open = false;
}

bool MixerSoundOutput::load(const std::string& name)
{
    if (!m_open)
        return false;
    if (m_sounds.count(name))
        return true;
    std::string path = Bundle::mainBundle()->pathForResource(name, "wav");
    if (path.empty())
        return false;
    Mix_Chunk* chunk = Mix_LoadWAV(path.c_str());
    if (!chunk)
        return false;
    m_sounds.emplace(name, Voices { chunk, {} });
    return true;
}

bool MixerSoundOutput::play(const std::string& name)
{
    auto found = m_sounds.find(name);
    if (found == m_sounds.end())
        return false;
    Voices& voices = found->second;
    std::erase_if(voices.channels, [&voices](int channel) { return !Mix_Playing(channel) || Mix_GetChunk(channel) != voices.chunk; });
    int channel = -1;
    if (voices.channels.size() >= voicesPerSound) {
        channel = voices.channels.front();
        voices.channels.erase(voices.channels.begin());
    }
    // With every channel busy the sound is dropped: the newest sounds matter least.
    channel = Mix_PlayChannel(channel, voices.chunk, 0);
    if (channel < 0)
        return false;
    voices.channels.push_back(channel);
    return true;
}
