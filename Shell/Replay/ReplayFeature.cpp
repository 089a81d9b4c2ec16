/*
 * Turns three command-line options into stored requests and acts on them once there is a window.
 * The option handlers come first: each checks its value and either gives the reason for refusing
 * it or keeps it, the recording and the seed in this object, the trace folder in Trace. attach()
 * then applies the seed, creates the objects that record and trace the window's games, and queues
 * the replay.
 */
#include "Shell/Replay/ReplayFeature.h"

#include "Platform/Field/GameViewHost.h"
#include "Platform/Random.h"
#include "Shell/Replay/Trace.h"
#include "Shell/Replay/WindowReplays.h"

#include <QMainWindow>
#include <QTimer>
#include <charconv>

std::vector<ShellHooks::Option> ReplayFeature::options()
{
    return {
        // A replay that cannot be played is refused before any window opens.
        { "--replay", "FILE", "play the replay FILE in the window",
            [this](const std::string& path, std::string& error) {
                Replay::ReadResult read = Replay::readFile(path);
                if (auto* refusal = std::get_if<std::string>(&read)) {
                    error = path + ": " + *refusal;
                    return false;
                }
                m_replayAsked = std::get<Replay::Recording>(std::move(read));
                return true;
            } },
        { "--seed", "N", "start the random draws from N (0 to 4294967295), not the clock",
            [this](const std::string& value, std::string& error) {
                uint32_t seed = 0;
                // from_chars stops at the first character it cannot use, so "12x" gives 12 with
                // the end short of the value, which the end check refuses. "-1" and "4294967296"
                // come back with an error code instead.
                auto [end, problem] = std::from_chars(value.data(), value.data() + value.size(), seed);
                if (value.empty() || problem != std::errc() || end != value.data() + value.size()) {
                    error = "\"" + value + "\" is not a whole number from 0 to 4294967295";
                    return false;
                }
                m_seedAsked = seed;
                return true;
            } },
        { "--trace", "FOLDER", "for tests: write each game's last state and a frame every 100 ticks into FOLDER",
            [](const std::string& folder, std::string& error) {
                if (folder.empty()) {
                    error = "needs a folder";
                    return false;
                }
                Trace::setFolder(QString::fromStdString(folder));
                return true;
            } },
    };
}

WindowReplays* ReplayFeature::attach(const ShellHooks::MainWindowParts& parts, GamePhaseWatch* phase)
{
    if (!parts.host || !parts.host->view())
        return nullptr;
    // The game view seeded itself from the clock when it was made; a chosen seed comes after.
    if (m_seedAsked)
        Random::srand(*m_seedAsked);
    // The window is its Qt parent and deletes it, so the pointer returned is not the caller's to
    // delete.
    auto* replays = new WindowReplays(parts.window, parts.host, parts.interface, phase);
    if (Trace::enabled())
        new Trace(parts.host);
    // With replays as the timer's context object, the call is dropped if the window goes first.
    if (m_replayAsked) {
        // Once the window is up and the event loop runs.
        QTimer::singleShot(0, replays, [replays, recording = std::move(*m_replayAsked)]() mutable { replays->watch(std::move(recording)); });
        // Moving the recording out leaves the optional still engaged, so it is emptied here; a
        // second attach() would otherwise play a moved-from recording.
        m_replayAsked.reset();
    }
    return replays;
}
