/*
 * Checks the whole life of an asteroid: spawning, linking into the game view's list, breaking up
 * into fragments and being freed. Random draws are queued before the call that uses them, in the
 * order the code takes them, and a sentinel queued last shows through the remaining count whether
 * too many or too few were taken. `append` builds a list in play, `destroy` or an initialiser
 * changes it, and `walk` reads it back with its links checked. Tests of ownership drain the
 * autorelease pool first, then compare counts of live objects around the step under test.
 */
#include "tests/support/GameFixture.h"
#include "Platform/Random.h"

#include <algorithm>
#include <array>

namespace {

// A draw r acts as the fraction r / 2^31 of a range, so these are 0.5, 0.25 and 0.75. `largest`
// falls just short of 1, yet it reaches the top of a range once the result is rounded: 360
// degrees, or a speed of 3.
constexpr int32_t half = 1 << 30;
constexpr int32_t quarter = 1 << 29;
constexpr int32_t threeQuarters = 3 * (1 << 29);
constexpr int32_t largest = 2147483647;
// Never asked for: what is left of it shows how many draws were taken.
constexpr int32_t sentinel = 12345;

// Every view initialisation fails while one of these is switched on.
class FailingInitialisations {
public:
    // The switch is global to all views, so it has to be off again before later code makes a view.
    // Tests therefore keep the object in a small block of its own.
    explicit FailingInitialisations(bool on = true) { set(on); }
    // Sets the switch to off whatever it was before, so two of these must not overlap: the first
    // to end would also end the failures of the other.
    ~FailingInitialisations() { View::setInitialisationsFail(false); }
    void set(bool on) { View::setInitialisationsFail(on); }
};

// Makes view initialisations fail from the first redisplay request on: adding the first
// fragment to the field asks for one, so the fragments after it cannot be made.
class FailAfterFirstRedisplay : public DisplayHost {
public:
    // Later requests set the switch again, which changes nothing.
    void viewNeedsDisplayInRect(const Rect&) override { m_failing.set(true); }

private:
    // Starts switched off, so the first fragment can still be made. As a member it also turns the
    // failures off when the host goes.
    FailingInitialisations m_failing { false };
};

// The four draws of a fragment that keeps its parent's speed; its angle draw comes first.
std::vector<int32_t> fragment(int32_t angleDraw = 0)
{
    // A half in the other places means no spin (0.5 * 16 - 8 = 0) and no offset to either speed
    // (0.5 * 4 - 2 = 0).
    return { angleDraw, half, half, half };
}

}

// Asteroids on a real game view. The list that a test builds is the game view's asteroid
// list, so the game view gives up every asteroid in it when it goes.
class Roid : public GameFixture {
protected:
    // A large asteroid at rest, on the bottom edge at `place`, not in play.
    ZDRoid* makeLarge(ZDRoid* prev = nullptr, ZDRoid* next = nullptr, int32_t place = half)
    {
        // The draws must be queued before the initialiser runs, since it takes them at once. The
        // caller owns the result and must release it or leave it to the game view's list.
        Random::queue(largeRoidDraws(Edge::Bottom, place));
        return (new ZDRoid)->initWithPrev(prev, next);
    }

    // An asteroid of the given size at the end of the game view's list, in play.
    ZDRoid* append(int32_t size, int32_t place = half)
    {
        // Finds the last asteroid by walking the list, or null when the list is empty.
        ZDRoid* tail = m_gameView->firstRoid();
        while (tail && tail->nextSprite())
            tail = static_cast<ZDRoid*>(tail->nextSprite());
        // Only a large asteroid can be linked straight away. For a smaller one the large one is
        // just a starting point, and it stays unlinked so that it never shows up in the list.
        ZDRoid* roid = makeLarge(size == 3 ? tail : nullptr, nullptr, place);
        // Smaller asteroids come only from a larger one, so this breaks down one size at a time.
        // For size 1 it goes 3, 2, 1: the medium one is made without neighbours, and just the
        // final one, where `roid->size() - 1 == size`, is linked to the tail.
        while (roid->size() > size) {
            Random::queue(fragment());
            ZDRoid* smaller = (new ZDRoid)->initAfterDestruction(roid, roid->size() - 1 == size ? tail : nullptr, nullptr);
            // The larger one was never on the field or in the list, so the creator's reference is
            // the only one to give up.
            roid->release();
            roid = smaller;
        }
        m_gameView->addSubview(roid);
        // An initialiser links neighbours but never sets the head, so the first asteroid of an
        // empty list has to be set here. Without this the list would stay empty to the game view.
        if (!tail)
            m_gameView->setFirstRoid(roid);
        // The creator's reference is not released here: it becomes the list's, which the game view
        // gives up at the end. Callers must not release the result.
        return roid;
    }

