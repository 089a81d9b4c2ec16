#pragma once

#include "Platform/Image.h"
#include "Platform/ImageView.h"

#include <cstdint>

// A moving object of the play field: a square view that moves its own frame by its speed
// each tick, wraps around the field's edges, spins, and draws its image turned about its
// centre. Sprites chain into lists through their next and previous links.
class ZDSprite : public ImageView {
public:
    ZDSprite* initWithFrame(const Rect& frame);

    void drawRect(const Rect& rect) override;
    bool checkCollision(ZDSprite* otherSprite);
    // Not virtual: every caller knows the sprite's own class, and a shot's update answers
    // whether it has expired.
    void update();

    float radius();
    Point centrePoint();
    Point speed();
    ZDSprite* nextSprite();
    ZDSprite* prevSprite();
    void setNextSprite(ZDSprite* sprite);
    void setPrevSprite(ZDSprite* sprite);

    // Read by the simulator and the tests.
    Image* spriteImage() const { return m_spriteImage.get(); }
    Point spriteLoc() const { return m_spriteLoc; }
    Point spriteSpeed() const { return m_spriteSpeed; }
    int32_t rotateSpeed() const { return m_rotateSpeed; }
    int32_t currentAngle() const { return m_currentAngle; }

protected:
    ~ZDSprite() override;

    Ref<Image> m_spriteImage;
    Point m_spriteLoc;
    Point m_spriteSpeed;
    int32_t m_rotateSpeed { 0 };
    int32_t m_currentAngle { 0 };
    ZDSprite* m_nextSprite { nullptr }; // not owned
    ZDSprite* m_prevSprite { nullptr }; // not owned
};
