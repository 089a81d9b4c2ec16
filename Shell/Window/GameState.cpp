/*
 * Copies level, score, lives and phase from a ZDGameView; a null or other view gives the defaults.
 */
#include "Shell/Window/GameState.h"

#include "Source/ZDGameView.h"

GameState GameState::of(View* view)
{
    auto* game = dynamic_cast<ZDGameView*>(view);
    if (!game)
        return {};
    GameState state;
    state.level = game->level();
    state.score = game->score();
    state.lives = game->lives();
    state.phase = gamePhaseOf(*game);
    return state;
}
