/*
 * Checks the motion that sprites share: moving, wrapping at the field's edges, spinning,
 * colliding, linking and asking for redisplay. Tests make a TestSprite through the fixture, write
 * its speed, spin, angle or centre directly, call update and compare the results; the tables of
 * cases feed the parameterised tests one row at a time. The centre is the exact position and keeps
 * its fraction, while the frame is worked out from it on whole points at each update. Redisplay is
 * observed by putting a recorder in as the view's display host for the length of one update.
 */
#include "tests/support/GameFixture.h"

#include <ostream>

namespace {

// A sprite whose motion a test can set; the game's own sprites choose theirs in their
// initialisers.
struct TestSprite : ZDSprite {
    void setSpeed(Point speed) { m_spriteSpeed = speed; }
    void setSpin(int32_t spin) { m_rotateSpeed = spin; }
    void setAngle(int32_t angle) { m_currentAngle = angle; }
    // Writes the centre alone; the frame follows at the next update. The collision tests leave
    // that update out, since collision goes by the centres.
    void setLoc(Point loc) { m_spriteLoc = loc; }
};

// Every view initialisation fails while one of these lives.
struct FailingInitialisations {
    FailingInitialisations() { View::setInitialisationsFail(true); }
    ~FailingInitialisations() { View::setInitialisationsFail(false); }
};

TestSprite* makeSprite(const Rect& frame)
{
    // The initialiser's result has the base type. The cast back relies on it being the object just
    // made or null, and a null stays null.
    return static_cast<TestSprite*>((new TestSprite)->initWithFrame(frame));
}

// A square frame of the given width centred on the point.
Rect centredFrame(Point centre, float width)
{
    // The initialiser takes a frame and finds the centre itself, so the corner is half a width
    // back: a centre of (664, 240) and a width of 50 give the corner (639, 215).
    return Rect(centre.x - width / 2, centre.y - width / 2, width, width);
}

// Every redisplay request that reaches the top view, in its coordinates.
class RedisplayRecorder : public DisplayHost {
public:
    void viewNeedsDisplayInRect(const Rect& rect) override { m_rects.push_back(rect); }
    // Kept in order of arrival, which the tests rely on to tell the old area from the new one.
    std::vector<Rect> m_rects;
};

}

// Failures show rectangles by their numbers (points: the fixture's printer).
void PrintTo(const Rect& rect, std::ostream* out)
{
    *out << "(" << rect.origin.x << ", " << rect.origin.y << ", " << rect.size.width << ", " << rect.size.height << ")";
}

// Sprites on the game view's play field; each test releases its own sprites, and the
// fixture checks that nothing outlives it.
class Sprite : public GameFixture {
protected:
    Ref<TestSprite> make(const Rect& frame, bool inPlay = true)
    {
        // adopt takes over the creator's reference without adding one, so a sprite in play has a
        // count of 2: this one and the view's.
        auto sprite = Ref<TestSprite>::adopt(makeSprite(frame));
        if (sprite && inPlay)
            m_gameView->addSubview(sprite.get());
        return sprite;
    }
};

TEST_F(Sprite, StartsCentredOnItsFrameAndKeepsAFractionalOriginUntilItsFirstUpdate)
{
    auto sprite = make(Rect(10.5f, 20.25f, 50, 50));
    ASSERT_TRUE(sprite);
    EXPECT_EQ(sprite->centrePoint(), (Point { 35.5f, 45.25f }));
    EXPECT_EQ(sprite->frame(), Rect(10.5f, 20.25f, 50, 50));
    EXPECT_EQ(sprite->bounds(), Rect(-25, -25, 50, 50));
    EXPECT_EQ(sprite->radius(), 25.0f);
    EXPECT_EQ(sprite->speed(), (Point { 0, 0 }));
    EXPECT_EQ(sprite->rotateSpeed(), 0);
    EXPECT_EQ(sprite->currentAngle(), 0);
    EXPECT_EQ(sprite->nextSprite(), nullptr);
    EXPECT_EQ(sprite->prevSprite(), nullptr);
    EXPECT_EQ(sprite->spriteImage(), nullptr);

    // The speed is still zero, so the centre stays while the corner is worked out anew: 35.5 - 25
    // = 10.5 goes down to 10, and 45.25 - 25 = 20.25 to 20.
    sprite->update();
    EXPECT_EQ(sprite->frame(), Rect(10, 20, 50, 50)) << "the first update puts the frame on whole points";
    EXPECT_EQ(sprite->centrePoint(), (Point { 35.5f, 45.25f })) << "the centre keeps its fraction";
}

