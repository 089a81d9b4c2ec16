/*
 * Fires shots into the game view and checks their placing, links, flight, ageing, wrapping and
 * failed creation. The fixture's fire makes a shot through its initialiser, puts it in the view
 * and notes it; the fixture's destructor takes the noted shots out and releases them, so a test
 * uses the pointers without releasing them. Tests step time by calling update themselves, which
 * makes the expected positions and ages exact.
 */
#include "tests/support/GameFixture.h"

namespace {

// The destructor writes false rather than the former value, so the end of a nested one would
// switch failures off for the outer one too.
struct FailingInitialisations {
    FailingInitialisations() { View::setInitialisationsFail(true); }
    ~FailingInitialisations() { View::setInitialisationsFail(false); }
};

}

// Shots made as the ship makes them, on the game view's play field.
class Shot : public GameFixture {
protected:
    ~Shot() override
    {
        for (ZDShot* shot : m_made) {
            // Two references are let go here: the view's by the removal, the creator's by the
            // release.
            shot->removeFromSuperview();
            shot->release();
        }
    }

    ZDShot* fire(ZDShot* next, Point at, Point speed)
    {
        ZDShot* shot = (new ZDShot)->initWithNext(next, at, speed);
        // A failed initialiser gives null, which is kept out of the view and the list, so the
        // destructor needs no null check.
        if (shot) {
            m_gameView->addSubview(shot);
            m_made.push_back(shot);
        }
        return shot;
    }

    std::vector<ZDShot*> m_made;
};

TEST_F(Shot, IsAnUnturnedEightPointSquareCentredOnTheFirePoint)
{
    ZDShot* shot = fire(nullptr, { 100, 200 }, { 3, -2 });
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->frame(), Rect(96, 196, 8, 8));
    EXPECT_EQ(shot->centrePoint(), (Point { 100, 200 }));
    EXPECT_EQ(shot->bounds(), Rect(-4, -4, 8, 8));
    EXPECT_EQ(shot->radius(), 4.0f);
    EXPECT_EQ(shot->speed(), (Point { 3, -2 }));
    EXPECT_EQ(shot->currentAngle(), 0);
    EXPECT_EQ(shot->rotateSpeed(), 0);
    EXPECT_EQ(shot->age(), 0);
    EXPECT_NE(shot->spriteImage(), nullptr) << "the shot picture is among the resources";
}

TEST_F(Shot, FliesStraightAtItsFireSpeedWithoutTurning)
{
    ZDShot* shot = fire(nullptr, { 100, 200 }, { 3, -2 });
    // Ten steps add up to 100 + 10 * 3 = 130 and 200 - 10 * 2 = 180.
    for (int i = 0; i < 10; ++i)
        shot->update();
    EXPECT_EQ(shot->centrePoint(), (Point { 130, 180 }));
    EXPECT_EQ(shot->frame(), Rect(126, 176, 8, 8));
    EXPECT_EQ(shot->speed(), (Point { 3, -2 }));
    EXPECT_EQ(shot->currentAngle(), 0);
}

TEST_F(Shot, WithNoNextHasNeitherLink)
{
    ZDShot* shot = fire(nullptr, { 100, 200 }, { 0, 0 });
    EXPECT_EQ(shot->nextSprite(), nullptr);
    EXPECT_EQ(shot->prevSprite(), nullptr);
}

TEST_F(Shot, GoesInFrontOfTheHeadItIsGiven)
{
    ZDShot* oldest = fire(nullptr, { 100, 200 }, { 0, 0 });
    ZDShot* middle = fire(oldest, { 110, 200 }, { 0, 0 });
    ZDShot* newest = fire(middle, { 120, 200 }, { 0, 0 });

    EXPECT_EQ(newest->prevSprite(), nullptr);
    EXPECT_EQ(newest->nextSprite(), middle);
    EXPECT_EQ(middle->prevSprite(), newest);
    EXPECT_EQ(middle->nextSprite(), oldest) << "the old head keeps its own next link";
    EXPECT_EQ(oldest->prevSprite(), middle);
    EXPECT_EQ(oldest->nextSprite(), nullptr);
    // The two are the creator's and the view's; newest's next and oldest's prev also point here,
    // and would make it 4 if links retained.
    EXPECT_EQ(middle->retainCount(), 2) << "links hold no reference";
}

TEST_F(Shot, ExpiresOnItsFiftyFirstUpdateAndStaysExpired)
{
    ZDShot* shot = fire(nullptr, { 100, 200 }, { 1, 0 });
    for (int update = 1; update <= 50; ++update) {
        SCOPED_TRACE(update);
        EXPECT_FALSE(shot->update());
        EXPECT_EQ(shot->age(), update);
    }
    EXPECT_TRUE(shot->update());
    EXPECT_EQ(shot->age(), 51);
    EXPECT_EQ(shot->centrePoint().x, 151.0f) << "the expiring update moves it too";
    EXPECT_TRUE(shot->update());
    EXPECT_EQ(shot->age(), 52);
}

struct ShotWrapCase {
    const char* name;
    Point at;
    Point speed;
    Point after;
    friend void PrintTo(const ShotWrapCase& row, std::ostream* out) { *out << row.name; }
};

class ShotWrap : public Shot, public testing::WithParamInterface<ShotWrapCase> { };

TEST_P(ShotWrap, ComesInAtTheOppositeEdgeInOneUpdate)
{
    const ShotWrapCase& row = GetParam();
    ZDShot* shot = fire(nullptr, row.at, row.speed);
    EXPECT_FALSE(shot->update());
    EXPECT_EQ(shot->centrePoint(), row.after);
    EXPECT_EQ(shot->frame().origin, (Point { row.after.x - 4, row.after.y - 4 }));
}

// With a radius of 4 on a 640 by 480 field, a centre wraps once past 644, 484 or -4: 639 + 6 = 645
// comes back at -4, while 638 + 6 = 644 still touches the edge and stays.
INSTANTIATE_TEST_SUITE_P(Edges, ShotWrap,
    testing::Values(ShotWrapCase { "RightToLeft", { 639, 240 }, { 6, 0 }, { -4, 240 } },
        ShotWrapCase { "LeftToRight", { 1, 240 }, { -6, 0 }, { 644, 240 } },
        ShotWrapCase { "TopToBottom", { 320, 479 }, { 0, 6 }, { 320, -4 } },
        ShotWrapCase { "BottomToTop", { 320, 1 }, { 0, -6 }, { 320, 484 } },
        ShotWrapCase { "StillTouchingTheRightEdge", { 638, 240 }, { 6, 0 }, { 644, 240 } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Shot, FailedInitialisationGivesNoneAndLeavesTheHeadAlone)
{
    ZDShot* head = fire(nullptr, { 100, 200 }, { 0, 0 });
    ZDShot* other = fire(nullptr, { 300, 200 }, { 0, 0 });
    head->setPrevSprite(other); // a link that a failed shot must not change
    // Counted once head and other exist, so what is left to change the number is the failed shot
    // and whatever its initialiser made.
    int64_t live = Object::liveObjects();
    ZDShot* shot;
    {
        FailingInitialisations failing;
        shot = (new ZDShot)->initWithNext(head, { 50, 50 }, { 1, 1 });
    }
    EXPECT_EQ(shot, nullptr);
    EXPECT_EQ(head->prevSprite(), other) << "the head is not linked to a shot that was never made";
    EXPECT_EQ(head->nextSprite(), nullptr);
    EXPECT_EQ(Object::liveObjects(), live) << "the failed shot is freed and no image was kept";
}
