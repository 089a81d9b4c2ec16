/*
 * Decides from a WAV file's header whether its samples may be decoded, and hands the bytes over
 * only when they may. read() fetches the file within fileLimit and passes it to check(), which
 * walks the chunks, judges the format fields and then works out the decoded size. The order of the
 * tests matters: the sums at the end divide by the rate and the frame size, which the earlier
 * tests have shown to be above zero.
 */
#include "Platform/SoundFileCheck.h"

#include "Platform/BoundedFile.h"

#include <algorithm>
#include <cstring>

namespace {

// The lowest byte comes first: 44 ac 00 00 gives 0xac44, or 44100. The caller must already know
// that four bytes exist from `at`. The cast to unsigned char keeps a byte of 0x80 or more from
// spreading its sign over the higher ones.
uint32_t little32(std::string_view bytes, size_t at)
{
    auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])); };
    return byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
}

uint16_t little16(std::string_view bytes, size_t at)
{
    return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8);
}

constexpr uint16_t pcmFormat = 1;
constexpr uint16_t floatFormat = 3;
constexpr uint16_t extensibleFormat = 0xfffe;

}

SoundFileCheck::Verdict SoundFileCheck::check(std::string_view bytes, const DeviceFormat& device)
{
    auto spoilt = [](std::string problem) { return Verdict { Verdict::Spoilt, std::move(problem) }; };
    auto outOfBounds = [](std::string problem) { return Verdict { Verdict::OutOfBounds, std::move(problem) }; };
    if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE")
        return spoilt("is not a WAV file");
    // The declared size leaves out the eight bytes before it, so 36 needs a file of at least 44
    // bytes. Held in 64 bits, the sum cannot wrap; extra bytes after the declared end are let
    // through.
    uint64_t declared = little32(bytes, 4);
    if (declared + 8 > bytes.size())
        return spoilt("declares " + std::to_string(declared + 8) + " bytes but holds " + std::to_string(bytes.size()));

    bool haveFormat = false;
    bool haveData = false;
    uint64_t dataSize = 0;
    uint16_t format = 0, channels = 0, blockAlign = 0, bits = 0;
    uint32_t rate = 0;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        std::string_view id = bytes.substr(at, 4);
        uint64_t size = little32(bytes, at + 4);
        size_t body = at + 8;
        // The loop's condition keeps body within the file, so the subtraction cannot wrap, and no
        // chunk that gets past here reaches beyond the end.
        if (size > bytes.size() - body)
            return spoilt("declares a chunk of " + std::to_string(size) + " bytes where " + std::to_string(bytes.size() - body) + " are left");
        if (id == "fmt ") {
            if (size < 16)
                return spoilt("has a format chunk too short to read");
            format = little16(bytes, body);
            channels = little16(bytes, body + 2);
            rate = little32(bytes, body + 4);
            blockAlign = little16(bytes, body + 12);
            bits = little16(bytes, body + 14);
            // An extensible header holds the real format code in the first two bytes of its
            // sub-format field, 24 bytes into the chunk. A chunk under 40 bytes keeps the
            // extensible code and is refused below.
            if (format == extensibleFormat && size >= 40)
                format = little16(bytes, body + 24);
            haveFormat = true;
        } else if (id == "data" && !haveData) {
            if (!haveFormat)
                return spoilt("has its samples before their format");
            haveData = true;
            dataSize = size;
        }
        // Chunks start at even offsets: a chunk of 5 bytes is followed by one byte of padding, so
        // the walk moves on 6.
        at = body + size + (size & 1);
    }
    if (!haveData)
        return spoilt(haveFormat ? "has no samples" : "has no format chunk");
    if (format != pcmFormat && format != floatFormat)
        return spoilt("is not plain PCM samples (format " + std::to_string(format) + ")");
    if (channels < 1 || channels > 8)
        return spoilt("has " + std::to_string(channels) + " channels");
    if (rate < lowestRate || rate > highestRate)
        return outOfBounds("has a sample rate of " + std::to_string(rate) + " Hz, outside " + std::to_string(lowestRate) + " to " + std::to_string(highestRate));
    if (!(bits == 8 || bits == 16 || bits == 24 || bits == 32 || (format == floatFormat && bits == 64)))
        return spoilt("has " + std::to_string(bits) + "-bit samples");
    // Channels and bits have passed their tests, so a match here also means blockAlign is at least
    // 1 and can be divided by.
    if (blockAlign != channels * (bits / 8))
        return spoilt("declares " + std::to_string(blockAlign) + " bytes a frame for " + std::to_string(channels) + " channels of "
            + std::to_string(bits) + " bits");
    // What the samples become in the device's format, resampled and spread over its channels,
    // counted as the 32-bit samples they are converted through.
    double frames = static_cast<double>(dataSize / blockAlign);
    // Never below 1, so a sound faster than the device is counted at its own length. For 160000
    // bytes of 16-bit mono at 8000 Hz and the default device: 80000 frames, stretched 5.5125
    // times, over 2 channels of 4 bytes, make 3528000 bytes, well within the limit.
    double stretch = std::max(1.0, static_cast<double>(device.rate) / rate);
    double decoded = frames * stretch * std::max<int>(device.channels, channels) * std::max(device.bytesPerSample, 4);
    if (decoded > static_cast<double>(decodedLimit))
        return outOfBounds("would take " + std::to_string(static_cast<int64_t>(decoded) >> 20) + " MB once decoded, more than the "
            + shownSize(decodedLimit) + " a sound may");
    return {};
}

SoundFileCheck::Checked SoundFileCheck::read(const std::string& path, const DeviceFormat& device)
{
    Checked checked;
    BoundedFile file = readBounded(path, fileLimit);
    if (file.outcome == BoundedFile::Outcome::Missing) {
        checked.missing = true;
        return checked;
    }
    if (file.outcome != BoundedFile::Outcome::Read) {
        checked.verdict = { Verdict::OutOfBounds, file.problem(fileLimit) };
        return checked;
    }
    checked.verdict = check(file.bytes, device);
    // A refused file leaves bytes empty, so the caller has only the verdict to go by.
    if (checked.verdict.kind == Verdict::Fine)
        checked.bytes = std::move(file.bytes);
    return checked;
}
