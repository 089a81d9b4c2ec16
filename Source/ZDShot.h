#pragma once

#include "Source/ZDSprite.h"

// A shot fired by the ship: 8 by 8 points, flying straight at the speed it was fired with,
// expiring on its 51st update.
class ZDShot : public ZDSprite {
public:
    ZDShot* initWithNext(ZDShot* nextShot, Point firePoint, Point fireSpeed);
    // One tick; true once the shot has expired.
    bool update();

    int32_t age() const { return m_age; }

private:
    int32_t m_age { 0 };
};
