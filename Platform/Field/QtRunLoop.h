#pragma once

#include "Platform/Timer.h"

#include <QObject>
#include <vector>

// The run loop of a real Qt program: each timer is a precise Qt timer, whose repeats keep to
// the schedule set when it started rather than drifting by each firing's lateness. Needs a
// Q(Core|Gui)Application on this thread, not a window.
class QtRunLoop : public QObject, public RunLoop {
public:
    // Becomes the current run loop while it lives.
    QtRunLoop();
    // Timers still scheduled are invalidated.
    ~QtRunLoop() override;

    void addTimer(Timer* timer) override;
    void removeTimer(Timer* timer) override;

    size_t timerCount() const { return m_timers.size(); }
    int64_t firings() const { return m_firings; }

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    struct Scheduled {
        int id; // Qt's timer id, 0 if Qt could not start one
        Timer* timer; // retained
    };

    std::vector<Scheduled> m_timers;
    int64_t m_firings { 0 };
};
