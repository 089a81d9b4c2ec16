// The game's frames across a game over, in the real window shown (painted on every frame) with
// the replays and the high scores attached, while another holder has the score table's lock:
// how long the tick that ends the game takes beside the others (the field's host paints within
// the tick), how long the event loop takes after it (the game over's work: the replay written,
// the table read), and the trace of every frame from just before the game over to two seconds
// after, against the game's 30 ms period.
//
//     QT_QPA_PLATFORM=offscreen build/bench/gameover/rockfield-gameover-ticks [--trace]
#include "Platform/Field/GameViewHost.h"
#include "Platform/Bundle.h"
#include "Platform/Image.h"
#include "Platform/Interface/MainInterface.h"
#include "Shell/Scores/ScoresFeature.h"
#include "Platform/Timer.h"
#include "Shell/Replay/WindowReplays.h"
#include "Shell/Window/FieldSigns.h"
#include "Shell/Window/GamePhaseWatch.h"
#include "Shell/Window/WindowFeature.h"
#include "Source/ZDGameView.h"

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int64_t tick = 30'000'000; // the game's timer, in nanoseconds

double microseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::micro>(duration).count();
}

}

int main(int argc, char** argv)
{
    bool trace = argc > 1 && std::string_view(argv[1]) == "--trace";
    // Two seconds of frames after the one that ends the game: the name dialog's wait, the
    // replay written and the table read all fall in them.
    constexpr int after = 67;
    QTemporaryDir home;
    setenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit().constData(), 1);
    setenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit().constData(), 1);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Rockfield"));
    Bundle::mainBundle()->setResourcePath(ROCKFIELD_RESOURCE_DIR);

    // Another copy of the game holds the table's lock for the whole run: a lock of its own
    // open file, as flock sees another process's.
    QString folder = home.filePath(QStringLiteral("data/rockfield"));
    QDir().mkpath(folder + QStringLiteral("/replays"));
    int lock = ::open((folder + QStringLiteral("/scores.lock")).toLocal8Bit().constData(), O_RDWR | O_CREAT, 0600);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0) {
        std::fprintf(stderr, "rockfield-gameover-ticks: cannot hold the table's lock\n");
        return 1;
    }

    ManualRunLoop runLoop;
    int status = 0;
    {
        MainInterface interface;
        std::string error;
        std::string uiPath = Bundle::mainBundle()->pathForResource("MainWindow", "ui");
        if (uiPath.empty() || !interface.load(uiPath, error)) {
            std::fprintf(stderr, "rockfield-gameover-ticks: %s\n", uiPath.empty() ? "no MainWindow.ui" : error.c_str());
            return 1;
        }
        auto* window = qobject_cast<QMainWindow*>(interface.window());
        ShellHooks::MainWindowParts parts { window, window->menuBar(), interface.gameViewHost(), &interface, nullptr };
        // The window's part as the wiring attaches it: the owner of the game's phase, the signs.
        GamePhaseWatch* phase = WindowFeature::attach(parts, new FieldSigns(parts.host)).phase;
        auto* replays = new WindowReplays(window, parts.host, &interface, phase);
        ScoresFeature::attach(parts, { window->findChild<QMenu*>(QStringLiteral("gameMenu")), nullptr, phase, replays });
        auto* game = dynamic_cast<ZDGameView*>(parts.host->view());
        // The title first, shown and painted, as a player meets it.
        window->show();
        for (int n = 0; n < 10; ++n) {
            runLoop.advanceBy(tick);
            QCoreApplication::processEvents();
        }
        interface.perform("newGame:");

        // No one steers: the rocks end the game. A frame is the tick and the event loop after it.
        struct Frame {
            double tick;
            double loop;
        };
        std::vector<Frame> frames;
        int overFrame = -1;
        for (int n = 0; n < 200'000 && (overFrame < 0 || n < overFrame + after); ++n) {
            Clock::time_point start = Clock::now();
            runLoop.advanceBy(tick);
            Clock::time_point ticked = Clock::now();
            QCoreApplication::processEvents();
            Clock::time_point looped = Clock::now();
            frames.push_back({ microseconds(ticked - start), microseconds(looped - ticked) });
            if (overFrame < 0 && game->lives() == 0 && !game->updateTimer())
                overFrame = n;
        }
        if (overFrame < 0) {
            std::fprintf(stderr, "rockfield-gameover-ticks: the game did not end\n");
            status = 1;
        } else {
            std::vector<double> ticks;
            std::vector<double> whole;
            for (int n = 0; n < overFrame; ++n) {
                ticks.push_back(frames[n].tick);
                whole.push_back(frames[n].tick + frames[n].loop);
            }
            std::sort(ticks.begin(), ticks.end());
            std::sort(whole.begin(), whole.end());
            std::printf("ticks %zu: median %.0f us, 99th %.0f us, longest %.0f us\n", ticks.size(), ticks[ticks.size() / 2],
                ticks[ticks.size() * 99 / 100], ticks.back());
            std::printf("frames before the game over (tick and painting): median %.0f us, 99th %.0f us, longest %.0f us\n",
                whole[whole.size() / 2], whole[whole.size() * 99 / 100], whole.back());
            std::printf("the game over's tick: %.0f us; the event loop after it: %.0f us\n", frames[overFrame].tick,
                frames[overFrame].loop);
            double longest = 0;
            for (size_t n = overFrame; n < frames.size(); ++n)
                longest = std::max(longest, frames[n].tick + frames[n].loop);
            std::printf("frames from the game over to %d after: longest %.0f us of the %.0f us period%s\n", after - 1, longest,
                tick / 1000.0, longest < tick / 1000.0 ? "" : " (a frame late)");
            if (trace) {
                std::printf("frame  tick_us  loop_us\n");
                for (size_t n = std::max(0, overFrame - 5); n < frames.size(); ++n)
                    std::printf("%+5d %8.0f %8.0f\n", static_cast<int>(n) - overFrame, frames[n].tick, frames[n].loop);
            }
        }
    }
    Image::forgetNamedImages();
    AutoreleasePool::drain();
    ::close(lock);
    return status;
}
