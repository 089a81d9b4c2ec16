/*
 * Runs timers on a QtRunLoop while a real Qt event loop delivers their firings. Each test makes a
 * run loop, which becomes the current one, schedules timers whose callback is a lambda held in a
 * Target, and then spins Qt until a condition holds or a span of time has passed. The fixture
 * compares the number of live objects before and after each test, so a timer or pooled object left
 * over fails the test even when its own checks pass.
 */
#include "Platform/Field/QtRunLoop.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The timer is given this object's address, so a Target has to outlive the firings that may reach
// it; the tests keep it on the stack beside the run loop.
struct Target {
    std::function<void(Timer*)> action;
    void fired(Timer* timer) { action(timer); }
};

class QtRunLoopTest : public testing::Test {
protected:
    QtRunLoopTest()
        : m_objectsBefore(Object::liveObjects())
    {
    }
    ~QtRunLoopTest() override
    {
        // Drained before counting: an object autoreleased outside a firing is still alive until
        // the pool lets go of it and would be counted as left behind. The test body's locals, its
        // run loop among them, are already gone here.
        AutoreleasePool::drain();
        EXPECT_EQ(Object::liveObjects(), m_objectsBefore) << "objects left behind";
    }

    Timer* schedule(Target& target, double seconds, bool repeats)
    {
        return Timer::scheduledTimerWithTimeInterval(seconds, &target, &Target::fired, nullptr, repeats);
    }

    // Runs Qt's event loop until `done` or a generous limit; true if done.
    bool runUntil(const std::function<bool()>& done)
    {
        QEventLoop loop;
        QTimer poll;
        poll.setInterval(1);
        // The condition is looked at from the event loop about every millisecond, so between
        // events and not in the middle of a firing.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (done())
                loop.quit();
        });
        bool timedOut = false;
        // With the loop as context, Qt drops this shot when the loop is destroyed, so the lambda
        // can't touch the captured locals after an early return.
        QTimer::singleShot(20'000, &loop, [&] {
            timedOut = true;
            loop.quit();
        });
        poll.start();
        loop.exec();
        return !timedOut;
    }

    // Lets Qt deliver whatever else is due for a while.
    void runFor(int milliseconds)
    {
        QEventLoop loop;
        QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
        loop.exec();
    }

    int64_t m_objectsBefore;
};

TEST_F(QtRunLoopTest, RepeatingTimerFiresUntilItInvalidatesItself)
{
    QtRunLoop runLoop;
    EXPECT_EQ(RunLoop::current(), &runLoop);
    int firings = 0;
    Target target { [&](Timer* timer) {
        if (++firings == 5)
            timer->invalidate();
    } };
    Timer* timer = schedule(target, 0.003, true);
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(runLoop.timerCount(), 1u);
    EXPECT_TRUE(runUntil([&] { return firings == 5; }));
    EXPECT_EQ(runLoop.timerCount(), 0u);
    // Ten more periods of 3 ms: a timer that survived its invalidate() would raise the count here.
    runFor(30);
    EXPECT_EQ(firings, 5);
    EXPECT_EQ(runLoop.firings(), 5);
}

TEST_F(QtRunLoopTest, OneShotTimerFiresOnceAndIsLetGo)
{
    QtRunLoop runLoop;
    int firings = 0;
    Target target { [&](Timer*) { ++firings; } };
    schedule(target, 0.002, false);
    EXPECT_TRUE(runUntil([&] { return firings == 1; }));
    runFor(30);
    EXPECT_EQ(firings, 1);
    // The run loop lets go of a one-shot timer without any invalidate() from the test.
    EXPECT_EQ(runLoop.timerCount(), 0u);
}

// A new level stops the tick timer and starts another from inside a tick.
TEST_F(QtRunLoopTest, FiringMayReplaceItsOwnTimer)
{
    QtRunLoop runLoop;
    int oldFirings = 0;
    int newFirings = 0;
    Target replacement { [&](Timer*) { ++newFirings; } };
    Ref<Timer> current;
    Target first { [&](Timer* timer) {
        ++oldFirings;
        timer->invalidate();
        // The assignment gives up the test's reference to the timer whose callback is still
        // running, so that timer must not depend on it to stay alive until the callback returns.
        current = schedule(replacement, 0.002, true);
    } };
    current = schedule(first, 0.002, true);
    EXPECT_TRUE(runUntil([&] { return newFirings >= 3; }));
    EXPECT_EQ(oldFirings, 1);
    EXPECT_EQ(runLoop.timerCount(), 1u);
    current->invalidate();
    current = nullptr;
    EXPECT_EQ(runLoop.timerCount(), 0u);
}

TEST_F(QtRunLoopTest, FiringMayInvalidateAnotherTimerDueAsWell)
{
    QtRunLoop runLoop;
    // Captured by reference and filled in only after the lambdas exist, which works because
    // nothing fires before runUntil() starts the event loop.
    Ref<Timer> first;
    Ref<Timer> second;
    int firstFirings = 0;
    int secondFirings = 0;
    Target secondTarget { [&](Timer* timer) {
        ++secondFirings;
        first->invalidate();
        timer->invalidate();
    } };
    Target firstTarget { [&](Timer*) {
        ++firstFirings;
        second->invalidate();
        first->invalidate();
    } };
    first = schedule(firstTarget, 0.002, true);
    second = schedule(secondTarget, 0.002, true);
    EXPECT_TRUE(runUntil([&] { return firstFirings + secondFirings > 0; }));
    runFor(30);
    // Whichever fired first took the other one with it.
    EXPECT_EQ(firstFirings + secondFirings, 1);
    EXPECT_EQ(runLoop.timerCount(), 0u);
}

TEST_F(QtRunLoopTest, PoolIsDrainedAfterEachFiring)
{
    QtRunLoop runLoop;
    int64_t liveAtStart = Object::liveObjects();
    std::vector<int64_t> liveAtFiring;
    Target target { [&](Timer* timer) {
        // Read before this firing adds its own object: one left over from the firing before would
        // make the second reading liveAtStart + 2.
        liveAtFiring.push_back(Object::liveObjects());
        (new Object)->autorelease();
        if (liveAtFiring.size() == 3)
            timer->invalidate();
    } };
    schedule(target, 0.002, true);
    EXPECT_TRUE(runUntil([&] { return liveAtFiring.size() == 3; }));
    // The timer itself, and nothing left from the firing before.
    EXPECT_EQ(liveAtFiring, (std::vector<int64_t> { liveAtStart + 1, liveAtStart + 1, liveAtStart + 1 }));
    // Covers the third firing, whose object no later reading would show.
    EXPECT_EQ(AutoreleasePool::pendingCount(), 0u);
}

TEST_F(QtRunLoopTest, GoingAwayInvalidatesItsTimersAndHandsBackTheCurrentRunLoop)
{
    ManualRunLoop outer;
    // Keeps the timer itself alive past its run loop, so that isValid() can still be asked.
    Ref<Timer> timer;
    int firings = 0;
    Target target { [&](Timer*) { ++firings; } };
    {
        QtRunLoop runLoop;
        timer = schedule(target, 0.5, true);
        EXPECT_TRUE(timer->isValid());
    }
    EXPECT_EQ(RunLoop::current(), &outer);
    EXPECT_FALSE(timer->isValid());
    runFor(20);
    EXPECT_EQ(firings, 0);
}

}
