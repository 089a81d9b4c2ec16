#pragma once

#include "Platform/NumberDisplay.h"
#include "tools/sim/RunScript.h"
#include "Records/Script.h"
#include "Platform/Sound.h"
#include "Platform/Timer.h"
#include "Platform/View.h"

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

class ZDGameView;

// The real game view and sprites on a virtual clock, with sounds and the two displays
// recorded instead of played and shown. Needs a Qt application for images and rendering.
// Only one may live at a time: sounds, random draws and the run loop are the program's own.
class Simulator {
public:
    // Makes the game view as the interface file would, both displays connected.
    explicit Simulator(std::ostream& out);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Carries out one command as one event of the run loop; what cannot be done (a render
    // that cannot be written) comes back as a message.
    std::optional<std::string> run(const Script::Command& command);

    ZDGameView* gameView() const { return m_gameView; }
    int64_t ticks() const { return m_runLoop.firings(); }
    // The state line, as the state command prints it (without taking the sounds).
    std::string stateLine();

    static constexpr int64_t tickNanoseconds = 30'000'000;

    // Whether the game is at the tick and its state has the digest; how it differs if not.
    std::optional<std::string> check(int64_t tick, uint64_t digest);

private:
    std::optional<std::string> render(const std::string& path);

    // First made, last gone: the game view's timer is scheduled on it.
    ManualRunLoop m_runLoop;
    Window m_window; // outlives the game view
    SoundRecorder m_sounds;
    DisplayRecorder m_scoreDisplay;
    DisplayRecorder m_livesDisplay;
    ZDGameView* m_gameView { nullptr };
    std::ostream& m_out;
};
