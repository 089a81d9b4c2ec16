#include "GameState.h"

#include "ZDGameView.h"

GameState GameState::of(View* view)
{
    auto* game = dynamic_cast<ZDGameView*>(view);
    if (!game)
        return {};
    GameState state;
    state.level = game->level();
    state.score = game->score();
    state.lives = game->lives();
    // Only a new game leaves level 0, and a game's timer stops for good with its last ship.
    if (game->updateTimer())
        state.phase = Phase::Running;
    else if (state.level == 0)
        state.phase = Phase::Idle;
    else if (state.lives == 0)
        state.phase = Phase::Over;
    else
        state.phase = Phase::Paused;
    return state;
}
