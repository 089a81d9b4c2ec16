/*
 * Carries traffic both ways between Qt and one game view. Redraw requests from the view become
 * widget updates, and the paint event that follows hands the view each damaged area to draw. Key
 * events pass through m_keys, which tracks what is down, and reach the view by way of m_window.
 * Drawing and key delivery run inside RunLoop::deliver and need a view to have been set.
 */
#include "GameViewHost.h"

#include "Graphics.h"
#include "RedisplayArea.h"
#include "Timer.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>

GameViewHost::GameViewHost(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(fieldWidth, fieldHeight);
    // Every pixel is painted here, black first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
}

GameViewHost::~GameViewHost()
{
    releaseView();
}

void GameViewHost::setView(View* view)
{
    releaseView();
    m_view = Ref<View>::adopt(view);
    if (!m_view)
        return;
    m_view->setWindow(&m_window);
    m_view->setDisplayHost(this);
    update();
}

// Held keys are forgotten without key-ups, as their view is going. The display host is cleared
// before the reference is dropped, so a view that something else still holds no longer calls this
// widget.
void GameViewHost::releaseView()
{
    if (!m_view)
        return;
    m_keys.releaseAll();
    RunLoop::deliver([this] {
        m_view->setDisplayHost(nullptr);
        m_view = nullptr;
    });
}

void GameViewHost::viewNeedsDisplayInRect(const Rect& rectInTopView)
{
    QRect area = RedisplayArea::widgetRectForViewRect(rectInTopView, height()).intersected(rect());
    if (!area.isEmpty())
        update(area);
}

void GameViewHost::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRegion& region = event->region();
    for (const QRect& area : region)
        painter.fillRect(area, Qt::black);
    if (!m_view)
        return;

    // Flips the painter to y up, after the black fill, which uses widget coordinates: at height
    // 480, view y 10 lands on widget y 470.
    painter.translate(0, height());
    painter.scale(1, -1);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    RunLoop::deliver([&] {
        GraphicsContext context(painter, GraphicsContext::Surface::Opaque);
        for (const QRect& area : region)
            m_view->displayRect(RedisplayArea::viewRectForWidgetRect(area, height()));
    });
}

bool GameViewHost::event(QEvent* event)
{
    // A window that goes to the back may not move the focus within itself first.
    if (event->type() == QEvent::WindowDeactivate)
        releaseHeldKeys();
    return QWidget::event(event);
}

void GameViewHost::keyPressEvent(QKeyEvent* event)
{
    // Keys with Control, Alt or Meta are the menus' and the window system's.
    if (!m_view || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        // The press is not recorded in m_keys, so its release goes to QWidget too, unless the key
        // was already held.
        QWidget::keyPressEvent(event);
        return;
    }
    uint16_t code = m_keys.press(event->key());
    RunLoop::deliver([&] { m_window.sendKeyDown(KeyEvent(code)); });
    event->accept();
}

void GameViewHost::keyReleaseEvent(QKeyEvent* event)
{
    // A held key comes up whatever the modifiers are by then, so that none sticks.
    std::optional<uint16_t> code = m_keys.release(event->key(), event->isAutoRepeat());
    if (!code || !m_view) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    RunLoop::deliver([&] { m_window.sendKeyUp(KeyEvent(*code)); });
    event->accept();
}

void GameViewHost::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    if (!m_view)
        return;
    RunLoop::deliver([this] {
        if (m_view->acceptsFirstResponder())
            m_window.makeFirstResponder(m_view.get());
    });
}

void GameViewHost::focusOutEvent(QFocusEvent* event)
{
    releaseHeldKeys();
    QWidget::focusOutEvent(event);
}

void GameViewHost::releaseHeldKeys()
{
    // The list is emptied before the key-ups go out: when a window deactivation is followed by a
    // loss of focus, the second call finds nothing to send.
    std::vector<uint16_t> codes = m_keys.releaseAll();
    if (codes.empty() || !m_view)
        return;
    RunLoop::deliver([&] {
        for (uint16_t code : codes)
            m_window.sendKeyUp(KeyEvent(code));
    });
}
