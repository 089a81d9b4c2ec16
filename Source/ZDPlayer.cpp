#include "Source/ZDPlayer.h"

#include "Platform/Bundle.h"
#include "Platform/Graphics.h"
#include "Source/Saturating.h"
#include "Platform/Sound.h"

#include <cmath>
#include <cstdlib>
#include <typeinfo>

namespace {

constexpr uint16_t fireKey = 49;
constexpr uint16_t leftKey = 123;
constexpr uint16_t rightKey = 124;
constexpr uint16_t thrustKey = 126;

constexpr int32_t shieldedTicks = 59;
constexpr int32_t locked = -1;

double radians(int32_t degrees)
{
    return static_cast<double>(degrees) * 6.283185307179586 / 360.0;
}

void play(const char* name)
{
    if (Sound* sound = Sound::soundNamed(name))
        sound->play();
}

}

ZDPlayer* ZDPlayer::init()
{
    Rect frame(295.0f, 215.0f, 50.0f, 50.0f);
    if (!initWithFrame(frame))
        return nullptr;

    Bundle* programBundle = Bundle::bundleForClass(typeid(*this));
    std::string fileName = programBundle->pathForResource("ship", "tiff");
    m_spriteImage = Ref<Image>::adopt((new Image)->initWithContentsOfFile(fileName));

    m_currentAngle = 90;
    m_numShots = 0;
    m_firstShot = nullptr;
    m_updateCycle = 10;
    return this;
}

// All of a ship's shots leave the field with it.
ZDPlayer::~ZDPlayer()
{
    ZDShot* currentShot = m_firstShot;
    m_firstShot = nullptr;
    while (currentShot) {
        currentShot->removeFromSuperview();
        currentShot->autorelease();
        currentShot = static_cast<ZDShot*>(currentShot->nextSprite());
    }
    m_numShots = 0;
}

void ZDPlayer::update()
{
    m_age = addSaturating(m_age, 1);

    if (m_leftKeyPressed)
        m_currentAngle = (m_currentAngle + 10) % 360;
    else if (m_rightKeyPressed)
        m_currentAngle = (m_currentAngle - 10) % 360;

    if (m_upKeyPressed) {
        double a = radians(m_currentAngle);
        m_spriteSpeed.x = static_cast<float>(m_spriteSpeed.x + std::cos(a) * 0.2);
        m_spriteSpeed.y = static_cast<float>(m_spriteSpeed.y + std::sin(a) * 0.2);
        // Truncated magnitudes: the cap bites at 7 points per tick, and takes the whole step back.
        bool capped = std::abs(static_cast<int32_t>(m_spriteSpeed.x)) > 6
            || std::abs(static_cast<int32_t>(m_spriteSpeed.y)) > 6;
        if (capped) {
            m_spriteSpeed.x = static_cast<float>(m_spriteSpeed.x - std::cos(a) * 0.2);
            m_spriteSpeed.y = static_cast<float>(m_spriteSpeed.y - std::sin(a) * 0.2);
        }
    }

    if (m_updateCycle != locked)
        m_updateCycle = addSaturating(m_updateCycle, 1);

    if (m_fireKeyPressed) {
        if (m_updateCycle > 6 && m_numShots <= 4)
            fire(radians(m_currentAngle));
        else if (m_numShots == 5)
            m_updateCycle = locked;
    }

    retireShots();
    ZDSprite::update();
}

// A shot leaves the rim straight ahead, from where the ship is before this tick's move.
void ZDPlayer::fire(double a)
{
    float r = radius();
    Point firePoint { static_cast<float>(m_spriteLoc.x + r * std::cos(a)), static_cast<float>(m_spriteLoc.y + r * std::sin(a)) };
    Point fireSpeed { static_cast<float>(m_spriteSpeed.x + std::cos(a) * 4.0), static_cast<float>(m_spriteSpeed.y + std::sin(a) * 4.0) };
    ZDShot* shot = (new ZDShot)->initWithNext(m_firstShot, firePoint, fireSpeed);
    // A shot that cannot be made is not fired; the list keeps its head.
    if (!shot)
        return;
    m_firstShot = shot;
    if (View* field = superview())
        field->addSubview(m_firstShot);
    m_updateCycle = 0;
}

// Moves every shot once, the one just fired included, and lets the expired one go. Shots
// expire in the order they were fired, so only the tail can expire.
void ZDPlayer::retireShots()
{
    ZDShot* currentShot = m_firstShot;
    m_numShots = 0;
    while (currentShot) {
        if (currentShot->update()) {
            if (currentShot == m_firstShot)
                m_firstShot = nullptr;
            if (ZDSprite* previous = currentShot->prevSprite())
                previous->setNextSprite(currentShot->nextSprite());
            currentShot->removeFromSuperview();
            currentShot->autorelease();
        }
        // Still readable: the release comes after this tick.
        currentShot = static_cast<ZDShot*>(currentShot->nextSprite());
        m_numShots = m_numShots + 1;
    }
}

void ZDPlayer::handleKey(uint16_t key, bool released)
{
    switch (key) {
    case leftKey:
        m_leftKeyPressed = !released;
        if (!released)
            m_rightKeyPressed = false;
        break;
    case rightKey:
        m_rightKeyPressed = !released;
        if (!released)
            m_leftKeyPressed = false;
        break;
    case thrustKey:
        m_upKeyPressed = !released;
        if (!released)
            play("Basso");
        break;
    case fireKey:
        m_fireKeyPressed = !released;
        if (!released)
            play("Pop");
        else if (m_updateCycle == locked)
            m_updateCycle = 0;
        break;
    default:
        break;
    }
}

bool ZDPlayer::shielded()
{
    return m_age <= shieldedTicks;
}

ZDShot* ZDPlayer::firstShot()
{
    return m_firstShot;
}

void ZDPlayer::setFirstShot(ZDShot* newFirst)
{
    m_firstShot = newFirst;
}

void ZDPlayer::drawRect(const Rect& rect)
{
    ZDSprite::drawRect(rect);
    if (!shielded())
        return;
    // Drawn in the turned coordinates, but a circle about the centre looks the same at
    // every heading.
    Rect ringRect(rect.origin.x + 2.0f, rect.origin.y + 2.0f, rect.size.width - 4.0f, rect.size.height - 4.0f);
    Color::yellowColor().set();
    BezierPath::bezierPathWithOvalInRect(ringRect).stroke();
}
