/*
 * Plays the game one timer tick at a time and checks what a tick does to ships, asteroids, shots,
 * score, lives, sounds and levels. Random draws are queued before the code that uses them, so an
 * asteroid starts at a known place and speed and a test can work out the tick on which things
 * meet. takeSounds empties the list of sounds played, and the display recorders are cleared before
 * the part being checked, so later checks see just what followed.
 */
#include "tests/support/GameFixture.h"

#include "Platform/Image.h"
#include "Platform/Random.h"

#include <algorithm>

namespace {

using Sounds = std::vector<std::string>;

// The frame origin that a place draw gives on the bottom or top edge: 20 + 540 × r / 2^31.
constexpr int32_t centreOfTheTopEdge = drawOfHalf; // frame x 290, centre x 320
constexpr int32_t justUnderThree = largestDraw; // a speed draw of just under 3 points a tick

}

class GameTick : public GameFixture {
protected:
    // A new game whose three asteroids come from the given draws (seven each).
    void newGameWith(const std::vector<std::vector<int32_t>>& asteroids)
    {
        for (const auto& draws : asteroids)
            Random::queue(draws);
        // The draws must be queued by now, as newGame takes them while it makes the asteroids.
        // What the start itself played and displayed is then thrown away, leaving the records
        // empty for the test.
        newGame();
        takeSounds();
        m_scoreDisplay.clear();
        m_livesDisplay.clear();
    }

    // A shot at rest, put in front of the ship's shot list as the ship itself would.
    ZDShot* addShot(Point at)
    {
        ZDShot* shot = nullptr;
        RunLoop::deliver([&] {
            ZDPlayer* ship = m_gameView->player();
            // The new shot gets the present first shot as its follower before it becomes the head;
            // the other way round the older shots would be lost from the list.
            shot = (new ZDShot)->initWithNext(ship->firstShot(), at, { 0, 0 });
            ship->setFirstShot(shot);
            m_gameView->addSubview(shot);
        });
        return shot;
    }

    // Ticks until the condition holds; false if it has not after `limit` ticks.
    template<typename Condition>
    bool tickUntil(Condition condition, int limit)
    {
        // The condition is tested before each tick, so none is spent when it already holds, and
        // once more after the last.
        for (int i = 0; i < limit && !condition(); ++i)
            tick();
        return condition();
    }
};

TEST_F(GameTick, ShieldedShipTouchingAnAsteroidLosesNothing)
{
    // An asteroid rising from the bottom edge reaches the ship on tick 46; the ship is
    // shielded to tick 59.
    newGameWith({ largeRoidDraws(Edge::Bottom, centreOfTheTopEdge, drawOfHalf, justUnderThree),
        largeRoidDraws(Edge::Top, 0), largeRoidDraws(Edge::Top, largestDraw) });
    // The riser starts with its centre at y 50 and climbs 3 a tick, so after 59 ticks it is at 50
    // + 177 = 227, over the ship at 240. The collision check below proves that they do touch and
    // that the shield is what saves the ship.
    tick(59);
    ZDRoid* riser = roids()[0];
    EXPECT_TRUE(m_gameView->player()->checkCollision(riser));
    EXPECT_EQ(m_gameView->lives(), 3);
    EXPECT_TRUE(takeSounds().empty());
}

TEST_F(GameTick, ShipHitWhileShipsAreLeftIsReplacedAndTheAsteroidGoesOn)
{
    newGameWith({ largeRoidDraws(Edge::Bottom, centreOfTheTopEdge, drawOfHalf, justUnderThree),
        largeRoidDraws(Edge::Top, 0), largeRoidDraws(Edge::Top, largestDraw) });
    tick(59);
    ZDPlayer* firstShip = m_gameView->player();
    // Held so that the old ship can still be asked about after the game drops it, and so that a
    // new ship cannot take its address, which would break the comparison below.
    firstShip->retain();
    ZDRoid* riser = roids()[0];
    // Tick 60, the first without the shield; the riser is now at 50 + 60 × 3 = 230.
    tick();

    EXPECT_EQ(takeSounds(), (Sounds { "Ping" }));
    EXPECT_EQ(m_gameView->lives(), 2);
    EXPECT_EQ(m_livesDisplay.values(), (std::vector<int32_t> { 2 }));
    EXPECT_EQ(firstShip->superview(), nullptr);
    EXPECT_NE(m_gameView->player(), firstShip);
    firstShip->release();
    EXPECT_EQ(m_gameView->player()->spriteLoc(), (Point { 320, 240 }));
    EXPECT_TRUE(m_gameView->player()->shielded());
    EXPECT_EQ(roids().size(), 3u);
    EXPECT_EQ(roids()[0], riser);
    EXPECT_EQ(riser->spriteLoc(), (Point { 320, 50 + 60 * 3.0f })) << "untouched, and moved on every tick";
    EXPECT_NE(m_gameView->updateTimer(), nullptr);
}

