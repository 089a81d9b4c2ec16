#pragma once

#include <cstdint>
#include <vector>

class View;

// What the effects see of the game after a tick, in the field's points, y down as the window
// draws. Read from the game view as it stands; the game is never asked to do anything.
struct Sight {
    struct Rock {
        const void* id; // the rock object: one gone from the list was broken
        float x, y;
        int32_t size; // 3 large, 2 medium, 1 small
    };
    std::vector<Rock> rocks;
    const void* ship { nullptr }; // the ship object, none before the first game
    float shipX { 0 }, shipY { 0 };
    float shipSpeedX { 0 }, shipSpeedY { 0 }; // points a tick, y down
    int32_t shipAngle { 0 }; // degrees, anticlockwise from +x as the player sees it
    bool thrust { false };
    int32_t level { 0 };
    int32_t lives { 0 };
    int32_t score { 0 };
    bool running { false };

    // What the game view shows now; an empty sight for none or a view that is no game.
    static Sight of(View* view);
};
