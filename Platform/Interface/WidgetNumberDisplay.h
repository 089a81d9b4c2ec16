#pragma once

#include "Platform/NumberDisplay.h"

#include <QPointer>
#include <QWidget>
#include <functional>

// Shows the game's numbers in a panel widget of the interface file: a QLCDNumber or a QLabel.
class WidgetNumberDisplay : public NumberDisplay {
public:
    // True for the kinds of widget that can show a number.
    static bool canShow(const QWidget* widget);

    // `shown` runs after every number shown, for whoever watches the game's numbers.
    explicit WidgetNumberDisplay(QWidget* widget, std::function<void()> shown = {});
    void setIntValue(int32_t value) override;

private:
    QPointer<QWidget> m_widget; // gone with its window
    std::function<void()> m_shown;
};
