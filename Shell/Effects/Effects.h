#pragma once

#include "Shell/Effects/Sight.h"

#include <QImage>
#include <QRectF>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

class QPainter;

// The effects themselves, in the field's points (y down), moved on one step a tick: a burst of
// debris with a flash where a rock broke (more and farther for a larger rock), an explosion
// where the ship was lost, the flame at the ship's tail while thrust is held, and "Level N"
// for about two seconds when a level starts. Each is told by comparing what the game shows
// after a tick with what it showed after the tick before. Their randomness is their own,
// seeded from what the game shows, so a replay looks as the game did; the game's own draws
// are never touched.
class Effects {
public:
    static constexpr int burstSteps = 22;
    static constexpr int explosionSteps = 40;
    static constexpr int levelSignSteps = 67; // about two seconds of ticks

    struct Particle {
        float x, y, vx, vy;
        float size; // across, in points
        uint8_t colour; // into the palette
    };
    struct Burst {
        float x, y;
        int32_t rockSize;
        int age { 0 };
        std::vector<Particle> debris;
    };
    struct Explosion {
        float x, y;
        int age { 0 };
        std::vector<Particle> debris;
    };
    struct Flame {
        float x, y; // the ship's tail
        float dx, dy; // backwards from the ship's heading, a unit vector
        float length;
    };
    struct LevelSign {
        int32_t level;
        int age { 0 };
    };

    // What the game shows now. `newGame`: a new game began since the last look, so the rocks
    // gone with the old game broke nothing. A first look only notes what it sees.
    void look(const Sight& now, bool newGame);
    // One tick's worth of time for what is under way.
    void step();
    // Everything stops and goes; the next look is a first one.
    void clear();

    bool isEmpty() const;
    // Something moves on: a step changes the picture.
    bool isMoving() const { return !m_bursts.empty() || !m_explosions.empty() || m_levelSign; }
    // The field's areas the effects cover now.
    std::vector<QRectF> areas() const;
    // Drawn in the field's points, y down; particles land on whole device pixels, so they stay
    // sharp at any scale.
    void paint(QPainter& painter) const;

    const std::vector<Burst>& bursts() const { return m_bursts; }
    const std::vector<Explosion>& explosions() const { return m_explosions; }
    const std::optional<Flame>& flame() const { return m_flame; }
    const std::optional<LevelSign>& levelSign() const { return m_levelSign; }

    // The levels' sign's place, in the lower third: the new ship starts in the middle.
    static QRectF levelSignArea();

private:
    void seeFlame(const Sight& now);

    std::optional<Sight> m_last;
    std::vector<Burst> m_bursts;
    std::vector<Explosion> m_explosions;
    std::optional<Flame> m_flame;
    std::optional<LevelSign> m_levelSign;
    // The sign's words as last drawn, for that level at that many device pixels a point, and
    // in the shade shown.
    mutable QImage m_levelWords;
    mutable std::pair<int32_t, double> m_levelWordsOf { 0, 0 };
    mutable QImage m_levelPicture;
    mutable int m_levelShade { -1 };
};
