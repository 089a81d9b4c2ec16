#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A sound file is checked before it is decoded: a plain WAV file whose header declares no
// more than it holds, at a sample rate a sound can have, and whose samples, once made into
// the audio device's format, stay within a limit. A few bytes can otherwise declare
// gigabytes, or ask to be stretched from one sample a second.
namespace SoundFileCheck {

// Far above the largest sound the game ships (53 KB) and far below what hurts.
constexpr int64_t fileLimit = 16 << 20;
// A minute and a half at 44.1 kHz in stereo, counted as the 32-bit samples SDL converts
// through on the way to the device.
constexpr int64_t decodedLimit = 32 << 20;
constexpr uint32_t lowestRate = 8000;
constexpr uint32_t highestRate = 384000;

struct DeviceFormat {
    int rate = 44100;
    int channels = 2;
    int bytesPerSample = 2;
};

struct Verdict {
    // A spoilt file is silent like a missing one; one out of bounds is a sound the game
    // refuses, and says why.
    enum Kind { Fine, Spoilt, OutOfBounds } kind = Fine;
    std::string problem; // in words that follow "the sound FILE"
};

Verdict check(std::string_view bytes, const DeviceFormat& device);

struct Checked {
    bool missing = false; // no such file: silent, and nothing to say
    Verdict verdict;      // or why the file itself is refused
    std::string bytes;    // the file, when it may be decoded
};

// The file read with the limit and checked.
Checked read(const std::string& path, const DeviceFormat& device);

}
