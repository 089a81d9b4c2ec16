/*
 * Checks the game view's commands and state from the outside: loading, starting, pausing, levels,
 * lives, keys, connections to the displays and the top of the score range. A view is idle until
 * newGame builds level 1 and starts the repeating timer; after that pauseGame, nextLife, newLevel
 * and deleteLevel change the field or the timer. Tests call these through the fixture or
 * RunLoop::deliver and read the results from the view, the display recorders, the sounds taken and
 * the run loop's timers. Some tests make a view's initialisation fail on purpose, which has to be
 * set up before that view is created.
 */
#include "tests/support/GameFixture.h"

#include "Platform/Image.h"
#include "Platform/Random.h"


class GameView : public GameFixture {
protected:
    // Three large asteroids standing still along the bottom edge.
    void queueLevelOne()
    {
        // The draws give frame origins at x 20, at 20 + 270 = 290 and just short of 560, so the
        // three do not overlap. They must be queued before newGame, which uses them in this order.
        for (int32_t place : { 0, drawOfHalf, largestDraw })
            Random::queue(largeRoidDraws(Edge::Bottom, place));
    }
};

TEST_F(GameView, IsIdleAfterLoading)
{
    EXPECT_EQ(m_gameView->level(), 0);
    EXPECT_EQ(m_gameView->score(), 0);
    EXPECT_EQ(m_gameView->lives(), 0);
    EXPECT_EQ(m_gameView->numRoids(), 0);
    EXPECT_EQ(m_gameView->player(), nullptr);
    EXPECT_EQ(m_gameView->firstRoid(), nullptr);
    EXPECT_EQ(m_gameView->updateTimer(), nullptr);
    EXPECT_TRUE(m_gameView->subviews().empty());
    EXPECT_EQ(m_gameView->frame(), Rect(0, 0, 640, 480));
}

TEST_F(GameView, TakesThePictureTheInterfaceFileNames)
{
    ZDGameView* view = makeGameView("IntroScreen.tiff");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->image(), Image::imageNamed("IntroScreen.tiff"));
    // Two null images would be equal as well, so the picture is also required to exist.
    EXPECT_NE(view->image(), nullptr);
    view->release();
}

TEST_F(GameView, GivesNoneAndSeedsNothingWhenTheViewCannotBeDecoded)
{
    Random::srand(1234);
    // The first number after seed 1234 is noted and the seed set again; if the failed view had
    // seeded the generator, the next draw would not be expected to match it.
    int32_t firstAfterSeed = Random::rand();
    Random::srand(1234);
    View::setInitialisationsFail(true);
    ZDGameView* view = makeGameView();
    View::setInitialisationsFail(false);
    EXPECT_EQ(view, nullptr);
    EXPECT_EQ(Random::rand(), firstAfterSeed) << "the generator was seeded again";
}

TEST_F(GameView, PauseDoesNothingBeforeTheFirstGame)
{
    pauseGame();
    EXPECT_EQ(m_gameView->updateTimer(), nullptr);
    EXPECT_EQ(m_runLoop.timerCount(), 0u);
}

TEST_F(GameView, KeysBeforeTheFirstGameAreDropped)
{
    press(FireKey);
    press(ThrustKey);
    release(FireKey);
    EXPECT_TRUE(takeSounds().empty());
    EXPECT_EQ(m_gameView->player(), nullptr);
}

TEST_F(GameView, NewGameBuildsLevelOneWithThreeShipsAndNoBonus)
{
    queueLevelOne();
    newGame();

    EXPECT_EQ(m_gameView->level(), 1);
    EXPECT_EQ(m_gameView->score(), 0);
    EXPECT_EQ(m_gameView->lives(), 3);
    EXPECT_EQ(m_scoreDisplay.values(), (std::vector<int32_t> { 0 }));
    // The display is told 4 and then 3 during the start, and the game begins with three ships.
    EXPECT_EQ(m_livesDisplay.values(), (std::vector<int32_t> { 4, 3 }));
    EXPECT_EQ(m_gameView->image(), Image::imageNamed("backdrop.tiff"));
    EXPECT_EQ(takeSounds(), (std::vector<std::string> { "Glass" }));

    ZDPlayer* ship = m_gameView->player();
    ASSERT_NE(ship, nullptr);
    EXPECT_EQ(ship->superview(), m_gameView);
    EXPECT_EQ(ship->spriteLoc(), (Point { 320, 240 }));
    EXPECT_TRUE(ship->shielded());

    auto list = roids();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]->prevSprite(), nullptr);
    EXPECT_EQ(list[1]->prevSprite(), list[0]);
    EXPECT_EQ(list[2]->prevSprite(), list[1]);
    EXPECT_EQ(list[0]->frame().origin, (Point { 20, 20 }));
    EXPECT_EQ(list[1]->frame().origin, (Point { 290, 20 }));
    for (ZDRoid* roid : list) {
        EXPECT_EQ(roid->size(), 3);
        EXPECT_EQ(roid->superview(), m_gameView);
    }
    EXPECT_EQ(m_gameView->subviews().size(), 4u);
    EXPECT_EQ(Random::queuedCount(), 0u) << "seven draws for each asteroid";
    ASSERT_NE(m_gameView->updateTimer(), nullptr);
    EXPECT_TRUE(m_gameView->updateTimer()->repeats());
    EXPECT_EQ(m_gameView->updateTimer()->intervalNanoseconds(), tickNanoseconds);
}

