#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// A RIFF WAVE file: writes 16-bit PCM, and reads back any PCM header so the result can be checked.
class WaveFile
{
public:
    WaveFile(int sampleRate, int channels, int bitsPerSample, std::vector<std::int16_t> samples);

    static QByteArray encode(int sampleRate, const std::vector<std::int16_t>& samples);
    // Parses RIFF/WAVE with a PCM "fmt " and a "data" chunk; other chunks are skipped.
    static std::optional<WaveFile> decode(const QByteArray& bytes, QString* error);

    int sampleRate() const { return m_sampleRate; }
    int channels() const { return m_channels; }
    int bitsPerSample() const { return m_bitsPerSample; }
    const std::vector<std::int16_t>& samples() const { return m_samples; }

private:
    int m_sampleRate;
    int m_channels;
    int m_bitsPerSample;
    std::vector<std::int16_t> m_samples;
};
