// From a sound's start request to its first frames being mixed into a buffer that the audio
// device takes, in the three situations a press can meet: in play shortly after another sound,
// in play after a quiet stretch, and at the title with the device asleep. Also how long the
// request itself held the program up (an opening of the device is synchronous).
//
//   bench_sound_latency [TRIALS]      (SDL_AUDIODRIVER picks the driver; disk by default,
//                                      into /dev/null)
//
// On SDL's disk driver a buffer is written out as soon as it is mixed, so this is the time
// to the first sample leaving; a real device adds its own queue, which is empty right after
// an opening and up to a buffer or two long on a device that has been running.
#include "Platform/Audio/MixerSoundOutput.h"
#include "Platform/Bundle.h"

#include <QCoreApplication>
#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::duration span)
{
    return std::chrono::duration<double, std::milli>(span).count();
}

void runEventsFor(double seconds)
{
    auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < until) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

struct Situation {
    const char* name;
    bool inPlay; // a game runs
    double quietSeconds; // since the last sound ended
};

void report(const char* name, const char* what, std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    auto at = [&](double share) { return values[std::min(values.size() - 1, static_cast<size_t>(share * values.size()))]; };
    std::printf("  %-44s %-22s median %6.2f ms  p90 %6.2f ms  max %6.2f ms\n", name, what, at(0.5), at(0.9), values.back());
}

}

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    int trials = argc > 1 ? std::max(1, std::atoi(argv[1])) : 12;
    setenv("SDL_AUDIODRIVER", "disk", 0);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 0);
    Bundle::mainBundle()->setResourcePath(ROCKFIELD_RESOURCE_DIR);

    MixerSoundOutput output;
    std::string reason;
    if (!output.open(reason) || !output.load("Pop")) {
        std::fprintf(stderr, "bench_sound_latency: no sound (%s)\n", reason.c_str());
        return 1;
    }
    // The game's sounds are at the mixer's rate already.
    SDL_AudioSpec format;
    Uint8* samples = nullptr;
    Uint32 bytes = 0;
    if (!SDL_LoadWAV(ROCKFIELD_RESOURCE_DIR "/Pop.wav", &format, &samples, &bytes))
        return 1;
    const size_t popFrames = bytes / (SDL_AUDIO_BITSIZE(format.format) / 8 * format.channels);
    SDL_FreeWAV(samples);
    std::printf("driver %s, %d trials each\n", std::getenv("SDL_AUDIODRIVER"), trials);

    const Situation situations[] = {
        { "in play, 0.4 s after the last sound", true, 0.4 },
        { "in play, after 4 s of quiet", true, 4.0 },
        { "at the title, after 4 s of quiet (asleep)", false, 4.0 },
    };
    std::mt19937 random(7);
    for (const Situation& situation : situations) {
        output.setGameRunning(situation.inPlay);
        std::vector<double> latencies, held;
        int awakeBefore = 0;
        for (int trial = 0; trial < trials; ++trial) {
            while (!output.mixer().isQuiet())
                runEventsFor(0.01);
            // Anywhere within a buffer of the device.
            runEventsFor(situation.quietSeconds + std::uniform_real_distribution<double>(0, 0.0116)(random));
            awakeBefore += output.isAwake();
            auto asked = Clock::now();
            output.play("Pop");
            auto returned = Clock::now();
            while (output.mixer().framesLeft() >= popFrames)
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            auto mixed = Clock::now();
            latencies.push_back(ms(mixed - asked));
            held.push_back(ms(returned - asked));
        }
        std::printf("%s: the device was open before %d of %d requests\n", situation.name, awakeBefore, trials);
        report(situation.name, "request to first mix", latencies);
        report(situation.name, "the request itself", held);
    }
    return 0;
}
