/*
 * Timers fire through the run loop that was current when they were scheduled. ManualRunLoop picks
 * the earliest one due, moves its clock there and delivers the firing, which runs the action and
 * then drains the autorelease pool. A one-shot timer invalidates itself after its action, which
 * takes it out of the loop.
 */
#include "Platform/Timer.h"

#include "Platform/EventObserver.h"

#include <algorithm>
#include <cmath>

namespace {
RunLoop* s_current = nullptr;
// A timer never fires more often than this, so a zero interval cannot spin the loop.
constexpr int64_t shortestInterval = 100'000;
}

Timer* Timer::schedule(double seconds, std::function<void(Timer*)> action, Object* userInfo, bool repeats)
{
    RunLoop* runLoop = RunLoop::current();
    if (!runLoop)
        return nullptr;
    auto* timer = new Timer;
    timer->m_action = std::move(action);
    timer->m_userInfo = userInfo;
    timer->m_repeats = repeats;
    // NaN and infinity become 1e6 seconds; that is 1e15 nanoseconds, well within int64_t.
    double clamped = std::isfinite(seconds) ? std::clamp(seconds, 0.0, 1e6) : 1e6;
    timer->m_interval = std::max(shortestInterval, static_cast<int64_t>(std::llround(clamped * 1e9)));
    timer->m_runLoop = runLoop;
    runLoop->addTimer(timer);
    // The loop's retain now keeps the timer alive; the returned pointer holds no reference.
    timer->release();
    return timer;
}

void Timer::invalidate()
{
    if (!m_valid)
        return;
    // Cleared first, as removeTimer may release the last reference to this timer.
    m_valid = false;
    m_runLoop->removeTimer(this);
}

void Timer::fire()
{
    if (!m_valid)
        return;
    // Whatever the action does, the timer lives until it returns.
    retain();
    m_action(this);
    if (!m_repeats)
        invalidate();
    release();
}

RunLoop::RunLoop()
    : m_previous(s_current)
{
    s_current = this;
}

RunLoop::~RunLoop()
{
    if (s_current == this)
        s_current = m_previous;
}

RunLoop* RunLoop::current()
{
    return s_current;
}

void RunLoop::deliver(const std::function<void()>& event)
{
    event();
    AutoreleasePool::drain();
}

void RunLoop::deliverFiring(Timer* timer)
{
    if (!timer->isValid())
        return;
    Events::timerWillFire();
    deliver([timer] { timer->fire(); });
    Events::timerFired();
}

ManualRunLoop::~ManualRunLoop()
{
    while (!m_timers.empty())
        m_timers.front().timer->invalidate();
}

void ManualRunLoop::addTimer(Timer* timer)
{
    timer->retain();
    m_timers.push_back({ timer, m_now + timer->intervalNanoseconds(), m_nextOrder++ });
}

void ManualRunLoop::removeTimer(Timer* timer)
{
    auto found = std::find_if(m_timers.begin(), m_timers.end(), [timer](const Scheduled& s) { return s.timer == timer; });
    if (found == m_timers.end())
        return;
    m_timers.erase(found);
    timer->release();
}

void ManualRunLoop::advanceBy(int64_t nanoseconds)
{
    int64_t until = m_now + std::max<int64_t>(0, nanoseconds);
    for (;;) {
        auto next = std::min_element(m_timers.begin(), m_timers.end(), [](const Scheduled& a, const Scheduled& b) {
            return a.due != b.due ? a.due < b.due : a.order < b.order;
        });
        if (next == m_timers.end() || next->due > until)
            break;
        Timer* timer = next->timer;
        m_now = next->due;
        // Rescheduled before delivery, because the action may add or remove timers and leave
        // `next` dangling. With an interval of 100'000, advancing 250'000 from 0 fires at 100'000
        // and 200'000 and leaves it due at 300'000.
        next->due += timer->intervalNanoseconds();
        // A new order puts it behind others already due at the same instant.
        next->order = m_nextOrder++;
        ++m_firings;
        deliverFiring(timer);
    }
    m_now = until;
}
