#include "Platform/Field/QtRunLoop.h"

#include <QTimerEvent>
#include <algorithm>
#include <climits>
#include <cstdio>

QtRunLoop::QtRunLoop() = default;

QtRunLoop::~QtRunLoop()
{
    while (!m_timers.empty())
        m_timers.front().timer->invalidate();
}

void QtRunLoop::addTimer(Timer* timer)
{
    // Qt counts whole milliseconds; a zero interval would fire whenever the loop is idle.
    int64_t milliseconds = (timer->intervalNanoseconds() + 500'000) / 1'000'000;
    int interval = static_cast<int>(std::clamp<int64_t>(milliseconds, 1, INT_MAX));
    int id = startTimer(interval, Qt::PreciseTimer);
    if (id == 0)
        std::fprintf(stderr, "rockfield: could not start a timer of %d ms\n", interval);
    timer->retain();
    m_timers.push_back({ id, timer });
}

void QtRunLoop::removeTimer(Timer* timer)
{
    auto found = std::find_if(m_timers.begin(), m_timers.end(), [timer](const Scheduled& s) { return s.timer == timer; });
    if (found == m_timers.end())
        return;
    if (found->id != 0)
        killTimer(found->id);
    m_timers.erase(found);
    timer->release();
}

void QtRunLoop::timerEvent(QTimerEvent* event)
{
    auto found = std::find_if(m_timers.begin(), m_timers.end(), [event](const Scheduled& s) { return s.id == event->timerId(); });
    if (found == m_timers.end())
        return;
    // The firing may invalidate this timer or others and schedule new ones: the list is not
    // touched again here, and the timer keeps itself alive while it fires.
    Timer* timer = found->timer;
    ++m_firings;
    deliverFiring(timer);
}
