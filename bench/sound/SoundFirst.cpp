// The first sound of a run, in a process that has not loaded SDL (as the game has not at its
// title): how long starting a game holds the program up (the driver made ready, SDL and its
// libraries loaded first if they are not), and the first press's request to its first frames
// mixed (the sound read from its file, the device opened).
//
//   rockfield-sound-first probe-at-title | when-needed
//
// probe-at-title opens the device at the title and lets it sleep, as the game did before SDL
// was loaded only when needed. One run a process: run it several times, in turns, for medians.
// SDL's disk driver into /dev/null unless SDL_AUDIODRIVER says otherwise.
#include "Platform/Bundle.h"
#include "Platform/Audio/MixerSoundOutput.h"

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::duration span)
{
    return std::chrono::duration<double, std::milli>(span).count();
}

}

int main(int argc, char** argv)
{
    if (argc != 2 || (std::strcmp(argv[1], "probe-at-title") != 0 && std::strcmp(argv[1], "when-needed") != 0)) {
        std::fprintf(stderr, "usage: rockfield-sound-first probe-at-title | when-needed\n");
        return 2;
    }
    bool probe = std::strcmp(argv[1], "probe-at-title") == 0;
    QCoreApplication application(argc, argv);
    setenv("SDL_AUDIODRIVER", "disk", 0);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 0);
    Bundle::mainBundle()->setResourcePath(ROCKFIELD_RESOURCE_DIR);

    MixerSoundOutput output;
    auto opening = Clock::now();
    if (probe) {
        std::string reason;
        if (!output.open(reason)) {
            std::fprintf(stderr, "rockfield-sound-first: no sound (%s)\n", reason.c_str());
            return 1;
        }
    } else {
        output.openWhenNeeded([](const std::string& reason) { std::fprintf(stderr, "rockfield-sound-first: no sound (%s)\n", reason.c_str()); });
    }
    double titleHeld = ms(Clock::now() - opening);
    // At the title with the device asleep and its driver let go.
    auto deadline = Clock::now() + std::chrono::seconds(20);
    while ((output.isAwake() || output.isDriverReady()) && Clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    QCoreApplication::processEvents();

    auto starting = Clock::now();
    output.setGameRunning(true);
    double startHeld = ms(Clock::now() - starting);

    // The first press comes a moment into the game, the run loop turning meanwhile.
    auto pressAt = Clock::now() + std::chrono::milliseconds(300);
    while (Clock::now() < pressAt) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    auto asked = Clock::now();
    if (!output.load("Pop") || !output.play("Pop"))
        return 1;
    auto returned = Clock::now();
    size_t whole = output.mixer().framesLeft();
    while (output.mixer().framesLeft() >= whole && Clock::now() < deadline + std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    auto mixed = Clock::now();
    std::printf("%s: title held %.2f ms, game start held %.2f ms, first press held %.2f ms, to first mix %.2f ms\n",
        argv[1], titleHeld, startHeld, ms(returned - asked), ms(mixed - asked));
    return 0;
}
