#pragma once

#include "Platform/EventObserver.h"
#include "Records/ReplayFile.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <string>

class GameViewHost;
class MainInterface;
class ZDGameView;

// Plays a recording in the window at the game's own speed: the game starts from the
// recording's seed and draws, and after each timer firing the recording's keys and pauses of
// that tick are sent to the game view as the player's were. Meanwhile the player's keys reach
// the game no more: Escape leaves the replay, and the commands (pause, quit, New Game, which
// also leaves it) work as ever.
class WindowPlayer : public QObject, public EventObserver {
    Q_OBJECT

public:
    enum class Outcome {
        Agreed, // played to its end, every checkpoint as recorded
        Disagreed, // the game went otherwise; the replay stopped there
        Left, // the player left it
    };
    struct Result {
        Outcome outcome { Outcome::Agreed };
        int64_t tick { 0 };
    };
    using Done = std::function<void(const Result&)>;

    WindowPlayer(GameViewHost* host, MainInterface* interface, Replay::Recording recording, Done done);
    ~WindowPlayer() override;

    // Starts the game of the recording.
    void start();
    void leave();
    int64_t ticks() const { return m_ticks; }

    void commandWillRun(const std::string& action) override;
    void timerFired() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void playEventsOfThisTick();
    void stop(Outcome outcome);
    ZDGameView* gameView() const;

    QPointer<GameViewHost> m_host;
    MainInterface* m_interface; // not owned
    Replay::Recording m_recording;
    Done m_done;
    size_t m_next { 0 };
    int64_t m_ticks { 0 };
    bool m_sending { false };
    bool m_playing { false };
};
