#pragma once

#include "Platform/Object.h"

#include <cstdint>
#include <functional>
#include <vector>

class RunLoop;

// Calls a method on its target every interval, on the run loop it was scheduled on, until it
// is invalidated. The run loop holds the timer while it is valid; the timer does not hold its
// target, which must invalidate the timer before it goes.
class Timer : public Object {
public:
    template<typename Target>
    static Timer* scheduledTimerWithTimeInterval(double seconds, Target* target, void (Target::*selector)(Timer*), Object* userInfo, bool repeats)
    {
        return schedule(seconds, [target, selector](Timer* timer) { (target->*selector)(timer); }, userInfo, repeats);
    }

    void invalidate();
    bool isValid() const { return m_valid; }
    bool repeats() const { return m_repeats; }
    int64_t intervalNanoseconds() const { return m_interval; }
    Object* userInfo() const { return m_userInfo.get(); }

    // The run loop calls this when the timer is due.
    void fire();

private:
    Timer() = default;
    ~Timer() override = default;
    static Timer* schedule(double seconds, std::function<void(Timer*)> action, Object* userInfo, bool repeats);

    std::function<void(Timer*)> m_action;
    Ref<Object> m_userInfo;
    int64_t m_interval { 0 };
    bool m_repeats { false };
    bool m_valid { true };
    RunLoop* m_runLoop { nullptr }; // not owned
};

// Delivers timer firings, key events and commands one after the other, and drains the
// autorelease pool after each.
class RunLoop {
public:
    // A run loop is the current one from its making until it goes, when the one before it
    // comes back.
    RunLoop();
    virtual ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;
    // The run loop that new timers are scheduled on, or none.
    static RunLoop* current();

    // The run loop retains the timer until removeTimer.
    virtual void addTimer(Timer* timer) = 0;
    virtual void removeTimer(Timer* timer) = 0;

    // One event: runs it, then drains the pool.
    static void deliver(const std::function<void()>& event);

protected:
    // A firing is one event; the event observers hear of it before, and once the pool is drained.
    static void deliverFiring(Timer* timer);

private:
    RunLoop* m_previous;
};

// A run loop on a virtual clock, for tests and tools: time moves only when told, counted in
// whole nanoseconds so that a firing due at the very instant reached is delivered once.
class ManualRunLoop : public RunLoop {
public:
    ~ManualRunLoop() override;

    void addTimer(Timer* timer) override;
    void removeTimer(Timer* timer) override;

    int64_t now() const { return m_now; }
    // Moves the clock on, delivering every firing that falls due, in time order.
    void advanceBy(int64_t nanoseconds);
    size_t timerCount() const { return m_timers.size(); }
    int64_t firings() const { return m_firings; }

private:
    struct Scheduled {
        Timer* timer; // retained
        int64_t due;
        uint64_t order;
    };

    std::vector<Scheduled> m_timers;
    int64_t m_now { 0 };
    int64_t m_firings { 0 };
    uint64_t m_nextOrder { 0 };
};
