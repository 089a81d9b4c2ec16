/*
 * Tests one ship on a play field by sending it keys and running its update tick by tick, with no
 * game around it. A key press or release changes the ship's key state and may play a sound;
 * turning, thrust and firing follow at the next update, so a test sends the key first and updates
 * after it. TestPlayer sets the inner state directly to reach headings, speeds and counts that
 * would take long or cannot be had from keys. The parameterised suites hold exact expected speeds,
 * where the rounding of single floats counts.
 */
#include "tests/support/GameFixture.h"
#include "tests/support/Rendering.h"

#include <cmath>

namespace {

// A ship whose heading a test can set, for headings the keys cannot reach.
struct TestPlayer : ZDPlayer {
    // Stored as given, with no turn applied: keys move the heading by 10 from 90, so 45 can be had
    // just this way.
    void setHeading(int32_t angle) { m_currentAngle = angle; }
    void setAge(int32_t age) { m_age = age; }
    void setUpdateCycle(int32_t cycle) { m_updateCycle = cycle; }
    void setSpeed(Point speed) { m_spriteSpeed = speed; }
};

}

// A ship on the play field, outside any game: the tests drive its update directly.
class Ship : public GameFixture {
protected:
    Ship()
    {
        // The reference from new stays with the fixture, and the field takes another through
        // addSubview. The destructor therefore has to do both, remove the ship and release it.
        m_ship = static_cast<TestPlayer*>(static_cast<ZDPlayer*>((new TestPlayer)->init()));
        m_gameView->addSubview(m_ship);
    }
    // Needs a live ship in m_ship, so a test that lets its ship be freed must put another in its
    // place.
    ~Ship() override
    {
        m_ship->removeFromSuperview();
        m_ship->release();
    }

    void update(int count = 1)
    {
        // Delivers the updates one at a time, as separate turns of the run loop, and not count
        // updates inside one turn.
        for (int i = 0; i < count; ++i)
            RunLoop::deliver([this] { m_ship->update(); });
    }
    // released is false for a press and true for a release. The ship does not turn, move or fire
    // until the next update.
    void key(uint16_t code, bool released)
    {
        RunLoop::deliver([this, code, released] { m_ship->handleKey(code, released); });
    }
    // Lists the shots from the newest to the oldest. The pointers are not retained, so they hold
    // good until an update lets a shot expire.
    std::vector<ZDShot*> shotList() const
    {
        std::vector<ZDShot*> list;
        for (ZDSprite* shot = m_ship->firstShot(); shot; shot = shot->nextSprite())
            list.push_back(static_cast<ZDShot*>(shot));
        return list;
    }

    TestPlayer* m_ship;
};

TEST_F(Ship, StartsAtTheCentreFacingUpAtRestAndShielded)
{
    EXPECT_EQ(m_ship->spriteLoc(), (Point { 320, 240 }));
    // The 50 by 50 frame is centred on the location: 320 - 25 = 295 and 240 - 25 = 215. Bounds
    // starting at -25 put the ship's own origin at its centre.
    EXPECT_EQ(m_ship->frame(), Rect(295, 215, 50, 50));
    EXPECT_EQ(m_ship->bounds(), Rect(-25, -25, 50, 50));
    EXPECT_EQ(m_ship->currentAngle(), 90);
    EXPECT_EQ(m_ship->spriteSpeed(), (Point { 0, 0 }));
    // A held fire key needs the counter to reach 7, so starting at 10 lets the first update with
    // the key down fire.
    EXPECT_EQ(m_ship->updateCycle(), 10);
    EXPECT_EQ(m_ship->numShots(), 0);
    EXPECT_EQ(m_ship->firstShot(), nullptr);
    EXPECT_TRUE(m_ship->shielded());
    EXPECT_NE(m_ship->spriteImage(), nullptr);
}

TEST_F(Ship, IsShieldedForItsFirstFiftyNineUpdates)
{
    update(59);
    EXPECT_TRUE(m_ship->shielded());
    // The sixtieth update is the first that leaves the ship without its shield.
    update();
    EXPECT_FALSE(m_ship->shielded());
}

struct TurnCase {
    const char* name;
    int32_t from;
    uint16_t key;
    int32_t to;
    friend void PrintTo(const TurnCase& row, std::ostream* out) { *out << row.name; }
};

class ShipTurn : public Ship, public testing::WithParamInterface<TurnCase> { };

