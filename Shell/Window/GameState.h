#pragma once

#include "Records/GamePhase.h"

#include <cstdint>

class View;

// What the window shows of the game, read from the game view as it stands: the shell reads
// the game's state and never changes it.
struct GameState {
    using Phase = GamePhase;
    Phase phase { Phase::Idle };
    int32_t level { 0 };
    int32_t score { 0 };
    int32_t lives { 0 };
    // A replay watched in the field, as the window's replays say (never read from the game):
    // under way, or done (to its end, or stopped where it went otherwise than recorded) until
    // the next game.
    enum class Replay { None, Playing, Ended, WentOtherwise };
    Replay replay { Replay::None };

    // The state of the game view in the field; Idle for none or a view that is no game; no
    // replay.
    static GameState of(View* view);
    bool operator==(const GameState&) const = default;
};
