// The game's ticks across a game over, in the real window with the replays and the high
// scores attached, while another holder has the score table's lock: how long the tick that
// ends the game takes beside the others, and how long the event loop takes after it.
//
//     QT_QPA_PLATFORM=offscreen build/bench/gameover/rockfield-gameover-ticks
#include "Platform/Bundle.h"
#include "Platform/App/GameViewHost.h"
#include "Platform/Image.h"
#include "Platform/App/MainInterface.h"
#include "Shell/Scores/ScoresFeature.h"
#include "Platform/Timer.h"
#include "Shell/Replay/WindowReplays.h"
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
        auto* replays = new WindowReplays(window, parts.host, &interface);
        ScoresFeature::attach(parts, { window->findChild<QMenu*>(QStringLiteral("gameMenu")), nullptr, replays });
        auto* game = dynamic_cast<ZDGameView*>(parts.host->view());
        interface.perform("newGame:");

        // No one steers: the rocks end the game.
        std::vector<double> ticks;
        double overTick = 0;
        double afterOver = 0;
        for (int n = 0; n < 200'000; ++n) {
            Clock::time_point start = Clock::now();
            runLoop.advanceBy(tick);
            Clock::time_point ticked = Clock::now();
            QCoreApplication::processEvents();
            Clock::time_point looped = Clock::now();
            if (game->lives() == 0 && !game->updateTimer()) {
                overTick = microseconds(ticked - start);
                afterOver = microseconds(looped - ticked);
                break;
            }
            ticks.push_back(microseconds(ticked - start));
        }
        if (overTick == 0 || ticks.empty()) {
            std::fprintf(stderr, "rockfield-gameover-ticks: the game did not end\n");
            status = 1;
        } else {
            std::sort(ticks.begin(), ticks.end());
            std::printf("ticks %zu: median %.0f us, 99th %.0f us, longest %.0f us\n", ticks.size(), ticks[ticks.size() / 2],
                ticks[ticks.size() * 99 / 100], ticks.back());
            std::printf("the game over's tick: %.0f us; the event loop after it: %.0f us\n", overTick, afterOver);
        }
    }
    Image::forgetNamedImages();
    AutoreleasePool::drain();
    ::close(lock);
    return status;
}
