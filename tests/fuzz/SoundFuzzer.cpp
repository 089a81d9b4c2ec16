// Any bytes as a sound file, through the check and then SDL's decoder as the game loads it:
// a file the check lets through decodes within the limit it promises, and nothing crashes,
// hangs or leaks.

#include "SoundFileCheck.h"
#include "SoundFileLoad.h"

#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <SDL_mixer.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {
std::filesystem::path s_file;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_AUDIO) != 0 || Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 512) != 0)
        std::abort();
    auto folder = std::filesystem::temp_directory_path() / ("rockfield-fuzz-sound-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    s_file = folder / "Pop.wav";
    std::atexit([] { std::filesystem::remove_all(s_file.parent_path()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        std::ofstream file(s_file, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    SoundFileCheck::Verdict verdict = SoundFileCheck::check(bytes, {});
    if ((verdict.kind == SoundFileCheck::Verdict::Fine) != verdict.problem.empty())
        std::abort();
    Mix_Chunk* chunk = loadCheckedSound(s_file.string());
    if (chunk && verdict.kind != SoundFileCheck::Verdict::Fine)
        std::abort();
    if (chunk && chunk->alen > SoundFileCheck::decodedLimit)
        std::abort();
    if (chunk)
        Mix_FreeChunk(chunk);
    return 0;
}
