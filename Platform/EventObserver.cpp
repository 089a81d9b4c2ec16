#include "Platform/EventObserver.h"

#include "Platform/View.h"

#include <algorithm>
#include <vector>

namespace {
std::vector<EventObserver*>& observers()
{
    static std::vector<EventObserver*> list;
    return list;
}

// An observer may remove itself (or another) while it is told; the list is walked by place,
// without a copy, since this runs on every tick.
template<typename Call>
void tell(Call call)
{
    auto& list = observers();
    for (size_t i = 0; i < list.size(); ++i) {
        EventObserver* observer = list[i];
        call(*observer);
        // Stay on this place when the observer told went from the list.
        if (i < list.size() && list[i] != observer)
            --i;
    }
}
}

void Events::addObserver(EventObserver* observer)
{
    auto& list = observers();
    if (observer && std::find(list.begin(), list.end(), observer) == list.end())
        list.push_back(observer);
}

void Events::removeObserver(EventObserver* observer)
{
    auto& list = observers();
    list.erase(std::remove(list.begin(), list.end(), observer), list.end());
}

bool Events::performCommand(View& view, const std::string& action, Object* sender)
{
    if (!view.respondsToAction(action))
        return false;
    tell([&](EventObserver& observer) { observer.commandWillRun(action); });
    return view.performAction(action, sender);
}

void Events::keyDelivered(uint16_t keyCode, bool down)
{
    tell([&](EventObserver& observer) { observer.keyDelivered(keyCode, down); });
}

void Events::timerWillFire()
{
    tell([](EventObserver& observer) { observer.timerWillFire(); });
}

void Events::timerFired()
{
    tell([](EventObserver& observer) { observer.timerFired(); });
}
