/*
 * Builds a playable game for each test, drives it through run loop events and a virtual clock, and
 * takes it down while checking for objects left behind. Keys and menu actions go through
 * RunLoop::deliver, ticks through the manual run loop, and the results are read back from the
 * view's sprite chains and the recorders. The free functions build the number sequences that
 * script asteroids and their fragments, so a test knows where each one starts and how it moves.
 */
#include "tests/support/GameFixture.h"

#include "Platform/Image.h"
#include "Platform/Random.h"
#include "Platform/ViewClass.h"

#include <limits>
#include <sstream>

GameFixture::GameFixture()
{
    // Images kept by name and objects still in the pool from earlier tests go before the count is
    // taken; otherwise their later release would upset the comparison at tear-down.
    Image::forgetNamedImages();
    AutoreleasePool::drain();
    m_objectsBefore = Object::liveObjects();
    Sound::setOutput(&m_sounds);
    m_gameView = makeGameView();
    m_gameView->connectOutlet("scoreDisplay", &m_scoreDisplay);
    m_gameView->connectOutlet("livesDisplay", &m_livesDisplay);
}

GameFixture::~GameFixture()
{
    // The order matters: the view goes first, then the pool lets go of what was autoreleased, and
    // the named images are forgotten before the count is compared. The sound output is unset while
    // m_sounds still exists, as the members are destroyed after this body.
    if (m_gameView)
        m_gameView->release();
    AutoreleasePool::drain();
    Sound::setOutput(nullptr);
    Image::forgetNamedImages();
    Random::clearQueue();
    EXPECT_EQ(Object::liveObjects(), m_objectsBefore) << "objects outlived the game";
}

ZDGameView* makeGameView(const std::string& pictureName)
{
    PropertyCoder coder;
    coder.setRect("frame", Rect(0, 0, 640, 480));
    if (!pictureName.empty())
        coder.setString("image", pictureName);
    View* view = ViewClass::allocate("ZDGameView");
    // Null both when the class name gives no view and when the view made is not a ZDGameView.
    return view ? dynamic_cast<ZDGameView*>(view->initWithCoder(&coder)) : nullptr;
}

void GameFixture::newGame()
{
    RunLoop::deliver([this] { m_gameView->newGame(nullptr); });
}

void GameFixture::pauseGame()
{
    RunLoop::deliver([this] { m_gameView->pauseGame(nullptr); });
}

void GameFixture::press(uint16_t key)
{
    RunLoop::deliver([this, key] { m_gameView->keyDown(KeyEvent(key)); });
}

void GameFixture::release(uint16_t key)
{
    RunLoop::deliver([this, key] { m_gameView->keyUp(KeyEvent(key)); });
}

void GameFixture::tick(int count)
{
    // The clock moves in separate steps, not one long jump: tick(3) is three advances of 30 ms.
    for (int i = 0; i < count; ++i)
        m_runLoop.advanceBy(tickNanoseconds);
}

std::vector<std::string> GameFixture::takeSounds()
{
    auto played = m_sounds.played();
    m_sounds.clear();
    return played;
}

std::vector<ZDRoid*> GameFixture::roids() const
{
    std::vector<ZDRoid*> list;
    for (ZDSprite* roid = m_gameView->firstRoid(); roid; roid = roid->nextSprite())
        list.push_back(static_cast<ZDRoid*>(roid));
    return list;
}

std::vector<ZDShot*> GameFixture::shots() const
{
    std::vector<ZDShot*> list;
    if (ZDPlayer* player = m_gameView->player()) {
        for (ZDSprite* shot = player->firstShot(); shot; shot = shot->nextSprite())
            list.push_back(static_cast<ZDShot*>(shot));
    }
    return list;
}

std::vector<int32_t> largeRoidDraws(Edge edge, int32_t place, int32_t xSpeedDraw, int32_t ySpeedDraw)
{
    bool horizontalEdge = edge == Edge::Bottom || edge == Edge::Top;
    bool secondEdge = edge == Edge::Top || edge == Edge::Right;
    // For Edge::Top and place p the draws are 0, p, drawOfHalf, 0, drawOfHalf and the two speeds;
    // for Edge::Left they start drawOfHalf, p, 0. The order must match the order in which the game
    // draws, since each number is taken by position.
    return { horizontalEdge ? 0 : drawOfHalf, place, secondEdge ? drawOfHalf : 0, 0, drawOfHalf, xSpeedDraw, ySpeedDraw };
}

std::vector<int32_t> fragmentDraws(int count)
{
    const std::vector<int32_t> fragment { 0, drawOfHalf, drawOfHalf, drawOfHalf };
    std::vector<int32_t> draws = fragment;
    // Each further fragment costs five numbers, the loop bound and its own four. A count of 2
    // gives 4 + 5 + 1 = 10 numbers, and a count below 1 gives the same as 1.
    for (int made = 1; made < count; ++made) {
        draws.push_back(largestDraw); // the loop bound comes out 3: one more fragment
        draws.insert(draws.end(), fragment.begin(), fragment.end());
    }
    draws.push_back(0); // a bound of 0 ends the break-up
    return draws;
}

void PrintTo(const Point& point, std::ostream* out)
{
    // Formatting in a stream of its own leaves the precision of the caller's stream as it was.
    std::ostringstream text;
    text.precision(std::numeric_limits<float>::max_digits10);
    text << '(' << point.x << ", " << point.y << ')';
    *out << text.str();
}
