#include "Shell/Window/Panel.h"

#include <QFont>
#include <QFontDatabase>
#include <QLabel>
#include <QMainWindow>
#include <QPalette>

namespace {

// The night of the backdrop, the amber of the title and the shots.
const char* const look = R"(
#panel { background: #0b0d1c; }
#panel QLabel { color: #ffc060; font-weight: bold; }
#panel QLabel#scoreDisplay, #panel QLabel#livesDisplay, #panel QLabel#levelDisplay, #panel QLabel#bestDisplay { color: #f0f2ff; background: #05060e; border: 1px solid #3a3f66; border-radius: 4px; padding: 2px 8px; }
#panel QPushButton { color: #f0f2ff; background: #1c2140; border: 1px solid #4a5080; border-radius: 4px; padding: 6px 10px; }
#panel QPushButton:hover { background: #272d55; }
#panel QPushButton:pressed { background: #11152c; }
)";

}

void Panel::applyLook(QMainWindow* window)
{
    QWidget* panel = window->findChild<QWidget*>(QStringLiteral("panel"));
    if (!panel)
        return;
    panel->setAttribute(Qt::WA_StyledBackground);
    // Every number in the same fixed-width face and size, so that the digits line up; the best
    // score, which the scores add later, is styled by its name too.
    QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    digits.setPixelSize(26);
    digits.setBold(true);
    QString numbers = QStringLiteral("#panel QLabel#scoreDisplay, #panel QLabel#livesDisplay, #panel QLabel#levelDisplay, #panel QLabel#bestDisplay { font-family: \"%1\"; font-size: 26px; }").arg(digits.family());
    panel->setStyleSheet(QString::fromLatin1(look) + numbers);
    for (const char* name : { "scoreDisplay", "livesDisplay", "levelDisplay" }) {
        if (auto* number = panel->findChild<QLabel*>(QString::fromLatin1(name))) {
            number->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // Room for the largest score, ten digits.
            number->setMinimumWidth(QFontMetrics(digits).horizontalAdvance(QStringLiteral("0000000000")) + 24);
        }
    }
    // The central widget's margin around the panel is the panel's colour too.
    if (QWidget* central = window->centralWidget()) {
        QPalette dark = central->palette();
        dark.setColor(QPalette::Window, QColor(0x0b, 0x0d, 0x1c));
        central->setPalette(dark);
        central->setAutoFillBackground(true);
    }
}
