/*
 * Answers whether a class name is on one of two fixed lists, by exact, case-sensitive match;
 * EarlyWindow shows no window for a file that uses an unlisted name.
 */
#include "Platform/Interface/InterfaceAllowList.h"

#include <algorithm>
#include <array>

namespace {

// The window, its menus, the game view's host and the panel beside it.
constexpr std::array widgetClasses {
    "QMainWindow",
    "QWidget",
    "QMenuBar",
    "QMenu",
    "GameViewHost",
    "QLabel",
    "QLCDNumber",
    "QPushButton",
};

constexpr std::array layoutClasses {
    "QHBoxLayout",
    "QVBoxLayout",
};

template<size_t count>
bool contains(const std::array<const char*, count>& names, const QString& name)
{
    // Names are compared, not inheritance: QFrame is refused although QLabel, which derives from
    // it, is allowed.
    return std::any_of(names.begin(), names.end(), [&](const char* allowed) { return name == QLatin1String(allowed); });
}

}

bool InterfaceAllowList::allowsWidgetClass(const QString& className)
{
    return contains(widgetClasses, className);
}

bool InterfaceAllowList::allowsLayoutClass(const QString& className)
{
    return contains(layoutClasses, className);
}