TEST_F(Sprite, LinksAreStoredAsGiven)
{
    auto first = make(Rect(0, 0, 10, 10));
    auto second = make(Rect(0, 0, 10, 10));
    // Each setter writes one side only, so a two-way link takes both calls; first's prev stays
    // null throughout.
    first->setNextSprite(second.get());
    second->setPrevSprite(first.get());
    EXPECT_EQ(first->nextSprite(), second.get());
    EXPECT_EQ(second->prevSprite(), first.get());
    EXPECT_EQ(first->prevSprite(), nullptr);
    EXPECT_EQ(second->retainCount(), 2) << "a link holds no reference: the creator's and the view's only";
    first->setNextSprite(nullptr);
    EXPECT_EQ(first->nextSprite(), nullptr);
}

// One update's worth of motion: start is the centre beforehand, centre and frameOrigin are what
// must be found afterwards.
struct WrapCase {
    const char* name;
    float width;
    Point start;
    Point speed;
    Point centre;
    Point frameOrigin;
    friend void PrintTo(const WrapCase& row, std::ostream* out) { *out << row.name; }
};

class SpriteWrap : public Sprite, public testing::WithParamInterface<WrapCase> { };

TEST_P(SpriteWrap, LandsJustOutsideTheOppositeEdgeOnlyWhenWhollyOut)
{
    const WrapCase& row = GetParam();
    auto sprite = make(centredFrame(row.start, row.width));
    sprite->setSpeed(row.speed);
    sprite->update();
    EXPECT_EQ(sprite->centrePoint().x, row.centre.x);
    EXPECT_EQ(sprite->centrePoint().y, row.centre.y);
    EXPECT_EQ(sprite->frame().origin, row.frameOrigin);
    EXPECT_EQ(sprite->speed(), row.speed) << "wrapping keeps the speed";
}

