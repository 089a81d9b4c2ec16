/*
 * Asks the open SDL_mixer device for its format, has the file checked against it, and decodes only
 * bytes that passed. Each failure ends in a null chunk.
 */
#include "SoundFileLoad.h"

#include "MessageText.h"
#include "SoundFileCheck.h"

#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <SDL_mixer.h>
#include <cstdio>
#include <new>

Mix_Chunk* loadCheckedSound(const std::string& path)
{
    SoundFileCheck::DeviceFormat device;
    Uint16 format = 0;
    // Mix_QuerySpec returns 0 while no device is open: there is then no format to check against.
    if (Mix_QuerySpec(&device.rate, &format, &device.channels) == 0)
        return nullptr;
    // The macro gives bits: 16 for AUDIO_S16SYS, so 2 bytes.
    device.bytesPerSample = SDL_AUDIO_BITSIZE(format) / 8;
    try {
        // Owns the bytes SDL reads in place, so it must outlive the decoding call.
        SoundFileCheck::Checked file = SoundFileCheck::read(path, device);
        // A spoilt or undecodable file is silent, as a missing one is.
        if (file.verdict.kind == SoundFileCheck::Verdict::Fine)
            return Mix_LoadWAV_RW(SDL_RWFromConstMem(file.bytes.data(), static_cast<int>(file.bytes.size())), 1);
        if (file.verdict.kind == SoundFileCheck::Verdict::OutOfBounds)
            std::fprintf(stderr, "rockfield: the sound %s %s; it is silent\n", shownInMessage(path).c_str(),
                shownInMessage(file.verdict.problem).c_str());
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "rockfield: the sound %s does not fit in memory; it is silent\n", shownInMessage(path).c_str());
    }
    return nullptr;
}