    // The list read from its head, with every back link checked on the way.
    std::vector<ZDRoid*> walk() const
    {
        std::vector<ZDRoid*> list = roids();
        // Uses expectations rather than assertions, so the list is returned even when a back link
        // is wrong and the caller can go on to compare its order.
        for (size_t i = 0; i < list.size(); ++i) {
            ZDSprite* expectedPrev = i == 0 ? nullptr : list[i - 1];
            EXPECT_EQ(list[i]->prevSprite(), expectedPrev) << "back link of asteroid " << i;
        }
        return list;
    }

    // Compares pointers only, so it can also be asked about an asteroid that has already left the
    // field.
    bool inGameView(View* view) const
    {
        const auto& subviews = m_gameView->subviews();
        return std::find(subviews.begin(), subviews.end(), view) != subviews.end();
    }
};

// One row of queued draws and the asteroid they must give. Positions and speeds are compared
// exactly, so the fractional values in the rows are single-precision results, not approximations.
struct SpawnCase {
    const char* name;
    std::array<int32_t, 7> draws;
    Point origin;
    Point centre;
    int32_t angle;
    int32_t spin;
    Point speed;
    // GoogleTest picks this up to print a row by name in its messages instead of dumping its
    // bytes.
    friend void PrintTo(const SpawnCase& row, std::ostream* out) { *out << row.name; }
};

class RoidSpawn : public Roid, public testing::WithParamInterface<SpawnCase> { };

// Draws in order: pair of edges, place along the edge, which edge, angle, spin, x speed, y speed.
TEST_P(RoidSpawn, TakesSevenDrawsInOrder)
{
    const SpawnCase& row = GetParam();
    Random::queue({ row.draws.begin(), row.draws.end() });
    Random::queue({ sentinel });
    ZDRoid* roid = (new ZDRoid)->initWithPrev(nullptr, nullptr);
    ASSERT_NE(roid, nullptr);
    // Just the sentinel may be left. A count of 0 would mean that an eighth draw was taken, and 2
    // or more that some draw was skipped.
    EXPECT_EQ(Random::queuedCount(), 1u) << "seven draws exactly";
    EXPECT_EQ(roid->frame(), Rect(row.origin, { 60, 60 }));
    EXPECT_EQ(roid->centrePoint().x, row.centre.x);
    EXPECT_EQ(roid->centrePoint().y, row.centre.y);
    // The bounds put the zero point of the asteroid's own coordinates at its centre, while the
    // frame gives its lower left corner on the field.
    EXPECT_EQ(roid->bounds(), Rect(-30, -30, 60, 60));
    EXPECT_EQ(roid->currentAngle(), row.angle);
    EXPECT_EQ(roid->rotateSpeed(), row.spin);
    EXPECT_EQ(roid->speed().x, row.speed.x);
    EXPECT_EQ(roid->speed().y, row.speed.y);
    EXPECT_EQ(roid->size(), 3);
    EXPECT_EQ(roid->radius(), 30.0f);
    EXPECT_NE(roid->spriteImage(), nullptr);
    EXPECT_EQ(roid->prevSprite(), nullptr);
    EXPECT_EQ(roid->nextSprite(), nullptr);
    roid->release();
}

