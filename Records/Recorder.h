#pragma once

#include "Platform/EventObserver.h"
#include "Records/ReplayFile.h"

#include <cstdint>
#include <functional>

class ZDGameView;

// Records every game played on the game view, from its New Game to its game over (or the
// next New Game, or the end of the program), as it is played: the seed and the draws made
// before it, each key that reached the view, each pause, placed by timer firings, and a
// digest of the game every few hundred ticks. It only watches: the game plays the same.
class Recorder : public EventObserver {
public:
    struct Game {
        Replay::Recording recording;
        int32_t score { 0 };
        int32_t level { 0 };
        int32_t lives { 0 };
        // Ended by its last ship lost, rather than left.
        bool over { false };
    };
    using Sink = std::function<void(const Game&)>;

    // Starts watching the view's events; each game that ends is handed to the sink.
    Recorder(ZDGameView& gameView, Sink sink);
    ~Recorder() override;
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Ends the game being recorded, if there is one, where it stands.
    void finish();
    bool recording() const { return m_recording; }
    int64_t ticks() const { return m_ticks; }

    static constexpr int64_t checkpointInterval = 500;

    void commandWillRun(const std::string& action) override;
    void keyDelivered(uint16_t keyCode, bool down) override;
    void timerFired() override;

private:
    void end(bool over);
    void add(Replay::Event::Kind kind, uint16_t keyCode = 0, uint64_t digest = 0);

    ZDGameView& m_gameView;
    Sink m_sink;
    Game m_game;
    int64_t m_ticks { 0 };
    bool m_recording { false };
};