// A turn adds or takes 10, and the remainder by 360 keeps its sign: 350 + 10 gives 0 and -350 - 10
// gives 0, but 0 - 10 stays -10 and does not become 350. Headings below zero are therefore normal
// values.
TEST_P(ShipTurn, KeepsTheSignOfTheSum)
{
    m_ship->setHeading(GetParam().from);
    key(GetParam().key, false);
    update();
    EXPECT_EQ(m_ship->currentAngle(), GetParam().to);
}

INSTANTIATE_TEST_SUITE_P(Headings, ShipTurn,
    testing::Values(TurnCase { "LeftFrom350", 350, LeftKey, 0 }, TurnCase { "RightFrom0", 0, RightKey, -10 },
        TurnCase { "RightFromMinus350", -350, RightKey, 0 }, TurnCase { "LeftFromMinus10", -10, LeftKey, 0 },
        TurnCase { "RightFromMinus340", -340, RightKey, -350 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Ship, APressOfOneTurnKeyClearsTheOtherAndAReleaseOnlyItsOwn)
{
    key(LeftKey, false);
    key(RightKey, false);
    update();
    EXPECT_EQ(m_ship->currentAngle(), 80) << "left held and right pressed turns right";
    // Had the left key still counted as down, this update would turn the ship back from 80 to 90.
    key(RightKey, true);
    update();
    EXPECT_EQ(m_ship->currentAngle(), 80) << "left is no longer down after right was pressed";
    EXPECT_FALSE(m_ship->leftKeyPressed());
}

struct ThrustCase {
    const char* name;
    int32_t heading;
    int ticksToCap;
    float x;
    float y;
    friend void PrintTo(const ThrustCase& row, std::ostream* out) { *out << row.name; }
};

class ShipThrust : public Ship, public testing::WithParamInterface<ThrustCase> { };

// A step is 0.2 along the heading, added to both components. If one then truncates to 7, the whole
// step is undone on both. At heading 45 a step is about 0.1414 on each axis: 49 of them give
// 6.9296, and the fiftieth would give 7.071.
TEST_P(ShipThrust, StopsAtTheCapWithTheWholeStepTakenBack)
{
    const ThrustCase& row = GetParam();
    m_ship->setHeading(row.heading);
    key(ThrustKey, false);
    update(row.ticksToCap);
    EXPECT_EQ(m_ship->spriteSpeed(), (Point { row.x, row.y }));
    update(20);
    EXPECT_EQ(m_ship->spriteSpeed(), (Point { row.x, row.y })) << "every later step is taken back";
}

// At heading 60 forty steps give about 4.0 and 6.928; the forty-first would take y to 7.10 and is
// undone, so x stays near 4 though it is far below the cap. The numbers are what single floats add
// up to, so a changed order of additions can break them.
INSTANTIATE_TEST_SUITE_P(Headings, ShipThrust,
    testing::Values(ThrustCase { "Heading0", 0, 35, 6.9999976f, 0.0f }, ThrustCase { "Heading45", 45, 49, 6.929645f, 6.929645f },
        ThrustCase { "HeadingMinus10", -10, 35, 6.893653f, -1.2155373f },
        ThrustCase { "Heading200", 200, 37, -6.9537272f, -2.530949f },
        // The take-back starts from the speed as stored: the component below the cap crossed
        // 4 on the way up, so its rounding does not undo and it comes back one place off.
        ThrustCase { "Heading60", 60, 41, 3.9999986f, 6.928201f }, ThrustCase { "Heading30", 30, 41, 6.928201f, 3.9999986f },
        ThrustCase { "Heading150", 150, 41, -6.928201f, 3.9999986f }, ThrustCase { "Heading240", 240, 41, -3.9999986f, -6.928201f },
        ThrustCase { "Heading300", 300, 41, 3.9999986f, -6.928201f }, ThrustCase { "HeadingMinus150", -150, 41, -6.928201f, -3.9999986f }),
    [](const auto& info) { return std::string(info.param.name); });

// One thrust tick from a speed near the cap, after the turn that the key gives.
struct NearCapCase {
    const char* name;
    Point speed;
    int32_t heading;
    uint16_t turnKey; // 0: no turn
    Point after;
    friend void PrintTo(const NearCapCase& row, std::ostream* out) { *out << row.name; }
};

class ShipThrustNearTheCap : public Ship, public testing::WithParamInterface<NearCapCase> { };

// The turn comes before the thrust within one update, so the step follows the new heading.
TEST_P(ShipThrustNearTheCap, RoundsEveryStepAsItIsStored)
{
    const NearCapCase& row = GetParam();
    m_ship->setSpeed(row.speed);
    m_ship->setHeading(row.heading);
    if (row.turnKey)
        key(row.turnKey, false);
    key(ThrustKey, false);
    update();
    EXPECT_EQ(m_ship->spriteSpeed(), row.after);
}

// With { 6.99, 6.99 } at heading 170, x would fall to 6.79 but y would rise to 7.02, so both are
// put back. The row that turns right to -10 depends on the turn coming first: at heading 0 the
// step would leave y alone and be kept. The two rows just below the cap stay under 7, as 6.85 +
// 0.1414 = 6.9914, and are kept as well.
INSTANTIATE_TEST_SUITE_P(Speeds, ShipThrustNearTheCap,
    testing::Values(
        // x truncates to 7 after the turn to 30, so both go back; y had crossed 0.2 upwards.
        NearCapCase { "TurnLeftTo30", { 6.958103f, 0.20313366f }, 20, LeftKey, { 6.958103f, 0.20313367f } },
        NearCapCase { "Heading210", { -6.958103f, -0.20313366f }, 210, 0, { -6.958103f, -0.20313367f } },
        NearCapCase { "HeadingMinus30", { 6.958103f, -0.20313366f }, -30, 0, { 6.958103f, -0.20313367f } },
        NearCapCase { "HeadingMinus220", { -6.848432f, 0.1319631f }, -220, 0, { -6.848432f, 0.13196312f } },
        NearCapCase { "HeadingMinus160", { -6.9650874f, -0.9714776f }, -160, 0, { -6.9650874f, -0.9714777f } },
        NearCapCase { "BothNear7Heading45", { 6.9f, 6.9f }, 45, 0, { 6.9f, 6.9f } },
        NearCapCase { "BothNear7Heading170", { 6.99f, 6.99f }, 170, 0, { 6.99f, 6.99f } },
        NearCapCase { "BothNearMinus7Heading225", { -6.95f, -6.95f }, 225, 0, { -6.95f, -6.95f } },
        NearCapCase { "BothNearMinus7TurnRightToMinus10", { -6.99f, -6.99f }, 0, RightKey, { -6.99f, -6.99f } },
        NearCapCase { "JustBelowTheCapHeading135", { -6.85f, 6.85f }, 135, 0, { -6.991421f, 6.991421f } },
        NearCapCase { "JustBelowTheCapHeadingMinus45", { 6.8f, -6.81f }, -45, 0, { 6.9414215f, -6.9514213f } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Ship, ThrustBelowTheCapAddsTwoTenthsAlongTheHeading)
{
    m_ship->setHeading(0);
    key(ThrustKey, false);
    // 34 steps of 0.2 come to about 6.8. The thirty-fifth is still accepted because the rounded
    // sum stays a little below 7.
    update(34);
    EXPECT_LT(m_ship->spriteSpeed().x, 6.9999976f);
    update();
    EXPECT_EQ(m_ship->spriteSpeed().x, 6.9999976f);
}

TEST_F(Ship, ThrustThatLowersACappedComponentIsAccepted)
{
    m_ship->setHeading(0);
    key(ThrustKey, false);
    // 35 updates reach the cap and the other five are taken back, so the speed is steady before
    // the ship is turned round.
    update(40);
    float capped = m_ship->spriteSpeed().x;
    m_ship->setHeading(180);
    update();
    EXPECT_LT(m_ship->spriteSpeed().x, capped);
    EXPECT_NEAR(m_ship->spriteSpeed().x, capped - 0.2f, 1e-5);
}

// The shot starts 25 from the centre, at y = 265, and its own first update in the same tick moves
// it on by 4 to 269. That is also why its age is already 1.
TEST_F(Ship, FirstShotLeavesTheRimAndMovesOnTheTickItIsFired)
{
    key(FireKey, false);
    update();
    auto shots = shotList();
    ASSERT_EQ(shots.size(), 1u);
    ZDShot* shot = shots[0];
    EXPECT_EQ(shot->superview(), m_gameView);
    EXPECT_EQ(shot->spriteSpeed().y, 4.0f);
    // The cosine of 90 degrees is not quite zero in floating point, as pi is rounded; times 4 it
    // leaves about 2.4e-16.
    EXPECT_NEAR(shot->spriteSpeed().x, 2.4e-16, 1e-17);
    EXPECT_EQ(shot->spriteLoc(), (Point { 320, 269 }));
    EXPECT_EQ(shot->age(), 1);
    EXPECT_EQ(m_ship->numShots(), 1);
    EXPECT_EQ(m_ship->updateCycle(), 0);
}

// The first shot expires on tick 51, so from then on fewer than five are out. Running to tick 60
// shows that the lock holds because the key is still down, not because the limit is still met.
TEST_F(Ship, HeldFireShootsEverySeventhTickUntilFiveAreOutThenLocks)
{
    key(FireKey, false);
    std::vector<int> firedOn;
    for (int tick = 1; tick <= 60; ++tick) {
        ZDShot* before = m_ship->firstShot();
        update();
        // A new head of the list counts as a shot just fired if its age is 1, since a shot has its
        // first update in the tick that makes it.
        if (m_ship->firstShot() != before && m_ship->firstShot() && m_ship->firstShot()->age() == 1)
            firedOn.push_back(tick);
        if (tick == 30) {
            EXPECT_EQ(m_ship->updateCycle(), -1) << "locked on tick 30";
        }
    }
    EXPECT_EQ(firedOn, (std::vector<int> { 1, 8, 15, 22, 29 }));
    EXPECT_EQ(m_ship->updateCycle(), -1) << "still locked while the key stays down";

    key(FireKey, true);
    EXPECT_EQ(m_ship->updateCycle(), 0) << "a release ends the lock";
}

TEST_F(Ship, AShotThatCannotBeMadeIsNotFiredAndTheNextTickTriesAgain)
{
    key(FireKey, false);
    update();
    ZDShot* first = m_ship->firstShot();
    update(6);
    ASSERT_EQ(m_ship->updateCycle(), 6);

    // Makes the next view initialisation fail, which is that of the shot due on this update. Just
    // one fails, so the try after it succeeds.
    View::failOneInitialisationAfter(0);
    update();
    EXPECT_EQ(shotList(), (std::vector<ZDShot*> { first }));
    EXPECT_EQ(first->prevSprite(), nullptr);
    // The counter went from 6 to 7 and was not reset, as no shot was fired. A reset to 0 would
    // have put off the next try by seven ticks.
    EXPECT_EQ(m_ship->updateCycle(), 7);
    EXPECT_EQ(m_gameView->subviews().size(), 2u) << "the ship and its one shot";

    update();
    auto shots = shotList();
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_EQ(shots[1], first);
    EXPECT_EQ(first->prevSprite(), shots[0]);
    EXPECT_EQ(m_ship->updateCycle(), 0);
}

// Years of play: the counters stop at their largest value, so an old ship never turns
// shielded again and an idle fire counter still lets the next press fire.
TEST_F(Ship, ItsCountersStopAtTheirLargestValue)
{
    // One below the largest int32_t: the first update reaches 2147483647, and the second would
    // overflow if the counters did not stop there.
    m_ship->setAge(2147483646);
    m_ship->setUpdateCycle(2147483646);
    update(2);
    EXPECT_EQ(m_ship->age(), 2147483647);
    EXPECT_FALSE(m_ship->shielded());
    EXPECT_EQ(m_ship->updateCycle(), 2147483647);

    key(FireKey, false);
    update();
    EXPECT_EQ(shotList().size(), 1u);
    EXPECT_EQ(m_ship->updateCycle(), 0);
}

TEST_F(Ship, ShotsExpireOnTheirFiftyFirstUpdateAndAreCountedOnThatTick)
{
    key(FireKey, false);
    update();
    // Released at once, so that the list holds a single shot through the 49 updates that follow.
    key(FireKey, true);
    update(49);
    ZDShot* shot = m_ship->firstShot();
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->age(), 50);

    // The next update takes the shot off the field and out of the list; this reference keeps it
    // alive for the check of its superview.
    shot->retain();
    update();
    EXPECT_EQ(m_ship->firstShot(), nullptr);
    EXPECT_EQ(shot->superview(), nullptr);
    // The count is taken while the shot is still in the list, so it drops to 0 one update later.
    EXPECT_EQ(m_ship->numShots(), 1) << "the expiring shot is still counted";
    update();
    EXPECT_EQ(m_ship->numShots(), 0);
    shot->release();
}

TEST_F(Ship, TheOldestShotLeavesTheTailOfTheList)
{
    key(FireKey, false);
    update(15); // shots on updates 1, 8 and 15
    key(FireKey, true);
    ASSERT_EQ(shotList().size(), 3u);
    // 15 + 36 = 51 updates in all. The shot from update 1 has its last here, while the one from
    // update 8 would go on update 58, so two remain and their links have to close over the lost
    // tail.
    update(36); // the first shot's 51st update
    auto shots = shotList();
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_EQ(shots[0]->prevSprite(), nullptr);
    EXPECT_EQ(shots[1]->prevSprite(), shots[0]);
    EXPECT_EQ(shots[1]->nextSprite(), nullptr);
}

// The sounds come from the presses themselves, without an update. A second press of thrust with no
// release between plays again; releases and the turn key are silent.
TEST_F(Ship, KeysPlayTheirSoundsOnEveryPress)
{
    key(ThrustKey, false);
    key(ThrustKey, false);
    key(FireKey, false);
    key(FireKey, true);
    key(ThrustKey, true);
    key(LeftKey, false);
    EXPECT_EQ(takeSounds(), (std::vector<std::string> { "Basso", "Basso", "Pop" }));
}

TEST_F(Ship, OtherKeysChangeNothingAndPlayNothing)
{
    for (uint16_t code : { 0, 48, 50, 122, 125, 127, 0xffff }) {
        key(code, false);
        key(code, true);
    }
    // A key that was wrongly taken for a turn or for fire would show its effect on the heading or
    // the shots in this update.
    update();
    EXPECT_FALSE(m_ship->leftKeyPressed() || m_ship->rightKeyPressed() || m_ship->upKeyPressed() || m_ship->fireKeyPressed());
    EXPECT_EQ(m_ship->currentAngle(), 90);
    EXPECT_EQ(m_ship->firstShot(), nullptr);
    EXPECT_TRUE(takeSounds().empty());
}

// Thrust and fire act on whether the key is down at the update, so a press that is over by then
// has played its sound but does nothing else.
TEST_F(Ship, ThrustAndFireBetweenTwoTicksMoveAndFireNothing)
{
    key(ThrustKey, false);
    key(ThrustKey, true);
    key(FireKey, false);
    key(FireKey, true);
    update();
    EXPECT_EQ(m_ship->spriteSpeed(), (Point { 0, 0 }));
    EXPECT_EQ(m_ship->firstShot(), nullptr);
    EXPECT_EQ(takeSounds(), (std::vector<std::string> { "Basso", "Pop" }));
}

TEST_F(Ship, ItsShotsLeaveTheFieldWithIt)
{
    key(FireKey, false);
    update(8);
    ASSERT_EQ(shotList().size(), 2u);
    size_t subviewsWithShots = m_gameView->subviews().size();
    // The fixture still holds the ship, so this removal does not free it and takes just one
    // subview away: its two shots stay on the field.
    RunLoop::deliver([this] {
        m_ship->retain();
        m_ship->removeFromSuperview();
        m_ship->release();
    });
    EXPECT_EQ(m_gameView->subviews().size(), subviewsWithShots - 1);
    int64_t before = Object::liveObjects();
    m_gameView->addSubview(m_ship);
    m_ship->release(); // the fixture's reference goes: the ship is held by the field only
    // Now the field's reference is the last one, so the removal frees the ship, and its shots
    // leave the field with it.
    RunLoop::deliver([this] { m_ship->removeFromSuperview(); });
    EXPECT_TRUE(m_gameView->subviews().empty()) << "the shots left with the ship";
    EXPECT_LT(Object::liveObjects(), before);
    // The fixture's tear-down must not touch the freed ship.
    m_ship = static_cast<TestPlayer*>(static_cast<ZDPlayer*>((new TestPlayer)->init()));
    m_gameView->addSubview(m_ship);
}

// The ring is a yellow circle of diameter 46 about the centre, over the ship's picture.
TEST_F(Ship, DrawsTheShieldRingWhileShieldedOnly)
{
    // Looks in 24 directions, 15 degrees apart, for a yellowish pixel at the ring's radius of 23
    // or half a pixel either side, and returns in how many it found one.
    auto ringPixel = [this](const QImage& image) {
        int yellow = 0;
        for (int degrees = 0; degrees < 360; degrees += 15) {
            double a = degrees * M_PI / 180;
            bool found = false;
            for (double r : { 22.5, 23.0, 23.5 }) {
                QColor colour = pixelAt(image, 320 + r * std::cos(a), 240 + r * std::sin(a));
                found = found || (colour.red() > 100 && colour.green() > 100 && colour.blue() < colour.red() / 2);
            }
            yellow += found;
        }
        return yellow;
    };
    // The black ground cannot pass the test for yellow, so a direction counts only where something
    // bright was drawn.
    QImage shielded = renderView(m_gameView, Qt::black);
    // Leaves room for four directions out of 24 to miss, as the match depends on how the edge
    // pixels are drawn.
    EXPECT_GE(ringPixel(shielded), 20);
    // Sixty updates end the shield. The ship is at rest, so it is still at 320, 240 and the same
    // circle can be looked at again.
    update(60);
    m_ship->setHeading(90);
    QImage unshielded = renderView(m_gameView, Qt::black);
    EXPECT_LE(ringPixel(unshielded), 2);
}
