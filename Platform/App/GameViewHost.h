#pragma once

#include "KeyFilter.h"
#include "View.h"

#include <QWidget>

// The widget that shows the game view: a fixed 640 by 480 field. It paints the areas the view
// asks to have redrawn, y up, and hands the view its keys through a Window whose first
// responder the view becomes when the widget takes the keyboard.
class GameViewHost : public QWidget, public DisplayHost {
    Q_OBJECT

public:
    static constexpr int fieldWidth = 640;
    static constexpr int fieldHeight = 480;

    explicit GameViewHost(QWidget* parent = nullptr);
    // The view goes first (and the pool is drained), while its window is still here.
    ~GameViewHost() override;

    // Takes over the creator's reference of a view just made.
    void setView(View* view);
    View* view() const { return m_view.get(); }
    void releaseView();
    Window& window() { return m_window; }

    void viewNeedsDisplayInRect(const Rect& rectInTopView) override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void releaseHeldKeys();

    Window m_window; // declared first: outlives the view
    Ref<View> m_view;
    KeyFilter m_keys;
};
