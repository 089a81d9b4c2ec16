/*
 * Builds a mono 16-bit WAVE file in memory and parses one back into samples. Both directions go
 * through the little-endian helpers, so the result does not depend on the machine's byte order.
 * decode walks the chunks in file order and needs the format before the samples.
 */
#include "tools/assets/WaveFile.h"

#include <utility>

namespace {

void putU16(QByteArray& out, std::uint16_t v)
{
    out.append(char(v & 0xff));
    out.append(char(v >> 8));
}

void putU32(QByteArray& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xff));
}

std::uint32_t getU32(const QByteArray& in, qsizetype at)
{
    std::uint32_t v = 0;
    // Starts at the highest byte, which is stored last, and shifts the lower ones in after it.
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | std::uint8_t(in[at + i]);
    return v;
}

std::uint16_t getU16(const QByteArray& in, qsizetype at)
{
    // The cast to unsigned comes first: where char is signed, a byte such as 0xff would otherwise
    // extend its sign over the high byte.
    return std::uint16_t(std::uint8_t(in[at]) | (std::uint8_t(in[at + 1]) << 8));
}

} // namespace

WaveFile::WaveFile(int sampleRate, int channels, int bitsPerSample, std::vector<std::int16_t> samples)
    : m_sampleRate(sampleRate), m_channels(channels), m_bitsPerSample(bitsPerSample), m_samples(std::move(samples))
{
}

QByteArray WaveFile::encode(int sampleRate, const std::vector<std::int16_t>& samples)
{
    const auto dataBytes = std::uint32_t(samples.size() * 2);
    QByteArray out;
    out.reserve(qsizetype(44 + dataBytes));
    out.append("RIFF", 4);
    // Counts what follows this field: 4 for "WAVE", 24 for the format chunk and 8 for the data
    // chunk's header, then the samples.
    putU32(out, 36 + dataBytes);
    out.append("WAVE", 4);
    out.append("fmt ", 4);
    putU32(out, 16);
    putU16(out, 1); // PCM
    putU16(out, 1); // mono
    putU32(out, std::uint32_t(sampleRate));
    putU32(out, std::uint32_t(sampleRate) * 2); // bytes per second
    putU16(out, 2);                             // bytes per frame
    putU16(out, 16);
    out.append("data", 4);
    putU32(out, dataBytes);
    for (std::int16_t s : samples)
        putU16(out, std::uint16_t(s));
    return out;
}

std::optional<WaveFile> WaveFile::decode(const QByteArray& bytes, QString* error)
{
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE") {
        *error = QStringLiteral("not a RIFF WAVE file");
        return std::nullopt;
    }
    // The stored size leaves out the 8 bytes of "RIFF" and the size itself, so a 44-byte file
    // holds 36 here.
    if (getU32(bytes, 4) != std::uint32_t(bytes.size() - 8)) {
        *error = QStringLiteral("RIFF size %1 does not match the file size %2").arg(getU32(bytes, 4)).arg(bytes.size());
        return std::nullopt;
    }
    std::optional<WaveFile> wave;
    bool haveFormat = false;
    int rate = 0, channels = 0, bits = 0;
    qsizetype at = 12;
    while (at + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(at, 4);
        const std::uint32_t length = getU32(bytes, at + 4);
        const qsizetype body = at + 8;
        // Compared with the bytes left, so a huge length cannot push the sum past the end
        // unnoticed.
        if (qsizetype(length) > bytes.size() - body) {
            *error = QStringLiteral("chunk \"%1\" runs past the end of the file").arg(QString::fromLatin1(id));
            return std::nullopt;
        }
        if (id == "fmt ") {
            if (length < 16 || getU16(bytes, body) != 1) {
                *error = QStringLiteral("format is not plain PCM");
                return std::nullopt;
            }
            // Offsets within the chunk: channels at 2, rate at 4, bits per sample at 14. The
            // 16-byte minimum above covers the last of them.
            channels = getU16(bytes, body + 2);
            rate = int(getU32(bytes, body + 4));
            bits = getU16(bytes, body + 14);
            haveFormat = true;
        } else if (id == "data") {
            if (!haveFormat) {
                *error = QStringLiteral("\"data\" comes before \"fmt \"");
                return std::nullopt;
            }
            if (bits != 16) {
                *error = QStringLiteral("%1-bit samples; only 16-bit is read").arg(bits);
                return std::nullopt;
            }
            // Counts samples over all channels together; an odd last byte is dropped.
            std::vector<std::int16_t> samples(length / 2);
            for (size_t i = 0; i < samples.size(); ++i)
                samples[i] = std::int16_t(getU16(bytes, body + qsizetype(2 * i)));
            // A later "data" chunk replaces an earlier one.
            wave.emplace(rate, channels, bits, std::move(samples));
        }
        // Chunks are padded to an even length.
        at = body + qsizetype(length) + qsizetype(length & 1);
    }
    if (!wave)
        *error = QStringLiteral("no \"data\" chunk");
    return wave;
}
