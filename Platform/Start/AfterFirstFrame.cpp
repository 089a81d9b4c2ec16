/*
 * Runs a piece of work once, on the first of three triggers: the event loop's turn after a paint,
 * the first turn if the widget is hidden, or the fallback timer. Each leads to run(), which
 * empties m_work so that the later ones find nothing to do. The watch is the widget's child, so
 * its timers go with the widget.
 */
#include "Platform/Start/AfterFirstFrame.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

class FirstFrameWatch : public QObject {
public:
    FirstFrameWatch(QWidget* widget, std::function<void()> work)
        : QObject(widget)
        , m_widget(widget)
        , m_work(std::move(work))
    {
        widget->installEventFilter(this);
        QTimer::singleShot(0, this, [this] {
            if (!m_widget->isVisible())
                run();
        });
        QTimer::singleShot(fallbackMilliseconds, this, &FirstFrameWatch::run);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The paint is about to be made: the work comes once it has been shown.
        if (watched == m_widget && event->type() == QEvent::Paint)
            QTimer::singleShot(0, this, &FirstFrameWatch::run);
        // The paint is only observed; returning true would keep it from the widget.
        return false;
    }

private:
    static constexpr int fallbackMilliseconds = 500;

    void run()
    {
        if (!m_work)
            return;
        m_widget->removeEventFilter(this);
        // Moved to a local, the work no longer depends on this object while it runs.
        std::function<void()> work = std::move(m_work);
        m_work = nullptr;
        deleteLater();
        work();
    }

    QWidget* m_widget; // not owned: it owns this
    std::function<void()> m_work;
};

}

void afterFirstFrame(QWidget* widget, std::function<void()> work)
{
    new FirstFrameWatch(widget, std::move(work));
}
