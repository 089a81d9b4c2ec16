#pragma once

#include <cstdint>
#include <string>

class Object;
class View;

// Sees every event that reaches the game, in the order it is delivered: each command before
// it runs, each key press or release that reached the first responder, each timer firing
// before it and after it (and after the pool drained). The replay recorder is one; observers
// never change what the event does.
class EventObserver {
public:
    virtual ~EventObserver() = default;
    virtual void commandWillRun(const std::string& action) { (void)action; }
    virtual void keyDelivered(uint16_t keyCode, bool down)
    {
        (void)keyCode;
        (void)down;
    }
    virtual void timerWillFire() { }
    virtual void timerFired() { }
};

namespace Events {

// Observers are called in the order they were added; one that is removed is no longer called.
void addObserver(EventObserver* observer);
void removeObserver(EventObserver* observer);

// Runs a command of the interface file on the view, telling the observers first; false when
// the view has no such command.
bool performCommand(View& view, const std::string& action, Object* sender);

// What the platform reports.
void keyDelivered(uint16_t keyCode, bool down);
void timerWillFire();
void timerFired();

}