// Place adds up to 540 to x, or up to 380 to y, from a start of 20: a half gives 290 or 210. Angle
// is r * 360 / 2^31 rounded, spin is r * 16 / 2^31 rounded and then less 8, speed is r * 6 / 2^31
// - 3. A spin draw of 67108864 gives 0.5, rounded to 1, so -7; rounding after the subtraction
// would turn -7.5 into -8. An edge draw that reaches a half picks the left and right pair, or the
// top or right edge within a pair.
INSTANTIATE_TEST_SUITE_P(Draws, RoidSpawn,
    testing::Values(
        SpawnCase { "BottomEdgeMidway", { 0, half, 0, 0, half, half, half }, { 290, 20 }, { 320, 50 }, 0, 0, { 0, 0 } },
        SpawnCase { "TopEdgeLeftEndHighestAngleAndSpin", { 0, 0, half, largest, largest, 0, largest }, { 20, 400 }, { 50, 430 }, 360, 8, { -3, 3 } },
        SpawnCase { "LeftEdgeMidwayLowestSpin", { half, half, 0, half, 0, quarter, threeQuarters }, { 20, 210 }, { 50, 240 }, 180, -8, { -1.5f, 1.5f } },
        // 22.5 and 0.5 round away from zero.
        SpawnCase { "RightEdgeTopEndHalvesRoundAway", { largest, largest, largest, 134217728, 67108864, 1095513148, 2028277857 }, { 560, 400 },
            { 590, 430 }, 23, -7, { 0.060828376561403275f, 2.666942834854126f } },
        SpawnCase { "BottomPlaceInDoublePrecision", { 0, 1143881027, 0, 0, half, half, half }, { 307.6369934082031f, 20 },
            { 337.6369934082031f, 50 }, 0, 0, { 0, 0 } },
        SpawnCase { "RightPlaceInDoublePrecision", { largest, 1143881027, largest, 0, half, half, half }, { 560, 222.41122436523438f },
            { 590, 252.41122436523438f }, 0, 0, { 0, 0 } },
        // 1073741791 is 1073741760 in single precision, below a half of 2^31; 1073741793 rounds to it.
        SpawnCase { "JustBelowHalfInSinglePrecision", { 1073741791, 0, 1073741791, 0, half, half, half }, { 20, 20 }, { 50, 50 }, 0, 0, { 0, 0 } },
        SpawnCase { "RoundsToHalfInSinglePrecision", { 1073741793, 0, 1073741793, 0, half, half, half }, { 560, 20 }, { 590, 50 }, 0, 0, { 0, 0 } }),
    [](const auto& info) { return std::string(info.param.name); });

// Goes through the eight combinations of lowest and highest values for the three draws that decide
// the position.
TEST_F(Roid, SpawnsInsideTheFieldForEveryExtremeDraw)
{
    for (int32_t edges : { 0, largest })
        for (int32_t place : { 0, largest })
            for (int32_t which : { 0, largest }) {
                SCOPED_TRACE(testing::Message() << "edges " << edges << " place " << place << " which " << which);
                // The last four draws set angle, spin and speed and have no part in the position,
                // so zeros will do.
                Random::queue({ edges, place, which, 0, 0, 0, 0 });
                ZDRoid* roid = (new ZDRoid)->initWithPrev(nullptr, nullptr);
                ASSERT_NE(roid, nullptr);
                Point origin = roid->frame().origin;
                EXPECT_GE(origin.x, 20.0f);
                EXPECT_LE(origin.x, 560.0f);
                EXPECT_GE(origin.y, 20.0f);
                EXPECT_LE(origin.y, 400.0f);
                // Exact comparison works here because the highest place draw, just under 560 in
                // double precision, becomes exactly 560 when stored as a float.
                EXPECT_TRUE(origin.x == 20 || origin.x == 560 || origin.y == 20 || origin.y == 400) << "on an edge line";
                roid->release();
            }
}