TEST_F(GameView, TheFirstTickComesOneIntervalAfterTheTimerStarts)
{
    newGame();
    // Stops one nanosecond short of the interval to show that nothing fires at the start or early;
    // the next single nanosecond brings the first tick.
    m_runLoop.advanceBy(tickNanoseconds - 1);
    EXPECT_EQ(m_runLoop.firings(), 0);
    m_runLoop.advanceBy(1);
    EXPECT_EQ(m_runLoop.firings(), 1);
    tick(9);
    EXPECT_EQ(m_runLoop.firings(), 10);
}

TEST_F(GameView, PausingTwiceResumesAndTheNextTickComesAnIntervalLater)
{
    newGame();
    tick(3);
    pauseGame();
    EXPECT_EQ(m_gameView->updateTimer(), nullptr);
    Point shipBefore = m_gameView->player()->spriteLoc();
    tick(10);
    EXPECT_EQ(m_runLoop.firings(), 3) << "paused: nothing fires";
    EXPECT_EQ(m_gameView->player()->spriteLoc(), shipBefore);

    // Resumes a third of the way into an interval. The old rhythm would bring the next tick after
    // two thirds of an interval; the checks demand a full one, counted from the moment of
    // resuming.
    m_runLoop.advanceBy(tickNanoseconds / 3);
    pauseGame();
    ASSERT_NE(m_gameView->updateTimer(), nullptr);
    m_runLoop.advanceBy(tickNanoseconds - 1);
    EXPECT_EQ(m_runLoop.firings(), 3);
    m_runLoop.advanceBy(1);
    EXPECT_EQ(m_runLoop.firings(), 4);
}

TEST_F(GameView, NewGameWhilePausedRunsAtOnce)
{
    newGame();
    pauseGame();
    newGame();
    ASSERT_NE(m_gameView->updateTimer(), nullptr);
    // One timer, not two: starting over must not leave an earlier one in the run loop, or the game
    // would run at double speed.
    EXPECT_EQ(m_runLoop.timerCount(), 1u);
    tick();
    EXPECT_EQ(m_runLoop.firings(), 1);
}

TEST_F(GameView, NewGameDuringAGameClearsTheFieldAndStartsAgain)
{
    newGame();
    press(FireKey);
    tick(8);
    ASSERT_EQ(shots().size(), 2u);
    ZDPlayer* oldShip = m_gameView->player();
    // The old ship and asteroids are held so that they can be asked for their superview after the
    // game drops them, and so that no new object can take their addresses.
    oldShip->retain();
    auto oldRoids = roids();
    for (ZDRoid* roid : oldRoids)
        roid->retain();
    m_scoreDisplay.clear();
    m_livesDisplay.clear();
    takeSounds();

    queueLevelOne();
    newGame();

    EXPECT_EQ(oldShip->superview(), nullptr);
    for (ZDRoid* roid : oldRoids) {
        EXPECT_EQ(roid->superview(), nullptr);
        roid->release();
    }
    oldShip->release();
    EXPECT_NE(m_gameView->player(), oldShip);
    EXPECT_EQ(m_gameView->subviews().size(), 4u) << "the old shots left with their ship";
    EXPECT_EQ(m_gameView->score(), 0);
    EXPECT_EQ(m_gameView->level(), 1);
    EXPECT_EQ(m_livesDisplay.lastValue(), 3);
    EXPECT_EQ(m_scoreDisplay.values(), (std::vector<int32_t> { 0 }));
    EXPECT_EQ(roids().size(), 3u);
    EXPECT_EQ(takeSounds(), (std::vector<std::string> { "Glass" }));
    EXPECT_EQ(m_runLoop.timerCount(), 1u);
}

