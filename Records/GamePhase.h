#pragma once

class ZDGameView;

// Where a game stands, read from the game view as it is: the one rule the recorder (a game
// over ends the recording) and the window (what it shows) both go by.
enum class GamePhase {
    Idle, // before the first game
    Running,
    Paused,
    Over, // the last ship lost: frozen until a new game
};

GamePhase gamePhaseOf(const ZDGameView& game);
