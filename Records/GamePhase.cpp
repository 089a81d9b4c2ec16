#include "Records/GamePhase.h"

#include "Source/ZDGameView.h"

GamePhase gamePhaseOf(const ZDGameView& game)
{
    // Only a new game leaves level 0, and a game's timer stops for good with its last ship.
    if (game.updateTimer())
        return GamePhase::Running;
    if (game.level() == 0)
        return GamePhase::Idle;
    if (game.lives() == 0)
        return GamePhase::Over;
    return GamePhase::Paused;
}
