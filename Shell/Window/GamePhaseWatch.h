#pragma once

#include "Shell/Window/GameState.h"

#include <QObject>
#include <QPointer>

class GameViewHost;
class MainInterface;

// The one owner of the game's state as the window knows it (its phase, level, score, ships):
// it looks again after every command and every number shown, once the event is over (a
// level's start stops and restarts the timer within one tick), and announces each change.
// The signs and the window's indicators, the sound device and the pads listen to it.
class GamePhaseWatch : public QObject {
    Q_OBJECT

public:
    GamePhaseWatch(QObject* parent, GameViewHost* host, MainInterface* interface);

    // Looks at the game again at once.
    void refresh();
    const GameState& state() const { return m_state; }

signals:
    // The game's state as it now stands, once it differs from what was announced.
    void stateChanged(const GameState& state);
    // After each look at the game, before any change is announced: what follows the ship
    // between changes (the places the signs keep clear) looks too.
    void looked();

private:
    void refreshSoon();

    QPointer<GameViewHost> m_host;
    GameState m_state;
    bool m_pending { false };
};
