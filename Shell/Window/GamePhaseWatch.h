#pragma once

#include "Records/FinishedGame.h"
#include "Shell/Window/GameState.h"

#include <QObject>
#include <QPointer>

class GameViewHost;
class MainInterface;

// The one owner of the game's state as the window knows it (its phase, level, score, ships,
// and a replay being watched): it looks again after every command and every number shown,
// once the event is over (a level's start stops and restarts the timer within one tick), and
// announces each change. The signs and the window's indicators, the sound device and the pads
// listen to it; the keys, the dialogs and the window going to the back ask it. The window's
// replays tell it of a replay and of each game kept, which the scores hear of from it.
class GamePhaseWatch : public QObject {
    Q_OBJECT

public:
    GamePhaseWatch(QObject* parent, GameViewHost* host, MainInterface* interface);

    // Looks at the game again at once.
    void refresh();
    // The state as last announced.
    const GameState& state() const { return m_state; }
    // The state this very moment, for whoever asks in the middle of an event (a key, a dialog
    // opening, a command just run); what is announced follows once the event is over.
    GameState now() const;

    // A replay started, ended or was left: announced at once.
    void setReplay(GameState::Replay replay);
    // A game ended or left, now kept (its replay written): announced at once, out of the tick
    // that ended it.
    void gameKept(const FinishedGame& game);

signals:
    // The game's state as it now stands, once it differs from what was announced.
    void stateChanged(const GameState& state);
    // After each look at the game, before any change is announced: what follows the ship
    // between changes (the places the signs keep clear) looks too.
    void looked();
    // Each game that ended or was left, once kept.
    void gameEnded(const FinishedGame& game);

private:
    void refreshSoon();

    QPointer<GameViewHost> m_host;
    GameState m_state;
    bool m_pending { false };
};
