#pragma once

#include "Platform/EventObserver.h"
#include "Platform/Field/FieldPlacement.h"
#include "Platform/Image.h"
#include "Platform/Field/KeyFilter.h"
#include "Platform/Field/RedrawAreas.h"
#include "Platform/View.h"

#include <QEvent>
#include <QWidget>
#include <set>
#include <utility>
#include <vector>

class QPainter;

// What the window draws over the game view's own picture (effects, signs), in the field's
// points: 640 by 480, y down, scaled as the field is. The painter is clipped to the area redrawn.
class FieldOverlay {
public:
    // Drawn in this order: what is redrawn of the field's own picture (the title's key card)
    // first, and the signs stay readable over the effects.
    enum class Layer {
        Picture,
        Effects,
        Signs,
    };
    virtual ~FieldOverlay() = default;
    // Nothing to draw: the painting of a frame in play skips the overlay altogether.
    virtual bool isEmpty() const = 0;
    virtual void paintOverField(QPainter& painter) = 0;
    // After each tick, before the field is painted: an overlay that follows the game looks at
    // it here, and the areas it asks for (viewNeedsDisplayInRect) are painted with the tick's.
    virtual void tickEnded() { }
};

// The widget that shows the game view: the 640 by 480 field, scaled to fit the widget at
// 4:3 and centred on black (FieldPlacement). It paints the areas the view asks to have
// redrawn, y up, and hands the view its keys through a Window whose first responder the view
// becomes when the widget takes the keyboard. What a tick asks to redraw is gathered and
// painted at once when the tick is over.
class GameViewHost : public QWidget, public DisplayHost, private EventObserver {
    Q_OBJECT

public:
    static constexpr int fieldWidth = FieldPlacement::fieldWidth;
    static constexpr int fieldHeight = FieldPlacement::fieldHeight;

    explicit GameViewHost(QWidget* parent = nullptr);
    // The view goes first (and the pool is drained), while its window is still here.
    ~GameViewHost() override;

    // Takes over the creator's reference of a view just made.
    void setView(View* view);
    View* view() const { return m_view.get(); }
    void releaseView();
    Window& window() { return m_window; }

    void viewNeedsDisplayInRect(const Rect& rectInTopView) override;

    // Which keyboard keys are the game's four; keys held now come up first.
    void setGameKeys(KeyFilter::Table table);
    // The keyboard keys that are the game's now (Qt key to game code).
    const KeyFilter::Table& gameKeys() const { return m_keys.table(); }
    // A key-down or key-up of one of the game's codes from elsewhere than the keyboard (a
    // game controller), handed to the view as a key event is. A code held both here and on
    // the keyboard comes up when the second of the two lets go.
    void sendGameKey(uint16_t code, bool down);
    // How such a key reaches the host: as an event of its own, so that whatever keeps the
    // keyboard's keys from the game (a replay's player, filtering the host's events) keeps
    // these from it too.
    class GameKeyEvent : public QEvent {
    public:
        GameKeyEvent(uint16_t code, bool down);
        static QEvent::Type eventType();
        uint16_t code;
        bool down;
    };

    // Drawn over the field after the view, by layer; not owned. An overlay leaves before it goes.
    void addOverlay(FieldOverlay* overlay, FieldOverlay::Layer layer);
    void removeOverlay(FieldOverlay* overlay);
    // Redraws the whole field (the overlay changed).
    void fieldNeedsDisplay();

    // Pixel-exact: whole device pixels per point only, when there is room for one.
    void setWholeNumberScaling(bool wholeNumbers);
    bool wholeNumberScaling() const { return m_wholeNumbers; }
    // Where the field stands now.
    FieldPlacement placement() const;

    QSize sizeHint() const override { return QSize(fieldWidth, fieldHeight); }

signals:
    // The game's keys changed (setGameKeys): whatever shows them looks again.
    void gameKeysChanged();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // A pass over the views costs about as much as copying this many more pixels of the field.
    static constexpr qint64 redrawSlack = 2048;

    void timerWillFire() override;
    void timerFired() override;
    void releaseHeldKeys();
    void deliverGameKey(uint16_t code, bool down);
    // The rectangles to paint the field's part of a region in, each in one pass over the views.
    std::vector<QRect> passesFor(const QRegion& fieldRegion);

    Window m_window; // declared first: outlives the view
    Ref<View> m_view;
    KeyFilter m_keys;
    std::set<uint16_t> m_heldElsewhere; // codes a game controller holds down
    std::vector<std::pair<FieldOverlay::Layer, FieldOverlay*>> m_overlays; // not owned, by layer
    bool m_wholeNumbers { false };
    // What the view asked to have redrawn since the last painting, in widget pixels.
    RedrawAreas m_asked { redrawSlack };
    bool m_inTick { false }; // the areas asked for wait for the tick's end
    // The view's picture as last looked at for whether it hides the field.
    Ref<Image> m_coverPicture;
    bool m_coverPictureOpaque { false };
};