TEST_F(GameTick, TheLastShipHitByTwoAsteroidsEndsTheGameOnceAndTheTickRunsToItsEnd)
{
    auto riser = largeRoidDraws(Edge::Bottom, centreOfTheTopEdge, drawOfHalf, justUnderThree);
    newGameWith({ riser, riser, largeRoidDraws(Edge::Top, centreOfTheTopEdge) });
    // Uses up two of the three ships before the first tick. The replacement ship is shielded from
    // the start as well, so the collision still comes on tick 60.
    RunLoop::deliver([this] {
        m_gameView->nextLife();
        m_gameView->nextLife();
    });
    ASSERT_EQ(m_gameView->lives(), 1);
    m_livesDisplay.clear();
    tick(59);
    // A shot resting on the third asteroid scores in the very tick that ends the game.
    addShot({ 320, 430 });
    // Both risers overlap the ship in this tick, but the first ends the game and the second must
    // cost nothing: one Ping and lives at 0, not -1. The third asteroid is still handled, hence
    // the Bonk after the Ping, the 50 points and a count of 3.
    tick();

    EXPECT_EQ(m_gameView->lives(), 0);
    EXPECT_EQ(m_livesDisplay.values(), (std::vector<int32_t> { 0 }));
    EXPECT_EQ(takeSounds(), (Sounds { "Ping", "Bonk" }));
    EXPECT_EQ(m_gameView->score(), 50);
    EXPECT_EQ(m_gameView->numRoids(), 3);
    EXPECT_EQ(m_gameView->updateTimer(), nullptr);
    EXPECT_EQ(m_gameView->image(), Image::imageNamed("IntroScreen.tiff"));

    tick(10);
    EXPECT_EQ(m_runLoop.firings(), 60) << "no further tick";
}

TEST_F(GameTick, OfTwoShotsOnOneAsteroidOnlyTheNewerIsUsedUp)
{
    newGameWith({ largeRoidDraws(Edge::Top, centreOfTheTopEdge), largeRoidDraws(Edge::Bottom, 0), largeRoidDraws(Edge::Bottom, largestDraw) });
    ZDShot* older = addShot({ 315, 430 });
    // Added last, so it is the head of the shot list and is tried first. Both shots lie within the
    // asteroid centred on (320, 430).
    addShot({ 325, 430 });
    Random::queue(fragmentDraws(2));
    tick();

    EXPECT_EQ(shots(), (std::vector<ZDShot*> { older })) << "the older one flies on";
    EXPECT_EQ(older->prevSprite(), nullptr);
    EXPECT_EQ(older->superview(), m_gameView);
    EXPECT_EQ(m_gameView->score(), 50);
    EXPECT_EQ(takeSounds(), (Sounds { "Bonk" }));
}

TEST_F(GameTick, AShotTouchingTwoAsteroidsIsUsedOnTheFirstInTheList)
{
    auto top = largeRoidDraws(Edge::Top, centreOfTheTopEdge);
    // The second and third asteroids lie exactly on top of each other, so list order alone decides
    // which one the shot hits.
    newGameWith({ largeRoidDraws(Edge::Bottom, 0), top, top });
    auto before = roids();
    addShot({ 320, 430 });
    Random::queue(fragmentDraws(1));
    tick();

    auto after = roids();
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[1]->size(), 2) << "the first of the two broke up";
    EXPECT_EQ(after[2], before[2]) << "the second was not touched";
    EXPECT_EQ(after[2]->superview(), m_gameView);
    EXPECT_TRUE(shots().empty());
    EXPECT_EQ(m_gameView->score(), 50);
}

TEST_F(GameTick, FragmentsOfAHitStandInItsPlaceAndFirstMoveOnTheNextTick)
{
    // The head asteroid drifts right at just under 3 points a tick.
    newGameWith({ largeRoidDraws(Edge::Top, centreOfTheTopEdge, justUnderThree), largeRoidDraws(Edge::Bottom, 0),
        largeRoidDraws(Edge::Bottom, largestDraw) });
    auto before = roids();
    // Kept past its destruction, since its speed and its follower are read afterwards.
    before[0]->retain();
    // The asteroid starts at x 320 and moves before the shots are tried, so the shot has to wait 3
    // points to the right.
    Point hitCentre { 323, 430 };
    addShot(hitCentre);
    Random::queue(fragmentDraws(3));
    tick();

    auto after = roids();
    ASSERT_EQ(after.size(), 5u);
    EXPECT_EQ(m_gameView->firstRoid(), after[0]) << "the first fragment is the new head";
    EXPECT_EQ(after[0]->prevSprite(), nullptr);
    EXPECT_EQ(after[3], before[1]);
    EXPECT_EQ(after[3]->prevSprite(), after[2]);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(after[i]->size(), 2);
        EXPECT_EQ(after[i]->spriteLoc(), hitCentre) << "not moved in the tick that made it";
        EXPECT_EQ(after[i]->spriteSpeed(), before[0]->spriteSpeed());
    }
    EXPECT_EQ(m_gameView->score(), 50);
    EXPECT_EQ(m_gameView->numRoids(), 3) << "the destroyed asteroid counts, its fragments do not";
    EXPECT_EQ(before[0]->nextSprite(), before[1]) << "the destroyed asteroid still names its follower";
    before[0]->release();

    // The fragments now take part like the others: 3 fragments and 2 whole asteroids are counted,
    // and the first goes on from 323 to 326.
    tick();
    EXPECT_EQ(m_gameView->numRoids(), 5);
    EXPECT_EQ(after[0]->spriteLoc().x, hitCentre.x + 3.0f);
}

