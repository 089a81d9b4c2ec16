// The mixer's cost per buffer of the audio device (512 frames, 11.6 ms at 44.1 kHz): with
// nothing sounding, and with every sound held at a key's repeat rate, so that the limiter
// works all the time.
#include "Platform/Audio/SoundMixer.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>

namespace {

constexpr int rate = 44100;
constexpr size_t buffer = 512;

// A loud tone that dies away, as long as the given time.
std::vector<int16_t> tone(double seconds, double pitch)
{
    std::vector<int16_t> frames;
    size_t count = static_cast<size_t>(seconds * rate);
    for (size_t i = 0; i < count; ++i) {
        double t = static_cast<double>(i) / rate;
        auto sample = static_cast<int16_t>(23000 * std::exp(-4 * t) * std::sin(6.283185307179586 * pitch * t));
        frames.push_back(sample);
        frames.push_back(sample);
    }
    return frames;
}

void silence(benchmark::State& state)
{
    SoundMixer mixer(rate);
    std::vector<int16_t> out(2 * buffer);
    for (auto _ : state) {
        mixer.render(out.data(), buffer);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * buffer));
}
BENCHMARK(silence);

void fiveSoundsHeld(benchmark::State& state)
{
    SoundMixer mixer(rate);
    const double lengths[] = { 0.6, 0.5, 0.25, 0.3, 0.08 };
    for (int i = 0; i < 5; ++i) {
        std::vector<int16_t> frames = tone(lengths[i], 220.0 * (i + 1));
        mixer.addSound(frames.data(), frames.size() / 2);
    }
    std::vector<int16_t> out(2 * buffer);
    size_t rendered = 0;
    for (auto _ : state) {
        // Presses at 25 a second: one every 1764 frames.
        if (rendered % 1764 < buffer) {
            for (size_t sound = 0; sound < 5; ++sound)
                mixer.start(sound);
        }
        mixer.render(out.data(), buffer);
        rendered += buffer;
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * buffer));
}
BENCHMARK(fiveSoundsHeld);

}

BENCHMARK_MAIN();
