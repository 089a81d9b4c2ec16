#pragma once

#include "NumberDisplay.h"

#include <QPointer>
#include <QWidget>

// Shows the game's numbers in a panel widget of the interface file: a QLCDNumber or a QLabel.
class WidgetNumberDisplay : public NumberDisplay {
public:
    // True for the kinds of widget that can show a number.
    static bool canShow(const QWidget* widget);

    explicit WidgetNumberDisplay(QWidget* widget);
    void setIntValue(int32_t value) override;

private:
    QPointer<QWidget> m_widget; // gone with its window
};
