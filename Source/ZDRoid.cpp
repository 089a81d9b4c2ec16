#include "Source/ZDRoid.h"

#include "Platform/Bundle.h"
#include "Platform/Random.h"
#include "Source/ZDGameView.h"

#include <cmath>
#include <typeinfo>

namespace {

// Every draw is divided by 2^31 itself, never by the generator's maximum.
constexpr double twoToThe31 = 2147483648.0;
constexpr float twoToThe31f = 2147483648.0f;

float uniformFloat(int32_t r)
{
    return static_cast<float>(r) / twoToThe31f;
}

int32_t randomAngle()
{
    return static_cast<int32_t>(std::lround(Random::rand() * 360.0 / twoToThe31));
}

int32_t randomSpin()
{
    return static_cast<int32_t>(std::lround(Random::rand() * 16.0 / twoToThe31)) - 8;
}

// The loop bound for more fragments: 0 to 3, drawn anew at every test.
int32_t fragmentBound()
{
    return static_cast<int32_t>(std::lround(Random::rand() * 3.0 / twoToThe31));
}

}

ZDRoid* ZDRoid::initWithPrev(ZDRoid* prev, ZDRoid* next)
{
    int32_t roidSize = 3;
    double x;
    double y;
    if (uniformFloat(Random::rand()) < 0.5f) {
        // Along the bottom or the top edge.
        int32_t r2 = Random::rand();
        x = ((640 - 20 * roidSize) - 40) * static_cast<double>(r2) / twoToThe31 + 20;
        y = uniformFloat(Random::rand()) < 0.5f ? 20 : (480 - 20 * roidSize) - 20;
    } else {
        // Along the left or the right edge.
        int32_t r2 = Random::rand();
        y = ((480 - 20 * roidSize) - 40) * static_cast<double>(r2) / twoToThe31 + 20;
        x = uniformFloat(Random::rand()) < 0.5f ? 20 : (640 - 20 * roidSize) - 20;
    }
    Rect frame(static_cast<float>(x), static_cast<float>(y), 20 * roidSize, 20 * roidSize);
    if (!initWithFrame(frame))
        return nullptr;

    loadImage();
    m_currentAngle = randomAngle();
    m_rotateSpeed = randomSpin();
    m_spriteSpeed.x = static_cast<float>(Random::rand() * 6.0 / twoToThe31 - 3);
    m_spriteSpeed.y = static_cast<float>(Random::rand() * 6.0 / twoToThe31 - 3);
    linkBetween(prev, next);
    m_size = roidSize;
    return this;
}

ZDRoid* ZDRoid::initAfterDestruction(ZDRoid* oldRoid, ZDRoid* prev, ZDRoid* next)
{
    int32_t roidSize = oldRoid->size() - 1;
    Point c = oldRoid->centrePoint();
    Rect frame(c.x - 20 * roidSize / 2, c.y - 20 * roidSize / 2, 20 * roidSize, 20 * roidSize);
    if (!initWithFrame(frame))
        return nullptr;

    loadImage();
    m_currentAngle = randomAngle();
    m_rotateSpeed = randomSpin();
    m_spriteSpeed = oldRoid->speed();
    m_spriteSpeed.x = static_cast<float>(m_spriteSpeed.x + (Random::rand() * 4.0 / twoToThe31 - 2));
    m_spriteSpeed.y = static_cast<float>(m_spriteSpeed.y + (Random::rand() * 4.0 / twoToThe31 - 2));
    linkBetween(prev, next);
    m_size = roidSize;
    return this;
}

// Every asteroid, fragments included, reads its own copy of the picture.
void ZDRoid::loadImage()
{
    Bundle* programBundle = Bundle::bundleForClass(typeid(*this));
    std::string fileName = programBundle->pathForResource("roid", "tiff");
    m_spriteImage = Ref<Image>::adopt((new Image)->initWithContentsOfFile(fileName));
}

void ZDRoid::linkBetween(ZDRoid* prev, ZDRoid* next)
{
    m_prevSprite = prev;
    if (prev)
        prev->setNextSprite(this);
    m_nextSprite = next;
    if (next)
        next->setPrevSprite(this);
}

void ZDRoid::destroy()
{
    auto* prev = static_cast<ZDRoid*>(m_prevSprite);
    auto* next = static_cast<ZDRoid*>(m_nextSprite);
    View* field = superview();
    auto* gameView = dynamic_cast<ZDGameView*>(field);

    ZDRoid* newRoid = m_size == 1 ? nullptr : (new ZDRoid)->initAfterDestruction(this, prev, next);
    if (!newRoid) {
        // A small asteroid simply leaves the list; so does a larger one whose fragments
        // cannot be made, rather than leave the list pointing at it.
        if (prev)
            prev->setNextSprite(next);
        else if (gameView)
            gameView->setFirstRoid(next);
        if (next)
            next->setPrevSprite(prev);
    } else {
        if (field)
            field->addSubview(newRoid);
        ZDRoid* prevRoid = newRoid;
        if (!prev && gameView)
            gameView->setFirstRoid(newRoid);
        for (int32_t i = 0; i < fragmentBound(); i = i + 1) {
            newRoid = (new ZDRoid)->initAfterDestruction(this, prevRoid, next);
            // A fragment that cannot be made ends the break-up; the list stays whole.
            if (!newRoid)
                break;
            if (field)
                field->addSubview(newRoid);
            prevRoid = newRoid;
        }
    }
    // Only now may the asteroid leave the field: the fragments went in through it.
    removeFromSuperview();
    autorelease();
}

int32_t ZDRoid::size()
{
    return m_size;
}
