#pragma once

#include <QImage>

#include <cstdint>

// The moving things of the field. Each image is square with a transparent background and is drawn
// by the game scaled into the sprite's frame and turned about its centre, so anything that matters
// stays inside the inscribed circle.
class Sprites
{
public:
    static constexpr int ShipSize = 100;
    static constexpr int RockSize = 120;
    static constexpr int ShotSize = 16;
    // The shield ring is drawn at radius 23 of a 50 frame (46 of 100); the hull keeps clear of it.
    static constexpr double ShipHullRadius = 42.0;

    // Points along +x; symmetric about the horizontal axis, so it reads the same with y up or down.
    static QImage ship();
    // A lumpy, cratered rock lit from the upper left; the seed picks its shape and craters.
    static QImage rock(std::uint32_t seed, int size = RockSize);
    static QImage shot();
};