TEST_F(GameView, EveryLevelFromTwoOnBeginsWithABonus)
{
    newGame();
    m_scoreDisplay.clear();
    // The bonus is 100 points for level 2 and for level 10 alike, while the asteroids grow with
    // the level: 2 + 2 = 4 and 10 + 2 = 12.
    RunLoop::deliver([this] { m_gameView->newLevel(2); });
    EXPECT_EQ(m_gameView->level(), 2);
    EXPECT_EQ(m_gameView->score(), 100);
    EXPECT_EQ(m_scoreDisplay.values(), (std::vector<int32_t> { 100 }));
    EXPECT_EQ(roids().size(), 4u);

    RunLoop::deliver([this] { m_gameView->newLevel(10); });
    EXPECT_EQ(m_gameView->score(), 200);
    EXPECT_EQ(roids().size(), 12u);
}

TEST_F(GameView, DeleteLevelClearsTheFieldAndLeavesAStoppedTimerStopped)
{
    newGame();
    pauseGame();
    RunLoop::deliver([this] { m_gameView->deleteLevel(); });
    EXPECT_EQ(m_gameView->updateTimer(), nullptr);
    EXPECT_EQ(m_gameView->player(), nullptr);
    EXPECT_EQ(m_gameView->firstRoid(), nullptr);
    EXPECT_TRUE(m_gameView->subviews().empty());
    EXPECT_EQ(m_gameView->lives(), 3) << "lives, score and level stay";
    EXPECT_EQ(m_gameView->level(), 1);

    newGame();
    RunLoop::deliver([this] { m_gameView->deleteLevel(); });
    EXPECT_EQ(m_gameView->updateTimer(), nullptr) << "a running timer is stopped";
}

TEST_F(GameView, TheLastLifeEndsTheGameOverTheIntroPicture)
{
    newGame();
    ZDPlayer* ship = m_gameView->player();
    ship->retain(); // so that a new ship cannot take its address
    RunLoop::deliver([this] {
        m_gameView->nextLife();
        m_gameView->nextLife();
    });
    EXPECT_EQ(m_gameView->lives(), 1);
    EXPECT_NE(m_gameView->player(), ship);
    EXPECT_EQ(ship->superview(), nullptr);
    ship->release();
    // The second replacement is the ship that should still be there after the last life, so the
    // pointer is moved to it.
    ship = m_gameView->player();

    RunLoop::deliver([this] { m_gameView->nextLife(); });
    EXPECT_EQ(m_gameView->lives(), 0);
    EXPECT_EQ(m_livesDisplay.lastValue(), 0);
    EXPECT_EQ(m_gameView->updateTimer(), nullptr);
    EXPECT_EQ(m_gameView->image(), Image::imageNamed("IntroScreen.tiff"));
    EXPECT_EQ(m_gameView->player(), ship) << "the last ship stays, frozen";
    EXPECT_EQ(roids().size(), 3u);

    // A stopped timer normally means a paused game that this command resumes; with no lives left
    // it must stay stopped until a new game.
    pauseGame();
    EXPECT_EQ(m_gameView->updateTimer(), nullptr) << "nothing to resume";

    takeSounds();
    press(FireKey);
    EXPECT_TRUE(ship->fireKeyPressed()) << "keys still reach the frozen ship";
    EXPECT_EQ(takeSounds(), (std::vector<std::string> { "Pop" }));

    newGame();
    EXPECT_EQ(m_gameView->lives(), 3);
    EXPECT_EQ(m_gameView->image(), Image::imageNamed("backdrop.tiff"));
    EXPECT_NE(m_gameView->updateTimer(), nullptr);
}

TEST_F(GameView, KeysReachTheShipAsPressesAndReleases)
{
    newGame();
    press(LeftKey);
    EXPECT_TRUE(m_gameView->player()->leftKeyPressed());
    release(LeftKey);
    EXPECT_FALSE(m_gameView->player()->leftKeyPressed());
    press(ThrustKey);
    press(ThrustKey);
    // Each press of the thrust key sounds again, even without a release between them. Glass is
    // from the start of the game.
    EXPECT_EQ(takeSounds(), (std::vector<std::string> { "Glass", "Basso", "Basso" }));
}

