/*
 * Collects options, window placements and window features in three lists, then hands out the
 * options or runs the callbacks when asked. Placements run in the order added; features are sorted
 * by their number first.
 */
#include "ShellHooks.h"

#include <algorithm>

namespace {

std::vector<ShellHooks::Option>& optionTable()
{
    // Built on the first call, so a static initialiser in another file can register before this
    // file's own statics are set up.
    static std::vector<ShellHooks::Option> table;
    return table;
}

std::vector<std::pair<int, ShellHooks::Attach>>& features()
{
    static std::vector<std::pair<int, ShellHooks::Attach>> list;
    return list;
}

std::vector<ShellHooks::Place>& placements()
{
    static std::vector<ShellHooks::Place> list;
    return list;
}

}

bool ShellHooks::addOption(Option option)
{
    optionTable().push_back(std::move(option));
    return true;
}

const std::vector<ShellHooks::Option>& ShellHooks::options()
{
    return optionTable();
}

bool ShellHooks::addWindowPlacement(Place place)
{
    placements().push_back(std::move(place));
    return true;
}

void ShellHooks::placeWindow(QMainWindow* window)
{
    // Walks the list itself, so a placement must not add another while it runs.
    for (const Place& place : placements())
        place(window);
}

bool ShellHooks::addWindowFeature(int order, Attach attach)
{
    features().emplace_back(order, std::move(attach));
    return true;
}

void ShellHooks::attachWindowFeatures(const MainWindowParts& parts)
{
    // Registration order between files is the linker's: the stated order decides, ties keep
    // the order they came in.
    auto list = features();
    // Features added with orders 30, 10, 30 run as 10, the first 30, the second 30.
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [order, attach] : list)
        attach(parts);
}
