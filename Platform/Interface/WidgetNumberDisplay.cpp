/*
 * Shows a number in a QLCDNumber or QLabel, then runs the callback given at construction.
 */
#include "Platform/Interface/WidgetNumberDisplay.h"

#include <QLCDNumber>
#include <QLabel>

bool WidgetNumberDisplay::canShow(const QWidget* widget)
{
    return qobject_cast<const QLCDNumber*>(widget) || qobject_cast<const QLabel*>(widget);
}

WidgetNumberDisplay::WidgetNumberDisplay(QWidget* widget, std::function<void()> shown)
    : m_widget(widget)
    , m_shown(std::move(shown))
{
}

void WidgetNumberDisplay::setIntValue(int32_t value)
{
    if (auto* lcd = qobject_cast<QLCDNumber*>(m_widget.data()))
        lcd->display(static_cast<int>(value));
    else if (auto* label = qobject_cast<QLabel*>(m_widget.data()))
        label->setNum(static_cast<int>(value));
    // Runs even when the widget is gone, where the guarded pointer is null and both casts fail.
    if (m_shown)
        m_shown();
}
