#include "Source/ZDSprite.h"

#include "Platform/Graphics.h"

#include <cmath>

namespace {
constexpr float fieldWidth = 640;
constexpr float fieldHeight = 480;
}

ZDSprite* ZDSprite::initWithFrame(const Rect& frame)
{
    if (!ImageView::initWithFrame(frame))
        return nullptr;
    m_spriteLoc.x = frame.origin.x + frame.size.width / 2;
    m_spriteLoc.y = frame.origin.y + frame.size.height / 2;
    m_spriteSpeed = { 0, 0 };
    m_rotateSpeed = 0;
    m_currentAngle = 0;
    m_nextSprite = nullptr;
    m_prevSprite = nullptr;
    m_spriteImage = nullptr;
    // The sprite's own origin is its centre: the image is drawn into the bounds and turns
    // about that point.
    setBoundsOrigin({ -frame.size.width / 2, -frame.size.height / 2 });
    return this;
}

// The image goes with the sprite; the links and the superview are the owner's business.
ZDSprite::~ZDSprite() = default;

void ZDSprite::update()
{
    Rect frameRect = frame();
    m_spriteLoc.x += m_spriteSpeed.x;
    m_spriteLoc.y += m_spriteSpeed.y;

    // A wrapped sprite drops its overshoot: it lands just outside the opposite edge.
    if (radius() + m_spriteLoc.x < 0)
        m_spriteLoc.x = radius() + fieldWidth;
    else if (m_spriteLoc.x - radius() > fieldWidth)
        m_spriteLoc.x = -radius();
    if (radius() + m_spriteLoc.y < 0)
        m_spriteLoc.y = radius() + fieldHeight;
    else if (m_spriteLoc.y - radius() > fieldHeight)
        m_spriteLoc.y = -radius();

    Point newFrameOrigin { std::floor(m_spriteLoc.x - radius()), std::floor(m_spriteLoc.y - radius()) };
    setFrameOrigin(newFrameOrigin);
    m_currentAngle = (m_currentAngle + m_rotateSpeed) % 360;

    if (View* field = superview())
        field->setNeedsDisplayInRect(frameRect);
    setNeedsDisplay();
}

void ZDSprite::drawRect(const Rect& rect)
{
    if (!m_spriteImage) {
        BezierPath::strokeRect(rect);
        return;
    }
    // Left in force: whatever is drawn after the image in this pass turns with it.
    AffineTransform transform = AffineTransform::transform();
    transform.rotateByDegrees(static_cast<float>(m_currentAngle));
    transform.concat();
    Size imageSize = m_spriteImage->size();
    Rect sourceRect(0, 0, imageSize.width, imageSize.height);
    m_spriteImage->drawInRect(bounds(), sourceRect, CompositeSourceAtop, 1.0f);
}

bool ZDSprite::checkCollision(ZDSprite* otherSprite)
{
    Point otherLoc = otherSprite ? otherSprite->centrePoint() : Point {};
    if (!superview() || !otherSprite || !otherSprite->superview())
        return false;
    float radiusSum = otherSprite->radius() + radius();
    float dx = otherLoc.x - m_spriteLoc.x;
    float dy = otherLoc.y - m_spriteLoc.y;
    float squares = dx * dx + dy * dy;
    float distance = static_cast<float>(std::sqrt(static_cast<double>(squares)));
    // Circles that only touch do not collide.
    return distance < radiusSum;
}

float ZDSprite::radius()
{
    return frame().size.width / 2;
}

Point ZDSprite::centrePoint()
{
    return m_spriteLoc;
}

Point ZDSprite::speed()
{
    return m_spriteSpeed;
}

ZDSprite* ZDSprite::nextSprite()
{
    return m_nextSprite;
}

ZDSprite* ZDSprite::prevSprite()
{
    return m_prevSprite;
}

void ZDSprite::setNextSprite(ZDSprite* sprite)
{
    m_nextSprite = sprite;
}

void ZDSprite::setPrevSprite(ZDSprite* sprite)
{
    m_prevSprite = sprite;
}
