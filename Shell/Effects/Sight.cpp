/*
 * Copies what the effects need out of the game view into a plain value, turning the game's upward
 * y into the window's downward one: a sprite at y 100 comes out at 380.
 */
#include "Shell/Effects/Sight.h"

#include "Source/ZDGameView.h"

namespace {
constexpr float fieldHeight = 480;
}

Sight Sight::of(View* view)
{
    Sight sight;
    auto* game = dynamic_cast<ZDGameView*>(view);
    if (!game)
        return sight;
    sight.level = game->level();
    sight.lives = game->lives();
    sight.score = game->score();
    sight.running = game->updateTimer() != nullptr;
    for (ZDRoid* rock = game->firstRoid(); rock; rock = static_cast<ZDRoid*>(rock->nextSprite())) {
        Point at = rock->spriteLoc();
        sight.rocks.push_back({ rock, at.x, fieldHeight - at.y, rock->size() });
    }
    if (ZDPlayer* ship = game->player()) {
        sight.ship = ship;
        // Without a ship these fields keep their defaults, and the null id tells that the zeros
        // are no position.
        sight.shipX = ship->spriteLoc().x;
        sight.shipY = fieldHeight - ship->spriteLoc().y;
        sight.shipSpeedX = ship->spriteSpeed().x;
        // A speed has no origin, so only its sign turns.
        sight.shipSpeedY = -ship->spriteSpeed().y;
        sight.shipAngle = ship->currentAngle();
        sight.thrust = ship->upKeyPressed();
    }
    return sight;
}