// The initialiser updates both neighbours itself, so the caller has no links to mend. Setting the
// head remains the caller's task.
TEST_F(Roid, SpawnLinksItselfBetweenItsNeighboursButNeverBecomesTheHead)
{
    ZDRoid* first = append(3);
    ZDRoid* last = append(3);
    ZDRoid* between = makeLarge(first, last);
    ASSERT_NE(between, nullptr);
    m_gameView->addSubview(between);
    EXPECT_EQ(first->nextSprite(), between);
    EXPECT_EQ(between->prevSprite(), first);
    EXPECT_EQ(between->nextSprite(), last);
    EXPECT_EQ(last->prevSprite(), between);
    EXPECT_EQ(walk(), (std::vector<ZDRoid*> { first, between, last }));
    EXPECT_EQ(between->retainCount(), 2) << "the creator's reference and the view's; links hold none";

    // This one is in no list, so nobody else will give up its reference and the test releases it
    // itself.
    ZDRoid* alone = makeLarge(nullptr, nullptr);
    EXPECT_EQ(m_gameView->firstRoid(), first);
    alone->release();
}

// Draws in order: angle, spin, offset to the x speed, offset to the y speed. No place is drawn,
// since a fragment takes its position from its parent.
struct FragmentCase {
    const char* name;
    std::array<int32_t, 4> draws;
    int32_t angle;
    int32_t spin;
    Point speed;
    friend void PrintTo(const FragmentCase& row, std::ostream* out) { *out << row.name; }
};

class RoidFragment : public Roid, public testing::WithParamInterface<FragmentCase> { };