// With a radius of 25 the centre may reach -25 or 665 across and -25 or 505 up, and wraps only
// beyond that. The landing place is the opposite limit itself, not the limit plus the excess: 664
// + 6 = 670 lands at -25, not at -20. Each axis is judged by itself, so a corner exit wraps both.
// For the sprite of width 8 the right limit is 644, and 643 + 1.5 = 644.5 passes it.
INSTANTIATE_TEST_SUITE_P(Edges, SpriteWrap,
    testing::Values(WrapCase { "TouchingTheLeftEdgeStays", 50, { -25, 240 }, { 0, 0 }, { -25, 240 }, { -50, 215 } },
        WrapCase { "WhollyLeftGoesRight", 50, { -25.5f, 240 }, { 0, 0 }, { 665, 240 }, { 640, 215 } },
        WrapCase { "TouchingTheRightEdgeStays", 50, { 665, 240 }, { 0, 0 }, { 665, 240 }, { 640, 215 } },
        WrapCase { "WhollyRightGoesLeft", 50, { 665.5f, 240 }, { 0, 0 }, { -25, 240 }, { -50, 215 } },
        WrapCase { "TouchingTheBottomStays", 50, { 320, -25 }, { 0, 0 }, { 320, -25 }, { 295, -50 } },
        WrapCase { "WhollyBelowGoesToTheTop", 50, { 320, -25.5f }, { 0, 0 }, { 320, 505 }, { 295, 480 } },
        WrapCase { "TouchingTheTopStays", 50, { 320, 505 }, { 0, 0 }, { 320, 505 }, { 295, 480 } },
        WrapCase { "WhollyAboveGoesToTheBottom", 50, { 320, 505.5f }, { 0, 0 }, { 320, -25 }, { 295, -50 } },
        WrapCase { "OvershootRightIsDropped", 50, { 664, 240 }, { 6, 0 }, { -25, 240 }, { -50, 215 } },
        WrapCase { "OvershootLeftIsDropped", 50, { -24, 240 }, { -6, 0 }, { 665, 240 }, { 640, 215 } },
        WrapCase { "OvershootUpIsDropped", 50, { 320, 504 }, { 0, 6 }, { 320, -25 }, { 295, -50 } },
        WrapCase { "LeavingTheTopRightCornerWrapsBothAxes", 50, { 664, 504 }, { 6, 6 }, { -25, -25 }, { -50, -50 } },
        WrapCase { "LeavingTheBottomLeftCornerWrapsBothAxes", 50, { -24, -24 }, { -6, -6 }, { 665, 505 }, { 640, 480 } },
        WrapCase { "InsideTheFieldJustMoves", 50, { 320, 240 }, { 1.25f, -2.5f }, { 321.25f, 237.5f }, { 296, 212 } },
        WrapCase { "SmallSpriteUsesItsOwnRadius", 8, { 643, 240 }, { 1.5f, 0 }, { -4, 240 }, { -8, 236 } }),
    [](const auto& info) { return std::string(info.param.name); });

struct OriginCase {
    const char* name;
    float width;
    Point loc;
    Point frameOrigin;
    friend void PrintTo(const OriginCase& row, std::ostream* out) { *out << row.name; }
};

class SpriteFrameOrigin : public Sprite, public testing::WithParamInterface<OriginCase> { };

TEST_P(SpriteFrameOrigin, IsTheCornerRoundedDownToWholePoints)
{
    const OriginCase& row = GetParam();
    auto sprite = make(Rect(0, 0, row.width, row.width));
    // The frame was made at the origin, so a right answer after the update shows that the corner
    // comes from the centre and not from the earlier frame.
    sprite->setLoc(row.loc);
    sprite->update();
    EXPECT_EQ(sprite->frame().origin, row.frameOrigin);
    EXPECT_EQ(sprite->frame().size, (Size { row.width, row.width }));
    EXPECT_EQ(sprite->centrePoint(), row.loc) << "the centre keeps its fraction";
}

// The negative row tells rounding down from truncation: 2.5 - 4 = -1.5 must give -2 and 3.99 - 4 =
// -0.01 must give -1, where truncation would give -1 and 0.
INSTANTIATE_TEST_SUITE_P(Corners, SpriteFrameOrigin,
    testing::Values(OriginCase { "FractionIsDropped", 8, { 100.7f, 50.2f }, { 96, 46 } },
        OriginCase { "NegativeGoesTowardsMinusInfinity", 8, { 2.5f, 3.99f }, { -2, -1 } },
        OriginCase { "WholeCornerStays", 50, { 125, 75 }, { 100, 50 } }),
    [](const auto& info) { return std::string(info.param.name); });

struct AngleCase {
    const char* name;
    int32_t angle;
    int32_t spin;
    int32_t after;
    friend void PrintTo(const AngleCase& row, std::ostream* out) { *out << row.name; }
};

class SpriteAngle : public Sprite, public testing::WithParamInterface<AngleCase> { };

TEST_P(SpriteAngle, KeepsTheSignOfTheSum)
{
    const AngleCase& row = GetParam();
    auto sprite = make(Rect(100, 100, 20, 20));
    sprite->setAngle(row.angle);
    sprite->setSpin(row.spin);
    sprite->update();
    EXPECT_EQ(sprite->currentAngle(), row.after);
    EXPECT_EQ(sprite->rotateSpeed(), row.spin);
}

