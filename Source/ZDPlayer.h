#pragma once

#include "Source/ZDShot.h"
#include "Source/ZDSprite.h"

// The player's ship: turns and thrusts under the keys, its speed capped, fires shots at a
// limited rate and keeps them in a list of its own, newest first, and is shielded for the
// first ticks of its life.
class ZDPlayer : public ZDSprite {
public:
    ZDPlayer* init();
    void update();
    void handleKey(uint16_t key, bool released);
    bool shielded();
    ZDShot* firstShot();
    void setFirstShot(ZDShot* newFirst);
    void drawRect(const Rect& rect) override;

    // Read by the simulator and the tests.
    bool leftKeyPressed() const { return m_leftKeyPressed; }
    bool rightKeyPressed() const { return m_rightKeyPressed; }
    bool upKeyPressed() const { return m_upKeyPressed; }
    bool fireKeyPressed() const { return m_fireKeyPressed; }
    int32_t updateCycle() const { return m_updateCycle; }
    int32_t numShots() const { return m_numShots; }
    int32_t age() const { return m_age; }

protected:
    ~ZDPlayer() override;

private:
    void fire(double a);
    void retireShots();

protected:
    bool m_leftKeyPressed { false };
    bool m_rightKeyPressed { false };
    bool m_upKeyPressed { false };
    bool m_fireKeyPressed { false };
    // Ticks since the last shot; -1 while firing is locked.
    int32_t m_updateCycle { 0 };
    int32_t m_numShots { 0 };
    ZDShot* m_firstShot { nullptr }; // holds the creation reference of every shot in the list
    int32_t m_age { 0 };
};
