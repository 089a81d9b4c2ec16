#include "Shell/Window/FocusKeeper.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProxyStyle>
#include <QTimer>

namespace {

// A tap of Alt alone does not move the keys to the menu bar; Alt with a menu's letter still
// opens it.
class NoAltTapStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget, QStyleHintReturn* returned) const override
    {
        if (hint == QStyle::SH_MenuBar_AltKeyNavigation)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

}

FocusKeeper::FocusKeeper(QMainWindow* window, QWidget* field)
    : QObject(window)
    , m_window(window)
    , m_field(field)
{
    if (QMenuBar* bar = window->menuBar()) {
        auto* style = new NoAltTapStyle;
        style->setParent(bar);
        bar->setStyle(style);
    }
    connect(qApp, &QApplication::focusChanged, this, &FocusKeeper::focusChanged);
    // Menus added later (by other features) are watched too: every menu that closes.
    qApp->installEventFilter(this);
}

bool FocusKeeper::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Hide && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (qobject_cast<QMenu*>(widget)) {
            giveBackSoon();
        } else if (widget->isWindow() && m_window && widget != m_window && widget->parentWidget()
            && widget->parentWidget()->window() == m_window) {
            // One of the game's own dialogs closed. With no window manager nobody gives the
            // main window the keyboard back, and the keys would go nowhere.
            QTimer::singleShot(0, this, [this] {
                if (m_window && m_window->isVisible() && !QApplication::activeModalWidget()
                    && (!QApplication::activeWindow() || QApplication::activeWindow() == m_window)) {
                    m_window->activateWindow();
                    giveBack();
                }
            });
        }
    }
    return QObject::eventFilter(watched, event);
}

void FocusKeeper::focusChanged(QWidget*, QWidget* now)
{
    if (now && m_field && now != m_field && m_window && now->window() == m_window)
        giveBackSoon();
}

// After the event that moved the focus, once the menu bar has done with it.
void FocusKeeper::giveBackSoon()
{
    if (m_pending)
        return;
    m_pending = true;
    QTimer::singleShot(0, this, &FocusKeeper::giveBack);
}

void FocusKeeper::giveBack()
{
    m_pending = false;
    if (!m_field || !m_window || QApplication::activePopupWidget() || QApplication::activeModalWidget())
        return;
    QWidget* focus = QApplication::focusWidget();
    if (focus == m_field || (focus && focus->window() != m_window))
        return;
    if (m_window->isActiveWindow() || !focus)
        m_field->setFocus(Qt::OtherFocusReason);
}