// The sum is reduced as C++'s % 360 does it, keeping the sign: 350 + 20 = 370 gives 10, but 10 -
// 20 stays -10 and does not become 350. The row with 720 and no spin shows that the reduction
// happens even when nothing turns.
INSTANTIATE_TEST_SUITE_P(Spins, SpriteAngle,
    testing::Values(AngleCase { "PastAFullTurn", 350, 20, 10 }, AngleCase { "BelowZeroStaysNegative", 10, -20, -10 },
        AngleCase { "NegativePastAFullTurn", -350, -20, -10 }, AngleCase { "TwoTurnsWithoutSpinComesToZero", 720, 0, 0 },
        AngleCase { "JustUnderAFullTurn", 351, 8, 359 }, AngleCase { "JustUnderAFullTurnBackwards", -351, -8, -359 },
        AngleCase { "ExactlyAFullTurn", 352, 8, 0 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Sprite, SpinsOnEveryUpdate)
{
    auto sprite = make(Rect(100, 100, 20, 20));
    sprite->setSpin(-7);
    // The reduction takes place on the way: the 52nd update reaches -364 and leaves -4, and eight
    // more of -7 end at -60.
    for (int i = 0; i < 60; ++i)
        sprite->update();
    EXPECT_EQ(sprite->currentAngle(), -60) << "-420 is -60 after truncating division";
}

struct CollisionCase {
    const char* name;
    Point small;
    Point large;
    bool collide;
    friend void PrintTo(const CollisionCase& row, std::ostream* out) { *out << row.name; }
};

class SpriteCollision : public Sprite, public testing::WithParamInterface<CollisionCase> { };

// Radii 4 and 25: the circles overlap while the centres are less than 29 apart.
TEST_P(SpriteCollision, OverlapsOnlyWhenCloserThanTheSumOfTheRadii)
{
    const CollisionCase& row = GetParam();
    auto small = make(Rect(0, 0, 8, 8));
    auto large = make(Rect(0, 0, 50, 50));
    small->setLoc(row.small);
    large->setLoc(row.large);
    // Asked both ways round, as the answer must not depend on which sprite is asked. Both frames
    // still lie at the origin and overlap, so the rows that expect false prove that the centres
    // decide.
    EXPECT_EQ(small->checkCollision(large.get()), row.collide);
    EXPECT_EQ(large->checkCollision(small.get()), row.collide);
}

// The touching rows are exact in floats: 20 * 20 + 21 * 21 = 841 = 29 * 29, and touching does not
// count. Just inside, 400 + 120.9's 20.9 squared, 436.81, makes 836.81, which is below 841.
INSTANTIATE_TEST_SUITE_P(Distances, SpriteCollision,
    testing::Values(CollisionCase { "Coincident", { 100, 100 }, { 100, 100 }, true },
        CollisionCase { "JustInside", { 100, 100 }, { 128.9f, 100 }, true },
        CollisionCase { "ExactlyTouching", { 100, 100 }, { 129, 100 }, false },
        CollisionCase { "ExactlyTouchingDiagonally", { 100, 100 }, { 120, 121 }, false },
        CollisionCase { "JustInsideDiagonally", { 100, 100 }, { 120, 120.9f }, true },
        CollisionCase { "FarApart", { 10, 10 }, { 600, 400 }, false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Sprite, NeverCollidesOutOfPlayOrWithNoOtherSprite)
{
    auto inPlay = make(Rect(100, 100, 50, 50));
    // The same frame as inPlay, so the circles coincide and being outside the view is the one
    // reason left not to collide.
    auto outOfPlay = make(Rect(100, 100, 50, 50), false);
    EXPECT_FALSE(inPlay->checkCollision(outOfPlay.get()));
    EXPECT_FALSE(outOfPlay->checkCollision(inPlay.get()));
    EXPECT_FALSE(inPlay->checkCollision(nullptr));
    EXPECT_FALSE(outOfPlay->checkCollision(nullptr));

    auto removed = make(Rect(100, 100, 50, 50));
    EXPECT_TRUE(inPlay->checkCollision(removed.get()));
    // This drops the view's reference only; the Ref still holds the sprite, so it can be asked
    // afterwards.
    removed->removeFromSuperview();
    EXPECT_FALSE(inPlay->checkCollision(removed.get())) << "once out of the view it collides no more";
    EXPECT_FALSE(removed->checkCollision(inPlay.get()));
}

TEST_F(Sprite, UpdateAsksForTheOldAndTheNewAreaOnly)
{
    auto sprite = make(Rect(100, 100, 20, 20));
    sprite->setSpeed({ 3.5f, -2.25f });
    // Put in place after the sprite was added, so that a request made by the adding cannot be
    // taken for one of the update's.
    RedisplayRecorder recorder;
    m_gameView->setDisplayHost(&recorder);

    sprite->update();
    // The recorder is a local that goes before the fixture does, so the view must let go of it
    // before the test ends, also ahead of an ASSERT that may return early.
    m_gameView->setDisplayHost(nullptr);
    ASSERT_EQ(recorder.m_rects.size(), 2u);
    EXPECT_EQ(recorder.m_rects[0], Rect(100, 100, 20, 20)) << "the old frame";
    // The centre goes from (110, 110) to (113.5, 107.75); less the half width of 10 the corner is
    // (103.5, 97.75), rounded down to (103, 97).
    EXPECT_EQ(recorder.m_rects[1], Rect(103, 97, 20, 20)) << "the new frame";
}

TEST_F(Sprite, UpdateOfAWrappingSpriteAsksForBothEnds)
{
    auto sprite = make(centredFrame({ 664, 240 }, 50));
    sprite->update(); // onto whole points first
    sprite->setSpeed({ 6, 0 });
    RedisplayRecorder recorder;
    m_gameView->setDisplayHost(&recorder);
    sprite->update();
    m_gameView->setDisplayHost(nullptr);
    // 664 + 6 = 670 is past 665, so the centre lands at -25 and the frame at -50. The two areas
    // lie at opposite ends of the field and are asked for separately, not as one rectangle
    // spanning it.
    EXPECT_EQ(recorder.m_rects, (std::vector<Rect> { Rect(639, 215, 50, 50), Rect(-50, 215, 50, 50) }));
}

TEST_F(Sprite, OutsideAnyViewStillMovesAndAsksForNothing)
{
    auto sprite = make(Rect(100, 100, 20, 20), false);
    RedisplayRecorder recorder;
    m_gameView->setDisplayHost(&recorder);
    sprite->setSpeed({ 5, 5 });
    sprite->setSpin(3);
    sprite->update();
    m_gameView->setDisplayHost(nullptr);
    EXPECT_EQ(sprite->centrePoint(), (Point { 115, 115 }));
    EXPECT_EQ(sprite->frame().origin, (Point { 105, 105 }));
    EXPECT_EQ(sprite->currentAngle(), 3);
    EXPECT_TRUE(recorder.m_rects.empty());
}

TEST_F(Sprite, FailedViewInitialisationGivesNoneAndFreesTheSprite)
{
    // Taken before the sprite is made, so an equal count afterwards means the failed initialiser
    // released the object it was called on; the test holds only the null result and could not free
    // it.
    int64_t before = Object::liveObjects();
    ZDSprite* sprite;
    {
        FailingInitialisations failing;
        sprite = (new TestSprite)->initWithFrame(Rect(0, 0, 10, 10));
    }
    EXPECT_EQ(sprite, nullptr);
    EXPECT_EQ(Object::liveObjects(), before);
}
