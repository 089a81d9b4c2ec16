/*
 * Reads a sound file, checks it, and turns it into samples the mixer can use directly. The check
 * is told the output format, and decoding starts only once it passes. SDL's reader and converter
 * come from the shared SDL table, so the first sound read may be what loads SDL.
 */
#include "Platform/Audio/SoundFileLoad.h"

#include "Platform/MessageText.h"
#include "Platform/Audio/SdlLibrary.h"
#include "Platform/SoundFileCheck.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr int channels = 2;

// SDL's own WAV reader, then its converter from the file's format to the mixer's.
std::optional<std::vector<int16_t>> decode(const std::string& bytes, int rate)
{
    const SdlLibrary* sdl = SdlLibrary::shared();
    if (!sdl)
        return std::nullopt;
    SDL_AudioSpec file;
    Uint8* samples = nullptr;
    Uint32 length = 0;
    if (!sdl->LoadWAV_RW(sdl->RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())), 1, &file, &samples, &length))
        return std::nullopt;
    // Frees SDL's buffer on the early returns below as well.
    std::unique_ptr<Uint8, void (*)(Uint8*)> owned(samples, sdl->FreeWAV);
    SDL_AudioCVT convert;
    if (sdl->BuildAudioCVT(&convert, file.format, file.channels, file.freq, AUDIO_S16SYS, channels, rate) < 0)
        return std::nullopt;
    // Whole frames only.
    int frameBytes = SDL_AUDIO_BITSIZE(file.format) / 8 * file.channels;
    // A 16-bit stereo frame is 4 bytes, so a length of 4099 becomes 4096.
    convert.len = static_cast<int>(length - length % static_cast<Uint32>(frameBytes));
    // The converter works in place, in a buffer that holds every step's samples.
    std::vector<Uint8> work(static_cast<size_t>(convert.len) * static_cast<size_t>(std::max(1, convert.len_mult)));
    std::memcpy(work.data(), samples, static_cast<size_t>(convert.len));
    // The samples are now in work, so SDL's copy need not take up memory during the conversion.
    owned.reset();
    convert.buf = work.data();
    if (convert.needed) {
        if (sdl->ConvertAudio(&convert) < 0)
            return std::nullopt;
    } else {
        // The size of the result is read from len_cvt, which only the converter would otherwise
        // set.
        convert.len_cvt = convert.len;
    }
    // Dividing and multiplying by channels drops a lone last sample: 10 bytes are 5 samples, of
    // which 4 are kept.
    std::vector<int16_t> out(static_cast<size_t>(convert.len_cvt) / sizeof(int16_t) / channels * channels);
    std::memcpy(out.data(), work.data(), out.size() * sizeof(int16_t));
    return out;
}

}

std::optional<std::vector<int16_t>> loadCheckedSound(const std::string& path, int rate)
{
    SoundFileCheck::DeviceFormat device { rate, channels, sizeof(int16_t) };
    // Covers decode as well, whose buffers can be several times the file's size.
    try {
        SoundFileCheck::Checked file = SoundFileCheck::read(path, device);
        // A spoilt or undecodable file is silent, as a missing one is.
        if (file.verdict.kind == SoundFileCheck::Verdict::Fine && !file.missing)
            return decode(file.bytes, rate);
        if (file.verdict.kind == SoundFileCheck::Verdict::OutOfBounds)
            std::fprintf(stderr, "rockfield: the sound %s %s; it is silent\n", shownInMessage(path).c_str(),
                shownInMessage(file.verdict.problem).c_str());
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "rockfield: the sound %s does not fit in memory; it is silent\n", shownInMessage(path).c_str());
    }
    return std::nullopt;
}