TEST_F(GameTick, PointsGrowAsAsteroidsShrink)
{
    auto top = largeRoidDraws(Edge::Top, centreOfTheTopEdge);
    newGameWith({ top, largeRoidDraws(Edge::Bottom, 0), largeRoidDraws(Edge::Bottom, largestDraw) });
    std::vector<int32_t> scores;
    // The asteroid stands still and its fragments take over its place and speed, so each shot can
    // go to the same point. The hits are worth 50, 100 and 150, which add up to 50, 150 and 300.
    for (int hit = 0; hit < 3; ++hit) {
        Random::queue(fragmentDraws(1));
        addShot({ 320, 430 });
        tick();
        scores.push_back(m_gameView->score());
    }
    EXPECT_EQ(scores, (std::vector<int32_t> { 50, 150, 300 }));
    EXPECT_EQ(m_scoreDisplay.values(), scores);
    EXPECT_EQ(roids().size(), 2u) << "the small one simply left the list";
}

TEST_F(GameTick, TheLastSmallAsteroidScoresAtOnceAndTheNextTickStartsTheNextLevel)
{
    auto top = largeRoidDraws(Edge::Top, centreOfTheTopEdge);
    newGameWith({ top, top, top });
    // One hit a tick: three large, three medium and three small asteroids.
    for (int i = 0; i < 6; ++i)
        Random::queue(fragmentDraws(1));
    // The stack is worked through from the front of the list: three asteroids at 50 + 100 + 150 =
    // 300 points each make 900 over nine hits. After eight the last small one, worth 150, is left
    // and the score is 750.
    for (int hit = 0; hit < 8; ++hit) {
        addShot({ 320, 430 });
        tick();
    }
    ASSERT_EQ(roids().size(), 1u);
    ASSERT_EQ(roids()[0]->size(), 1);
    EXPECT_EQ(m_gameView->score(), 750);
    takeSounds();
    m_livesDisplay.clear();

    addShot({ 320, 430 });
    tick();
    EXPECT_EQ(takeSounds(), (Sounds { "Bonk" }));
    EXPECT_EQ(m_gameView->score(), 900);
    EXPECT_EQ(m_gameView->firstRoid(), nullptr);
    EXPECT_EQ(m_gameView->level(), 1);
    // The count is of asteroids met during the tick, the one just destroyed included, so it is 1
    // although the list is empty.
    EXPECT_EQ(m_gameView->numRoids(), 1);

    ZDPlayer* ship = m_gameView->player();
    ship->retain();
    RunLoop::deliver([this] { Random::queue(largeRoidDraws(Edge::Bottom, 0)); });
    tick();
    EXPECT_EQ(m_gameView->level(), 2);
    EXPECT_EQ(m_gameView->score(), 1000);
    EXPECT_EQ(m_scoreDisplay.lastValue(), 1000);
    EXPECT_EQ(takeSounds(), (Sounds { "Glass" }));
    EXPECT_EQ(m_gameView->lives(), 3);
    EXPECT_EQ(m_livesDisplay.values(), (std::vector<int32_t> { 3 }));
    EXPECT_NE(m_gameView->player(), ship);
    ship->release();
    EXPECT_EQ(m_gameView->player()->spriteLoc(), (Point { 320, 240 }));
    EXPECT_TRUE(m_gameView->player()->shielded());
    EXPECT_EQ(roids().size(), 4u);
    EXPECT_EQ(m_gameView->numRoids(), 0) << "the tick that found the field empty";
    tick();
    EXPECT_EQ(m_gameView->numRoids(), 4);
}

