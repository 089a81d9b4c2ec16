#include "Platform/Start/WindowLoss.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <xcb/xcb.h>

namespace {

void end(const char* why)
{
    std::fprintf(stderr, "rockfield: %s; the game ends\n", why);
    QCoreApplication::exit(0);
}

// Sees the X server say that the window is no more.
class DestroyedWindowFilter : public QAbstractNativeEventFilter {
public:
    explicit DestroyedWindowFilter(QWidget* window)
        : m_window(window)
    {
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t" || !m_window)
            return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_DESTROY_NOTIFY)
            return false;
        auto* destroyed = reinterpret_cast<xcb_destroy_notify_event_t*>(event);
        if (m_window->internalWinId() && destroyed->window == static_cast<xcb_window_t>(m_window->internalWinId()))
            end("the window was destroyed by another program");
        return false;
    }

private:
    QPointer<QWidget> m_window;
};

// A hide that is still there once the events on hand are handled (changing a window's flags
// hides and shows it in one go) and that is no minimising.
class HiddenWindowWatch : public QObject {
public:
    explicit HiddenWindowWatch(QWidget* window)
        : QObject(window)
        , m_window(window)
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A window closed ends the program by itself, as the last window.
        if (watched == m_window && event->type() == QEvent::Close)
            m_closed = true;
        if (watched == m_window && event->type() == QEvent::Hide && !event->spontaneous() && !m_closed) {
            QTimer::singleShot(0, this, [this] {
                if (m_window && !m_window->isVisible() && !m_window->isMinimized())
                    end("the window was hidden with no way to bring it back");
            });
        }
        return false;
    }

private:
    QPointer<QWidget> m_window;
    bool m_closed = false;
};

}

void WindowLoss::endProgramWhenGone(QWidget* window)
{
    static DestroyedWindowFilter* filter = nullptr;
    if (filter) {
        QCoreApplication::instance()->removeNativeEventFilter(filter);
        delete filter;
    }
    filter = new DestroyedWindowFilter(window);
    QCoreApplication::instance()->installNativeEventFilter(filter);
    new HiddenWindowWatch(window);
}
