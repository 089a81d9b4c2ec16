#include "Platform/Field/GameViewHost.h"

#include "Platform/Graphics.h"
#include "Platform/ImageView.h"
#include "Platform/Timer.h"
#include "Platform/ViewDrawing.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

GameViewHost::GameViewHost(QWidget* parent)
    : QWidget(parent)
{
    setMinimumSize(fieldWidth, fieldHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Every pixel is painted here, black first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    Events::addObserver(this);
}

GameViewHost::~GameViewHost()
{
    Events::removeObserver(this);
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

FieldPlacement GameViewHost::placement() const
{
    return FieldPlacement::fit(size(), devicePixelRatioF(), m_wholeNumbers);
}

void GameViewHost::viewNeedsDisplayInRect(const Rect& rectInTopView)
{
    FieldPlacement field = placement();
    QRect area = field.widgetRectForViewRect(rectInTopView).intersected(field.rect().toAlignedRect()).intersected(rect());
    if (area.isEmpty())
        return;
    QRect held = m_asked.add(area);
    // Outside a tick, or once a crowded field keeps no more areas of its own, Qt gathers them.
    if (!m_inTick || m_asked.overflowed())
        update(held);
}

void GameViewHost::timerWillFire()
{
    m_inTick = true;
}

void GameViewHost::timerFired()
{
    for (const auto& [layer, overlay] : m_overlays)
        overlay->tickEnded();
    m_inTick = false;
    if (m_asked.rects().empty())
        return;
    QRegion asked;
    for (const QRect& area : m_asked.rects())
        asked += area;
    // Painted now rather than on the next turn of the event loop, which would have to be
    // woken for it.
    repaint(asked);
}

void GameViewHost::addOverlay(FieldOverlay* overlay, FieldOverlay::Layer layer)
{
    if (!overlay)
        return;
    removeOverlay(overlay);
    auto place = std::upper_bound(m_overlays.begin(), m_overlays.end(), layer, [](FieldOverlay::Layer a, const auto& b) { return a < b.first; });
    m_overlays.insert(place, { layer, overlay });
    fieldNeedsDisplay();
}

void GameViewHost::removeOverlay(FieldOverlay* overlay)
{
    if (std::erase_if(m_overlays, [overlay](const auto& entry) { return entry.second == overlay; }))
        fieldNeedsDisplay();
}

void GameViewHost::fieldNeedsDisplay()
{
    QRect field = placement().rect().toAlignedRect().intersected(rect());
    if (!field.isEmpty())
        update(m_asked.add(field));
}

void GameViewHost::setWholeNumberScaling(bool wholeNumbers)
{
    if (wholeNumbers == m_wholeNumbers)
        return;
    m_wholeNumbers = wholeNumbers;
    update();
}

void GameViewHost::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRegion& region = event->region();
    FieldPlacement field = placement();
    QRectF shown = field.rect();
    QRect fieldPixels = shown.toAlignedRect();
    // Black under everything, but where the view's own picture covers the field: at full
    // screen that is most of the window, painted twice a frame for nothing.
    auto* pictureView = dynamic_cast<ImageView*>(m_view.get());
    Image* picture = pictureView ? pictureView->image() : nullptr;
    if (picture != m_coverPicture.get()) {
        m_coverPicture = picture;
        m_coverPictureOpaque = picture && picture->isOpaque();
    }
    bool covered = m_coverPictureOpaque && pictureView->bounds().origin.x == 0
        && pictureView->bounds().origin.y == 0 && pictureView->bounds().size.width == fieldWidth && pictureView->bounds().size.height == fieldHeight;
    for (const QRect& area : covered ? region.subtracted(fieldPixels) : region)
        painter.fillRect(area, Qt::black);
    if (!m_view)
        return;

    QRegion fieldRegion = region.intersected(fieldPixels);
    std::vector<QRect> passes = passesFor(fieldRegion);
    std::vector<Rect> areas;
    areas.reserve(passes.size());
    for (const QRect& area : passes)
        areas.push_back(field.viewRectForWidgetRect(area));
    RunLoop::deliver([&] { drawView(painter, *m_view, { shown.left(), shown.bottom(), field.scale() }, areas, GraphicsContext::Surface::Opaque); });

    bool overlaid = std::any_of(m_overlays.begin(), m_overlays.end(), [](const auto& entry) { return !entry.second->isEmpty(); });
    if (overlaid && !fieldRegion.isEmpty()) {
        painter.setClipRegion(fieldRegion);
        painter.translate(shown.topLeft());
        painter.scale(field.scale(), field.scale());
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        for (const auto& [layer, overlay] : m_overlays) {
            if (!overlay->isEmpty()) {
                painter.save();
                overlay->paintOverField(painter);
                painter.restore();
            }
        }
    }
}

std::vector<QRect> GameViewHost::passesFor(const QRegion& fieldRegion)
{
    // The areas the view asked for, when they are what is painted now; anything else (the
    // window shown, uncovered or resized) by the rectangles of the region.
    std::vector<QRect> asked = m_asked.rects();
    bool overflowed = m_asked.overflowed();
    m_asked.clear();
    if (!overflowed && !asked.empty()) {
        QRegion covered;
        for (const QRect& area : asked)
            covered += area;
        if (covered == fieldRegion)
            return asked;
    }
    return std::vector<QRect>(fieldRegion.begin(), fieldRegion.end());
}

bool GameViewHost::event(QEvent* event)
{
    // A window that goes to the back may not move the focus within itself first.
    if (event->type() == QEvent::WindowDeactivate)
        releaseHeldKeys();
    if (event->type() == GameKeyEvent::eventType()) {
        auto* key = static_cast<GameKeyEvent*>(event);
        deliverGameKey(key->code, key->down);
        return true;
    }
    return QWidget::event(event);
}

void GameViewHost::keyPressEvent(QKeyEvent* event)
{
    // Keys with Control, Alt or Meta are the menus' and the window system's.
    if (!m_view || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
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
    if (code && m_heldElsewhere.count(*code)) {
        event->accept();
        return;
    }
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

void GameViewHost::setGameKeys(KeyFilter::Table table)
{
    releaseHeldKeys();
    m_keys.setTable(std::move(table));
    emit gameKeysChanged();
}

GameViewHost::GameKeyEvent::GameKeyEvent(uint16_t code, bool down)
    : QEvent(eventType())
    , code(code)
    , down(down)
{
}

QEvent::Type GameViewHost::GameKeyEvent::eventType()
{
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void GameViewHost::sendGameKey(uint16_t code, bool down)
{
    GameKeyEvent event(code, down);
    QCoreApplication::sendEvent(this, &event);
}

void GameViewHost::deliverGameKey(uint16_t code, bool down)
{
    // A release of a code the game never had from here (its press was kept from the game)
    // is kept from it too.
    if (down)
        m_heldElsewhere.insert(code);
    else if (m_heldElsewhere.erase(code) == 0)
        return;
    if (!m_view || (!down && m_keys.holdsCode(code)))
        return;
    RunLoop::deliver([&] {
        if (down)
            m_window.sendKeyDown(KeyEvent(code));
        else
            m_window.sendKeyUp(KeyEvent(code));
    });
}

void GameViewHost::releaseHeldKeys()
{
    std::vector<uint16_t> codes = m_keys.releaseAll();
    std::erase_if(codes, [this](uint16_t code) { return m_heldElsewhere.count(code) > 0; });
    if (codes.empty() || !m_view)
        return;
    RunLoop::deliver([&] {
        for (uint16_t code : codes)
            m_window.sendKeyUp(KeyEvent(code));
    });
}