TEST_F(GameTick, AWholeGameFromNewGameThroughALevelChangeToGameOver)
{
    // Level 1: three still asteroids stacked at the top centre, shot apart from below.
    auto top = largeRoidDraws(Edge::Top, centreOfTheTopEdge);
    Random::queue(top);
    Random::queue(top);
    Random::queue(top);
    newGame();
    EXPECT_EQ(takeSounds(), (Sounds { "Glass" }));
    EXPECT_EQ(m_livesDisplay.values(), (std::vector<int32_t> { 4, 3 }));
    EXPECT_EQ(m_scoreDisplay.values(), (std::vector<int32_t> { 0 }));
    EXPECT_EQ(m_gameView->image(), Image::imageNamed("backdrop.tiff"));
    m_livesDisplay.clear();
    m_scoreDisplay.clear();

    // Fire one shot every seven ticks; each break-up makes one fragment.
    for (int i = 0; i < 6; ++i)
        Random::queue(fragmentDraws(1));
    int bonks = 0;
    int lastBonkTick = 0;
    while (bonks < 9 && m_runLoop.firings() < 1000) {
        press(FireKey);
        for (int t = 0; t < 7; ++t) {
            tick();
            // Letting go after one tick matters, because a held fire key goes on shooting.
            if (t == 0)
                release(FireKey);
            for (const auto& name : takeSounds()) {
                EXPECT_TRUE(name == "Bonk" || name == "Pop") << name;
                if (name == "Bonk") {
                    ++bonks;
                    lastBonkTick = static_cast<int>(m_runLoop.firings());
                }
            }
            // Leaves at the ninth hit without another tick, since the very next one starts level 2
            // and its draws are not queued yet.
            if (bonks == 9)
                break;
        }
    }
    ASSERT_EQ(bonks, 9);
    EXPECT_EQ(m_gameView->score(), 900);
    EXPECT_EQ(m_scoreDisplay.values().size(), 9u);
    EXPECT_EQ(m_scoreDisplay.lastValue(), 900);
    EXPECT_EQ(m_gameView->firstRoid(), nullptr);
    EXPECT_EQ(m_gameView->level(), 1) << "the level changes one tick after the field is cleared";
    // Six break-ups, three large and three medium, took the six queued sets; the small asteroids
    // drew nothing.
    EXPECT_EQ(Random::queuedCount(), 0u);

    // Level 2: one asteroid rises from the bottom centre through the ship's place; three
    // stand still at the top corners.
    Random::queue(largeRoidDraws(Edge::Bottom, centreOfTheTopEdge, drawOfHalf, justUnderThree));
    for (int i = 0; i < 3; ++i)
        Random::queue(largeRoidDraws(Edge::Top, 0));
    m_livesDisplay.clear();
    m_scoreDisplay.clear();
    tick();
    EXPECT_EQ(m_runLoop.firings(), lastBonkTick + 1);
    EXPECT_EQ(m_gameView->level(), 2);
    EXPECT_EQ(m_gameView->score(), 1000);
    EXPECT_EQ(m_scoreDisplay.values(), (std::vector<int32_t> { 1000 }));
    EXPECT_EQ(m_gameView->lives(), 3);
    EXPECT_EQ(m_livesDisplay.values(), (std::vector<int32_t> { 3 })) << "shown again, unchanged";
    EXPECT_EQ(takeSounds(), (Sounds { "Glass" }));
    EXPECT_EQ(roids().size(), 4u);
    EXPECT_EQ(m_gameView->player()->spriteLoc(), (Point { 320, 240 }));
    EXPECT_TRUE(m_gameView->player()->shielded());
    EXPECT_NE(m_gameView->updateTimer(), nullptr);
    m_livesDisplay.clear();

    // The riser takes a ship each time it comes round while the ship is unshielded.
    int64_t lossTick = 0;
    for (int expectedLives : { 2, 1, 0 }) {
        ASSERT_TRUE(tickUntil([&] { return m_gameView->lives() == expectedLives; }, 1000)) << expectedLives;
        // takeSounds empties the list, so each pass sees the sounds since the loss before it: a
        // single Ping.
        EXPECT_EQ(takeSounds(), (Sounds { "Ping" }));
        EXPECT_EQ(m_livesDisplay.lastValue(), expectedLives);
        EXPECT_GE(m_runLoop.firings() - lossTick, 60) << "a new ship is shielded for 59 ticks";
        lossTick = m_runLoop.firings();
    }
    EXPECT_EQ(m_livesDisplay.values(), (std::vector<int32_t> { 2, 1, 0 }));
    EXPECT_EQ(m_gameView->updateTimer(), nullptr);
    EXPECT_EQ(m_gameView->image(), Image::imageNamed("IntroScreen.tiff"));
    EXPECT_EQ(m_gameView->score(), 1000);
    EXPECT_EQ(m_gameView->level(), 2);
    EXPECT_NE(m_gameView->player(), nullptr) << "the last ship stays, frozen";
    int64_t firings = m_runLoop.firings();
    tick(100);
    EXPECT_EQ(m_runLoop.firings(), firings);
}
