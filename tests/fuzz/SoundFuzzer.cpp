// Any bytes as a sound file, through the check and then SDL's reader and converter as the game
// loads it: a file the check lets through decodes within the limit it promises, and nothing
// crashes, hangs or leaks.

#include "Platform/SoundFileCheck.h"
#include "Platform/Audio/SoundFileLoad.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {
std::filesystem::path s_file;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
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
    // Decoded for the mixer: 16-bit stereo at 44.1 kHz.
    std::optional<std::vector<int16_t>> frames = loadCheckedSound(s_file.string(), 44100);
    if (frames && verdict.kind != SoundFileCheck::Verdict::Fine)
        std::abort();
    if (frames && (frames->size() % 2 != 0 || static_cast<int64_t>(frames->size() * sizeof(int16_t)) > SoundFileCheck::decodedLimit))
        std::abort();
    return 0;
}
