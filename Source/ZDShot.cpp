/*
 * Makes a shot at the head of a linked list, then moves it and counts its age each tick until it
 * expires.
 */
#include "Source/ZDShot.h"

#include "Platform/Bundle.h"
#include "Source/Saturating.h"

#include <typeinfo>

namespace {
constexpr int32_t lifetime = 50;
}

ZDShot* ZDShot::initWithNext(ZDShot* nextShot, Point firePoint, Point fireSpeed)
{
    // Centred on the fire point: x 320 gives a left edge of 316.
    Rect frame(firePoint.x - 4, firePoint.y - 4, 8, 8);
    if (!initWithFrame(frame))
        return nullptr;

    Bundle* programBundle = Bundle::bundleForClass(typeid(*this));
    std::string fileName = programBundle->pathForResource("shot", "tiff");
    m_spriteImage = Ref<Image>::adopt((new Image)->initWithContentsOfFile(fileName));

    // Set after initWithFrame, which zeroes the speed and clears both links.
    m_spriteSpeed = fireSpeed;
    m_age = 0;
    m_prevSprite = nullptr;
    m_nextSprite = nextShot;
    if (nextShot)
        nextShot->setPrevSprite(this);
    return this;
}

bool ZDShot::update()
{
    ZDSprite::update();
    m_age = addSaturating(m_age, 1);
    return m_age > lifetime;
}
