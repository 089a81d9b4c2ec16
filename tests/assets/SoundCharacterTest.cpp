// The five sounds as a player hears them: each short, none clipped, the loss the heaviest,
// and no two alike in the spread of their energy over the frequencies. Prints the figures.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr double rate = 44100;
constexpr double pi = 3.14159265358979323846;
const char* const names[] = { "Glass", "Ping", "Bonk", "Basso", "Pop" };

// Reads a number stored lowest byte first by starting at its highest: 44 AC gives 0xAC44 = 44100.
// The cast keeps bytes from 0x80 up from turning negative where char is signed, and at() throws if
// the number runs past the end.
uint32_t little(const std::string& bytes, size_t at, int count)
{
    uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = value << 8 | static_cast<uint8_t>(bytes.at(at + static_cast<size_t>(i)));
    return value;
}

// The samples of a 16-bit mono file, from -1 to 1; empty if it is anything else.
std::vector<double> samplesOf(const std::string& name)
{
    std::ifstream file(std::string(ROCKFIELD_RESOURCE_DIR) + "/" + name + ".wav", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<double> samples;
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return samples;
    bool mono16 = false;
    // Walks the chunks: 4 bytes of name, 4 of size, then the content. The data counts only if a
    // fitting format chunk came before it; otherwise the walk runs to the end and the result stays
    // empty.
    for (size_t at = 12; at + 8 <= bytes.size();) {
        std::string id = bytes.substr(at, 4);
        size_t size = little(bytes, at + 4, 4);
        if (id == "fmt ")
            mono16 = little(bytes, at + 8, 2) == 1 && little(bytes, at + 10, 2) == 1 && little(bytes, at + 12, 4) == rate && little(bytes, at + 22, 2) == 16;
        if (id == "data" && mono16) {
            // Stops at the declared size or the end of the file, whichever comes first, and leaves
            // out half a sample at either.
            for (size_t i = 0; i + 1 < size && at + 9 + i < bytes.size(); i += 2)
                samples.push_back(static_cast<int16_t>(little(bytes, at + 8 + i, 2)) / 32768.0);
            return samples;
        }
        // Chunks are padded to an even length that the size does not count: one of 5 bytes moves
        // on by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    return samples;
}

// Fourier transform in place, without scaling. The length must be a power of two, since each pass
// joins halves of equal size; measure() passes 2048 values.
void fft(std::vector<std::complex<double>>& values)
{
    size_t n = values.size();
    // Puts the values in bit-reversed order, which the passes below start from. j counts with the
    // carry running from the top bit down: for n = 8 it goes 4, 2, 6, 1, 5, 3, 7. Swapping only
    // when i < j keeps a pair from being swapped back.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(values[i], values[j]);
    }
    for (size_t length = 2; length <= n; length <<= 1) {
        std::complex<double> turn = std::polar(1.0, -2 * pi / static_cast<double>(length));
        for (size_t start = 0; start < n; start += length) {
            std::complex<double> w = 1;
            for (size_t k = 0; k < length / 2; ++k, w *= turn) {
                // One product serves two results: the second half of the block differs only in the
                // sign of the turned value.
                std::complex<double> a = values[start + k], b = values[start + k + length / 2] * w;
                values[start + k] = a + b;
                values[start + k + length / 2] = a - b;
            }
        }
    }
}

struct Figures {
    double seconds, peakDb, rmsDb, loudestDb; // loudest: the loudest 400 ms, as a loudness meter's momentary reading
    std::vector<double> envelope; // energy in 24 bands from 40 Hz to 16 kHz, in dB
};

double decibels(double power)
{
    // The floor puts silence at -120 dB instead of minus infinity, which would make the
    // correlation of envelopes meaningless.
    return 10 * std::log10(std::max(power, 1e-12));
}

// Needs at least one sample, as the mean power divides by their number; the test stops on an empty
// list before coming here.
Figures measure(const std::vector<double>& samples)
{
    Figures figures {};
    figures.seconds = static_cast<double>(samples.size()) / rate;
    double peak = 0, sum = 0;
    for (double s : samples) {
        peak = std::max(peak, std::abs(s));
        sum += s * s;
    }
    // 20 for an amplitude where decibels() takes 10 for a power: a peak of 0.5 is about -6 dBFS.
    figures.peakDb = 20 * std::log10(std::max(peak, 1e-9));
    figures.rmsDb = decibels(sum / static_cast<double>(samples.size()));
    size_t window = static_cast<size_t>(0.4 * rate);
    double loudest = 0;
    // Windows of 17640 samples start every 2205, which is 50 ms, so the loudest stretch is met
    // closely wherever it lies.
    for (size_t start = 0; start < samples.size(); start += window / 8) {
        double part = 0;
        for (size_t i = start; i < std::min(samples.size(), start + window); ++i)
            part += samples[i] * samples[i];
        // Divided by the whole window even where the sound ends inside it, so a short sound reads
        // quieter: a steady one of 100 ms comes out 6 dB below its own level.
        loudest = std::max(loudest, part / static_cast<double>(window));
    }
    figures.loudestDb = decibels(loudest);

    constexpr size_t frame = 2048;
    std::vector<double> power(frame / 2, 0.0);
    for (size_t start = 0; start < samples.size(); start += frame / 2) {
        std::vector<std::complex<double>> values(frame);
        for (size_t i = 0; i < frame; ++i) {
            double s = start + i < samples.size() ? samples[start + i] : 0;
            // Fades each frame in and out, since a hard cut would smear energy over all
            // frequencies. Frames overlap by half, and there the two weights add up to 1. Past the
            // end of the sound the frame is filled with zeros.
            values[i] = s * (0.5 - 0.5 * std::cos(2 * pi * static_cast<double>(i) / frame));
        }
        fft(values);
        // Only the lower half is summed: for real samples the upper half mirrors it.
        for (size_t k = 0; k < frame / 2; ++k)
            power[k] += std::norm(values[k]);
    }
    constexpr int bands = 24;
    for (int band = 0; band < bands; ++band) {
        // The edges rise by equal ratios, 400 being 16000 / 40: each band is about 1.28 times as
        // wide as the one before, and the first runs from 40 to about 51.3 Hz.
        double low = 40 * std::pow(400.0, band / double(bands)), high = 40 * std::pow(400.0, (band + 1) / double(bands));
        double energy = 0;
        for (size_t k = 0; k < frame / 2; ++k) {
            double frequency = static_cast<double>(k) * rate / frame;
            // The values of k are about 21.5 Hz apart, so k = 2 at 43.1 Hz falls in the first
            // band. The upper edge is left out so that none is counted in two bands.
            if (frequency >= low && frequency < high)
                energy += power[k];
        }
        figures.envelope.push_back(decibels(energy));
    }
    return figures;
}

// From -1 to 1, with 1 for envelopes of the same shape. Taking off the means leaves loudness out:
// a sound 6 dB louder in every band still correlates fully with itself. Both lists must be equally
// long, as the first one's size is used for both.
double correlation(const std::vector<double>& a, const std::vector<double>& b)
{
    double meanA = 0, meanB = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        meanA += a[i] / static_cast<double>(a.size());
        meanB += b[i] / static_cast<double>(b.size());
    }
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        ab += (a[i] - meanA) * (b[i] - meanB);
        aa += (a[i] - meanA) * (a[i] - meanA);
        bb += (b[i] - meanB) * (b[i] - meanB);
    }
    return ab / std::sqrt(aa * bb);
}

