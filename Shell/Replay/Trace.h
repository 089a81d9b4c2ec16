#pragma once

#include "Platform/EventObserver.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>

class GameViewHost;
class ZDGameView;

// What a test asks of the window with --trace FOLDER: the field as the game view drew it
// (without the window's signs) every 100 ticks of a game, as frame-TICKS.png, with the state
// then as state.json, and each game's state as it ends, as final-state.json, both in the
// simulator's JSON form. Nothing else changes.
class Trace : public QObject, public EventObserver {
public:
    static void setFolder(const QString& folder);
    static bool enabled();
    // The game's state, its ticks counted from its New Game.
    static void writeState(ZDGameView& gameView, int64_t ticks);

    // Goes with the host.
    explicit Trace(GameViewHost* host);
    ~Trace() override;

    void commandWillRun(const std::string& action) override;
    void timerFired() override;

    static constexpr int64_t frameInterval = 100;

private:
    void writeFrame();

    QPointer<GameViewHost> m_host;
    int64_t m_ticks { 0 };
};