// The parent is at (320, 50) and moves by (0.060828376561403275, 2.666942834854126); each
// fragment adds an offset to that speed in double precision.
TEST_P(RoidFragment, TakesFourDrawsAndStartsOnTheParentsCentre)
{
    const FragmentCase& row = GetParam();
    // The last two arguments are the parent's speed draws: 1095513148 * 6 / 2^31 - 3 is about
    // 0.0608, and 2028277857 gives about 2.6669 in the same way.
    Random::queue(largeRoidDraws(Edge::Bottom, half, 1095513148, 2028277857));
    ZDRoid* parent = (new ZDRoid)->initWithPrev(nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    Random::queue({ row.draws.begin(), row.draws.end() });
    Random::queue({ sentinel });
    ZDRoid* piece = (new ZDRoid)->initAfterDestruction(parent, nullptr, nullptr);
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(Random::queuedCount(), 1u) << "four draws exactly";
    EXPECT_EQ(piece->size(), 2);
    // A medium asteroid is 40 wide, so its corner lies 20 below and to the left of the shared
    // centre (320, 50).
    EXPECT_EQ(piece->frame(), Rect(300, 30, 40, 40));
    EXPECT_EQ(piece->centrePoint(), (Point { 320, 50 }));
    EXPECT_EQ(piece->bounds(), Rect(-20, -20, 40, 40));
    EXPECT_EQ(piece->currentAngle(), row.angle);
    EXPECT_EQ(piece->rotateSpeed(), row.spin);
    EXPECT_EQ(piece->speed().x, row.speed.x);
    EXPECT_EQ(piece->speed().y, row.speed.y);
    EXPECT_NE(piece->spriteImage(), nullptr);
    EXPECT_NE(piece->spriteImage(), parent->spriteImage()) << "each asteroid reads its own picture";
    EXPECT_EQ(parent->speed(), (Point { 0.060828376561403275f, 2.666942834854126f })) << "the parent is left as it was";
    piece->release();
    parent->release();
}

// Each speed offset is r * 4 / 2^31 - 2, so it runs from -2 to 2. In the last row 242886303 gives
// about -1.5476, and added to the parent's 0.0608 that makes -1.4868. Angle and spin follow the
// same rules as for a large asteroid.
INSTANTIATE_TEST_SUITE_P(Draws, RoidFragment,
    testing::Values(FragmentCase { "NoOffset", { 0, half, half, half }, 0, 0, { 0.060828376561403275f, 2.666942834854126f } },
        FragmentCase { "LowestDraws", { 0, 0, 0, 0 }, 0, -8, { -1.9391716718673706f, 0.666942834854126f } },
        FragmentCase { "HighestDraws", { largest, largest, largest, largest }, 360, 8, { 2.060828447341919f, 4.666942596435547f } },
        FragmentCase { "SumInDoublePrecision", { 134217728, 67108864, 242886303, 1550730039 }, 23, -7,
            { -1.4867606163024902f, 3.5554025173187256f } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Roid, FragmentOfAMediumAsteroidIsSmallAndCentredOnIt)
{
    // This place puts the centre at an x of about 337.637, so the centring is tried on a
    // coordinate that is not a whole number.
    ZDRoid* medium = append(2, 1143881027);
    Point centre = medium->centrePoint();
    Random::queue(fragment());
    ZDRoid* piece = (new ZDRoid)->initAfterDestruction(medium, nullptr, nullptr);
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(piece->size(), 1);
    EXPECT_EQ(piece->frame(), Rect(centre.x - 10, centre.y - 10, 20, 20));
    EXPECT_EQ(piece->centrePoint(), centre);
    EXPECT_EQ(piece->radius(), 10.0f);
    piece->release();
}

// Loop-bound draws: k = roundtol(r * 3 / 2^31), drawn anew at every test of the loop.
struct BreakUpCase {
    // `boundDraws` holds one draw for each test of the loop, including the last one, which ends
    // it. The first fragment is made before any test, so even a single 0 gives one fragment.
    const char* name;
    std::vector<int32_t> boundDraws;
    size_t fragments;
    friend void PrintTo(const BreakUpCase& row, std::ostream* out) { *out << row.name; }
};

class RoidBreakUp : public Roid, public testing::WithParamInterface<BreakUpCase> { };

TEST_P(RoidBreakUp, MakesFragmentsWhileTheCountIsBelowAFreshBound)
{
    const BreakUpCase& row = GetParam();
    ZDRoid* before = append(3, 0);
    ZDRoid* hit = append(3, half);
    ZDRoid* after = append(3, largest);

    // The n-th fragment's angle draw is n * 2^26, so its angle (0, 11, 23, 34) tells the order.
    std::vector<int32_t> draws = fragment(0);
    // Lays the draws out as the loop takes them: a fragment's four, a bound, the next fragment's
    // four, and so on. The last bound stops the loop, so no fragment follows it. Three bounds make
    // 4 + 1 + 4 + 1 + 4 + 1 = 15 draws.
    for (size_t test = 0; test < row.boundDraws.size(); ++test) {
        draws.push_back(row.boundDraws[test]);
        if (test + 1 < row.boundDraws.size())
            draws.insert(draws.end(), { static_cast<int32_t>((test + 1) << 26), half, half, half });
    }
    Random::queue(draws);
    Random::queue({ sentinel });
    hit->destroy();

    // Each fragment costs its own four draws and the loop bound drawn after it.
    EXPECT_EQ(Random::queuedCount(), 1u) << "five draws for each fragment";
    std::vector<ZDRoid*> list = walk();
    ASSERT_EQ(list.size(), row.fragments + 2);
    EXPECT_EQ(list.front(), before);
    EXPECT_EQ(list.back(), after);
    const int32_t angles[] = { 0, 11, 23, 34 };
    for (size_t i = 0; i < row.fragments; ++i) {
        SCOPED_TRACE(testing::Message() << "fragment " << i);
        ZDRoid* piece = list[i + 1];
        EXPECT_EQ(piece->currentAngle(), angles[i]) << "fragments stand in the order they were made";
        EXPECT_EQ(piece->size(), 2);
        EXPECT_EQ(piece->frame(), Rect(300, 30, 40, 40));
        EXPECT_EQ(piece->superview(), m_gameView);
    }
}

// After the n-th fragment another one is made if n - 1 is below the new bound. Bounds 2, 2, 0 give
// 0 < 2, 1 < 2, then 2 < 0 fails, so three fragments. A bound is at most 3, so the test after the
// fourth fragment, 3 < 3, fails and four is the most. The draw 357913941 gives just under 0.5 and
// so 0, while 357913942 gives just over it and so 1.
INSTANTIATE_TEST_SUITE_P(Bounds, RoidBreakUp,
    testing::Values(BreakUpCase { "FirstBoundZeroMakesOne", { 0 }, 1 }, BreakUpCase { "JustBelowHalfRoundsToZero", { 357913941 }, 1 },
        BreakUpCase { "HalfRoundsUpToOne", { 357913942, 0 }, 2 }, BreakUpCase { "BoundOneTwice", { quarter, quarter }, 2 },
        BreakUpCase { "BoundTwoTwiceThenZero", { half, half, 0 }, 3 }, BreakUpCase { "BoundThreeThenZero", { largest, 0 }, 2 },
        BreakUpCase { "BoundTwoThenOne", { half, quarter }, 2 }, BreakUpCase { "BoundThreeEveryTimeMakesTheMost", { largest, largest, largest, largest }, 4 },
        BreakUpCase { "RisingBounds", { quarter, half, largest, largest }, 4 }),
    [](const auto& info) { return std::string(info.param.name); });

// The position of the asteroid to be destroyed. The order must match the name table in
// `destroyCaseName`, which is indexed by these values.
enum class Place { Head, Middle, Tail, Only };

class RoidDestroy : public Roid, public testing::WithParamInterface<std::tuple<int32_t, Place>> { };

// Two fragments for a large or medium asteroid; a small one draws nothing.
TEST_P(RoidDestroy, PutsItsFragmentsInItsPlaceAndLeavesThePlayField)
{
    auto [size, place] = GetParam();
    bool hasPrev = place == Place::Middle || place == Place::Tail;
    bool hasNext = place == Place::Middle || place == Place::Head;
    ZDRoid* prev = hasPrev ? append(3, 0) : nullptr;
    ZDRoid* hit = append(size, half);
    ZDRoid* next = hasNext ? append(3, largest) : nullptr;
    Point centre = hit->centrePoint();

    // A small asteroid breaks into nothing, so a draw taken for it would use up the sentinel and
    // fail the count below.
    if (size > 1)
        Random::queue(fragmentDraws(2));
    Random::queue({ sentinel });
    hit->destroy();
    EXPECT_EQ(Random::queuedCount(), 1u);

    std::vector<ZDRoid*> list = walk();
    size_t fragments = size > 1 ? 2 : 0;
    // The flags count as 0 or 1: a large asteroid in the middle leaves 2 + 1 + 1 = 4, and a small
    // one on its own leaves an empty list.
    ASSERT_EQ(list.size(), fragments + hasPrev + hasNext);
    // When the head is destroyed, its first fragment becomes the new head, or the next asteroid if
    // there are no fragments. An emptied list must have a null head.
    EXPECT_EQ(m_gameView->firstRoid(), list.empty() ? nullptr : list.front());
    if (hasPrev) {
        EXPECT_EQ(list.front(), prev);
    }
    if (hasNext) {
        EXPECT_EQ(list.back(), next);
    }
    // The fragments start at index 1 when there is an asteroid before them, otherwise at 0.
    for (size_t i = hasPrev; i < hasPrev + fragments; ++i) {
        SCOPED_TRACE(testing::Message() << "fragment " << i - hasPrev);
        ZDRoid* piece = list[i];
        EXPECT_NE(piece, hit);
        EXPECT_EQ(piece->size(), size - 1);
        EXPECT_EQ(piece->centrePoint(), centre);
        EXPECT_EQ(piece->frame().size, (Size { 20.0f * (size - 1), 20.0f * (size - 1) }));
        EXPECT_EQ(piece->superview(), m_gameView);
        EXPECT_EQ(piece->retainCount(), 2) << "held by the list and by the view";
    }

    // Reading `hit` is still allowed because its last reference waits in the pool. The links go
    // one way now: it still names its neighbours, but they no longer name it, so a walk that
    // stands on it can carry on.
    EXPECT_EQ(hit->prevSprite(), prev) << "the destroyed asteroid keeps its links";
    EXPECT_EQ(hit->nextSprite(), next);
    EXPECT_EQ(hit->size(), size);
    EXPECT_EQ(hit->superview(), nullptr);
    EXPECT_FALSE(inGameView(hit));
    // Together with the checks above this shows that nothing but the listed asteroids is left on
    // the field.
    EXPECT_EQ(m_gameView->subviews().size(), list.size());
}

std::string destroyCaseName(const testing::TestParamInfo<std::tuple<int32_t, Place>>& info)
{
    // Gives names such as Size3AtMiddle, which must be unique within the suite.
    static const char* const places[] = { "Head", "Middle", "Tail", "Only" };
    return "Size" + std::to_string(std::get<0>(info.param)) + "At" + places[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(Places, RoidDestroy,
    testing::Combine(testing::Values(1, 2, 3), testing::Values(Place::Head, Place::Middle, Place::Tail, Place::Only)), destroyCaseName);

TEST_F(Roid, DestroyedAsteroidStaysReadableUntilThePoolDrains)
{
    ZDRoid* prev = append(3, half);
    ZDRoid* hit = append(1, half);
    ASSERT_NE(hit->spriteImage(), nullptr);
    EXPECT_EQ(hit->retainCount(), 2);
    EXPECT_TRUE(prev->checkCollision(hit)) << "the two overlap while both are in play";
    // Empties the pool first, so that the pending count and the live count below reflect `destroy`
    // alone.
    AutoreleasePool::drain();
    int64_t live = Object::liveObjects();

    hit->destroy();
    EXPECT_EQ(Object::liveObjects(), live) << "not freed yet";
    EXPECT_EQ(hit->retainCount(), 1) << "the view let go; the list's reference waits in the pool";
    EXPECT_EQ(AutoreleasePool::pendingCount(), 1u);
    EXPECT_EQ(hit->size(), 1);
    EXPECT_EQ(hit->prevSprite(), prev);
    EXPECT_FALSE(prev->checkCollision(hit)) << "out of play it collides with nothing";

    AutoreleasePool::drain();
    // From here on `hit` points to a freed object and must not be read.
    EXPECT_EQ(Object::liveObjects(), live - 2) << "the asteroid and its picture are freed";
    EXPECT_EQ(prev->nextSprite(), nullptr);
}

TEST_F(Roid, LargeAsteroidIsFreedAfterTheDrainWhileItsFragmentsStay)
{
    ZDRoid* hit = append(3, half);
    AutoreleasePool::drain();
    int64_t live = Object::liveObjects();
    Random::queue(fragmentDraws(3));
    hit->destroy();
    // The destroyed asteroid still counts here, since its last reference waits in the pool. Three
    // fragments with pictures add 6, and the drain then takes away 2, which leaves 4.
    EXPECT_EQ(Object::liveObjects(), live + 6) << "three fragments, each with its own picture";
    EXPECT_EQ(hit->retainCount(), 1);
    AutoreleasePool::drain();
    EXPECT_EQ(Object::liveObjects(), live + 4);
    for (ZDRoid* piece : walk())
        EXPECT_EQ(piece->retainCount(), 2);
}

TEST_F(Roid, FailedSpawnTakesThreeDrawsAndLinksNothing)
{
    ZDRoid* prev = append(3, 0);
    ZDRoid* next = append(3, largest);
    int64_t live = Object::liveObjects();
    // Seven draws for a full spawn and the sentinel. Three are used to find the position before
    // the view initialisation fails, which leaves five.
    Random::queue({ 0, half, 0, 0, 0, 0, 0, sentinel });
    ZDRoid* roid;
    {
        FailingInitialisations failing;
        roid = (new ZDRoid)->initWithPrev(prev, next);
    }
    EXPECT_EQ(roid, nullptr);
    EXPECT_EQ(Random::queuedCount(), 5u) << "the place was drawn; angle, spin and speed were not";
    EXPECT_EQ(prev->nextSprite(), next);
    EXPECT_EQ(next->prevSprite(), prev);
    // The count is back where it was, so the failed initialiser has disposed of the new object
    // itself and the caller has nothing to release.
    EXPECT_EQ(Object::liveObjects(), live);
}

TEST_F(Roid, FailedFragmentTakesNoDrawAndLinksNothing)
{
    ZDRoid* prev = append(3, 0);
    ZDRoid* parent = append(3, half);
    ZDRoid* next = append(3, largest);
    int64_t live = Object::liveObjects();
    Random::queue({ sentinel });
    ZDRoid* piece;
    {
        FailingInitialisations failing;
        piece = (new ZDRoid)->initAfterDestruction(parent, prev, next);
    }
    EXPECT_EQ(piece, nullptr);
    // Unlike a spawn, a fragment needs no draw to know its position, so the failure comes before
    // the first one.
    EXPECT_EQ(Random::queuedCount(), 1u);
    // The neighbours still name the parent: links may change only once the new asteroid really
    // exists.
    EXPECT_EQ(prev->nextSprite(), parent);
    EXPECT_EQ(next->prevSprite(), parent);
    EXPECT_EQ(Object::liveObjects(), live);
}

struct UnmadeFragmentCase {
    const char* name;
    bool hasPrev;
    bool hasNext;
    friend void PrintTo(const UnmadeFragmentCase& row, std::ostream* out) { *out << row.name; }
};

class RoidUnmadeFragment : public Roid, public testing::WithParamInterface<UnmadeFragmentCase> { };

// With no fragment to take its place, a large asteroid leaves the list as a small one would.
TEST_P(RoidUnmadeFragment, AsteroidLeavesTheListWhenItsFirstFragmentCannotBeMade)
{
    const UnmadeFragmentCase& row = GetParam();
    ZDRoid* prev = row.hasPrev ? append(3, 0) : nullptr;
    ZDRoid* hit = append(3, half);
    ZDRoid* next = row.hasNext ? append(3, largest) : nullptr;
    AutoreleasePool::drain();
    int64_t live = Object::liveObjects();
    Random::queue({ sentinel });
    {
        FailingInitialisations failing;
        hit->destroy();
    }
    // The break-up ends at the first failed fragment, before the loop is tested at all.
    EXPECT_EQ(Random::queuedCount(), 1u) << "no loop bound is drawn";
    std::vector<ZDRoid*> expected;
    if (prev)
        expected.push_back(prev);
    if (next)
        expected.push_back(next);
    // The neighbours must now be linked to each other; `walk` checks the back links and this
    // comparison the order.
    EXPECT_EQ(walk(), expected);
    EXPECT_EQ(m_gameView->firstRoid(), expected.empty() ? nullptr : expected.front());
    EXPECT_EQ(hit->superview(), nullptr);
    EXPECT_EQ(hit->size(), 3);
    AutoreleasePool::drain();
    EXPECT_EQ(Object::liveObjects(), live - 2);
}

INSTANTIATE_TEST_SUITE_P(Places, RoidUnmadeFragment,
    testing::Values(UnmadeFragmentCase { "Middle", true, true }, UnmadeFragmentCase { "Head", false, true },
        UnmadeFragmentCase { "Tail", true, false }, UnmadeFragmentCase { "Only", false, false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Roid, BreakUpStopsWithTheListWholeWhenALaterFragmentCannotBeMade)
{
    ZDRoid* prev = append(3, 0);
    ZDRoid* hit = append(3, half);
    ZDRoid* next = append(3, largest);
    Random::queue(fragment());
    Random::queue({ largest, sentinel }); // a bound of 3 asks for a second fragment
    {
        FailAfterFirstRedisplay host;
        // Attached only now, because adding the three asteroids above to the field would already
        // have asked for a redisplay and switched the failures on too early.
        m_gameView->setDisplayHost(&host);
        hit->destroy();
        // The host lives on the stack of this block, so the view must let go of it before the
        // block ends.
        m_gameView->setDisplayHost(nullptr);
    }

    EXPECT_EQ(Random::queuedCount(), 1u) << "the first fragment's draws and one bound";
    std::vector<ZDRoid*> list = walk();
    // The one fragment that was made stands alone between the old neighbours, and the asteroid
    // itself is gone, just as after a break-up that ended by its bound.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], prev);
    EXPECT_EQ(list[1]->size(), 2);
    EXPECT_EQ(list[1]->superview(), m_gameView);
    EXPECT_EQ(list[2], next);
    EXPECT_EQ(hit->superview(), nullptr);
}
