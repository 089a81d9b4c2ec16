// The replays' part of the program: --replay FILE plays a replay in the window, --seed N
// starts the game's random draws from N, --trace FOLDER writes what a test compares; in the
// window every game is recorded (WindowReplays).
#include "GameViewHost.h"
#include "Random.h"
#include "ReplayFile.h"
#include "ShellHooks.h"
#include "Trace.h"
#include "WindowReplays.h"

#include <QMainWindow>
#include <QTimer>
#include <charconv>
#include <optional>

namespace {

std::optional<Replay::Recording>& replayAsked()
{
    static std::optional<Replay::Recording> recording;
    return recording;
}

std::optional<uint32_t>& seedAsked()
{
    static std::optional<uint32_t> seed;
    return seed;
}

// A replay that cannot be played is refused before any window opens.
const bool replayOption = ShellHooks::addOption({ "--replay", "FILE", "play the replay FILE in the window",
    [](const std::string& path, std::string& error) {
        Replay::ReadResult read = Replay::readFile(path);
        if (auto* refusal = std::get_if<std::string>(&read)) {
            error = path + ": " + *refusal;
            return false;
        }
        replayAsked() = std::get<Replay::Recording>(std::move(read));
        return true;
    } });

const bool seedOption = ShellHooks::addOption({ "--seed", "N", "start the random draws from N (0 to 4294967295), not the clock",
    [](const std::string& value, std::string& error) {
        uint32_t seed = 0;
        auto [end, problem] = std::from_chars(value.data(), value.data() + value.size(), seed);
        if (value.empty() || problem != std::errc() || end != value.data() + value.size()) {
            error = "\"" + value + "\" is not a whole number from 0 to 4294967295";
            return false;
        }
        seedAsked() = seed;
        return true;
    } });

const bool traceOption = ShellHooks::addOption({ "--trace", "FOLDER", "for tests: write each game's last state and a frame every 100 ticks into FOLDER",
    [](const std::string& folder, std::string& error) {
        if (folder.empty()) {
            error = "needs a folder";
            return false;
        }
        Trace::setFolder(QString::fromStdString(folder));
        return true;
    } });

const bool attached = ShellHooks::addWindowFeature(ShellHooks::order::replay, [](const ShellHooks::MainWindowParts& parts) {
    if (!parts.host || !parts.host->view())
        return;
    // The game view seeded itself from the clock when it was made; a chosen seed comes after.
    if (seedAsked())
        Random::srand(*seedAsked());
    auto* replays = new WindowReplays(parts.window, parts.host, parts.interface);
    if (Trace::enabled())
        new Trace(parts.host);
    if (replayAsked()) {
        // Once the window is up and the event loop runs.
        QTimer::singleShot(0, replays, [replays] { replays->watch(std::move(*replayAsked())); });
    }
});

}