TEST_F(GameView, TakesTheKeyboardFocusAndNeverGivesItUp)
{
    Window window;
    m_gameView->setWindow(&window);
    EXPECT_TRUE(m_gameView->acceptsFirstResponder());
    EXPECT_EQ(window.firstResponder(), m_gameView);
    EXPECT_FALSE(m_gameView->resignFirstResponder());

    ZDGameView* other = makeGameView();
    // The window asks its present first responder to give way; the view refuses, so the request
    // fails and the focus stays.
    EXPECT_FALSE(window.makeFirstResponder(other));
    EXPECT_EQ(window.firstResponder(), m_gameView);
    other->release();

    newGame();
    RunLoop::deliver([&window] { window.sendKeyDown(KeyEvent(FireKey)); });
    EXPECT_TRUE(m_gameView->player()->fireKeyPressed());
    // The window is local and goes at the end of the test, while the view lives on in the fixture,
    // so the tie is cut first.
    m_gameView->setWindow(nullptr);
}

TEST_F(GameView, TheInterfaceFileConnectsDisplaysAndCommandsByName)
{
    DisplayRecorder other;
    // A name the view does not know is answered with false, for displays and commands alike.
    EXPECT_FALSE(m_gameView->connectOutlet("highScoreDisplay", &other));
    EXPECT_FALSE(m_gameView->performAction("quit:", nullptr));
    EXPECT_TRUE(m_gameView->performAction("newGame:", nullptr));
    EXPECT_EQ(m_gameView->lives(), 3);
    EXPECT_TRUE(m_gameView->performAction("pauseGame:", nullptr));
    EXPECT_EQ(m_gameView->updateTimer(), nullptr);
    AutoreleasePool::drain();
}

TEST_F(GameView, PlaysOnWithNoDisplaysConnected)
{
    m_gameView->connectOutlet("scoreDisplay", nullptr);
    m_gameView->connectOutlet("livesDisplay", nullptr);
    newGame();
    // Nothing must call through the null displays, at the start or in a hundred ticks.
    tick(100);
    EXPECT_EQ(m_gameView->level(), 1);
    EXPECT_TRUE(m_scoreDisplay.values().empty());
}

namespace {
// A game view whose score a test can set, to reach the largest score quickly.
struct RichGameView : ZDGameView {
    void setScore(int32_t score) { m_score = score; }
};
}

TEST_F(GameView, TheScoreStopsAtItsLargestValueInsteadOfWrappingRound)
{
    PropertyCoder coder;
    coder.setRect("frame", Rect(0, 0, 640, 480));
    auto* view = static_cast<RichGameView*>(static_cast<ZDGameView*>((new RichGameView)->initWithCoder(&coder)));
    view->connectOutlet("scoreDisplay", &m_scoreDisplay);
    RunLoop::deliver([view] {
        view->newGame(nullptr);
        // Must come after newGame, which sets the score to 0. 2147483597 + 100 would pass the
        // largest signed 32-bit value, so the bonus adds just 50 and the score stops at
        // 2147483647.
        view->setScore(2147483647 - 50);
        view->newLevel(2);
    });
    EXPECT_EQ(view->score(), 2147483647);
    EXPECT_EQ(m_scoreDisplay.lastValue(), 2147483647);
    RunLoop::deliver([view] { view->newLevel(3); });
    EXPECT_EQ(view->score(), 2147483647);
    view->release();
}

// The ship is the first view a new game makes; the asteroids follow in list order.
class GameViewUnmadeRoid : public GameView, public testing::WithParamInterface<int> {};

TEST_P(GameViewUnmadeRoid, IsLeftOutAndTheLevelPlaysWithTheOthers)
{
    const int unmade = GetParam();
    // The ship and the asteroids before the chosen one are initialised normally, then one fails.
    // For the third asteroid unmade is 2: the ship and two asteroids succeed, and the next view is
    // left out.
    View::failOneInitialisationAfter(1 + unmade);
    newGame();

    std::vector<ZDRoid*> list = roids();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(m_gameView->firstRoid(), list[0]);
    // The links close over the gap: if the first is unmade, the second becomes the head with
    // nothing before it.
    EXPECT_EQ(list[0]->prevSprite(), nullptr);
    EXPECT_EQ(list[1]->prevSprite(), list[0]);
    for (ZDRoid* roid : list)
        EXPECT_EQ(roid->superview(), m_gameView);
    EXPECT_EQ(m_gameView->subviews().size(), 3u) << "the ship and two asteroids";

    tick();
    EXPECT_EQ(m_gameView->numRoids(), 2);
    EXPECT_EQ(m_gameView->level(), 1);
}

const char* const roidPlaces[] = { "First", "Second", "Third" };
INSTANTIATE_TEST_SUITE_P(Places, GameViewUnmadeRoid, testing::Values(0, 1, 2),
    [](const auto& info) { return std::string(roidPlaces[info.param]); });