TEST(SoundCharacter, EachSoundIsShortUnclippedAndUnlikeTheOthers)
{
    std::map<std::string, Figures> all;
    std::printf("%-6s %8s %9s %8s %12s\n", "sound", "length", "peak", "RMS", "loudest 0.4s");
    for (const char* name : names) {
        std::vector<double> samples = samplesOf(name);
        ASSERT_FALSE(samples.empty()) << name << ".wav is no 16-bit mono file at 44.1 kHz";
        Figures figures = measure(samples);
        std::printf("%-6s %7.3fs %6.1fdBFS %5.1fdBFS %9.1fdBFS\n", name, figures.seconds, figures.peakDb, figures.rmsDb, figures.loudestDb);
        EXPECT_LT(figures.seconds, 1.5) << name;
        // The mixer's headroom counts on every sound peaking at -3 dBFS at most.
        EXPECT_LE(figures.peakDb, -2.9) << name;
        all[name] = figures;
    }
    std::printf("spectral envelopes alike (correlation of band levels):\n");
    for (size_t i = 0; i < std::size(names); ++i) {
        // Starting past i compares each pair once and no sound with itself: ten pairs for five
        // sounds.
        for (size_t j = i + 1; j < std::size(names); ++j) {
            double alike = correlation(all[names[i]].envelope, all[names[j]].envelope);
            std::printf("  %-5s %-5s %6.3f\n", names[i], names[j], alike);
            EXPECT_LT(alike, 0.85) << names[i] << " and " << names[j] << " are spread alike over the frequencies";
        }
    }
    // The loss is the heaviest sound of the game, and lasts the longest of the three it stands beside.
    EXPECT_GT(all["Ping"].loudestDb, all["Bonk"].loudestDb);
    EXPECT_GT(all["Ping"].loudestDb, all["Basso"].loudestDb);
    EXPECT_GT(all["Ping"].seconds, all["Bonk"].seconds);
}

}
