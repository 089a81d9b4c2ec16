#pragma once

#include <functional>

class QWidget;

// Runs work the window's first picture does not need just after that picture: once the widget
// has been painted for the first time (or a moment after the program starts waiting for events
// if it is not shown then, or half a second on if it is never painted). Dropped with the widget.
void afterFirstFrame(QWidget* widget, std::function<void()> work);
