#pragma once

#include <QObject>
#include <QPointer>

class QMainWindow;
class QWidget;

// The field keeps the keyboard: whatever else in the main window takes it (the menu bar after
// a tap of Alt, or after a menu is closed with Escape) gives it back as soon as no menu is
// open, so the next arrow key steers. A dialog of its own is another window and keeps its keys.
class FocusKeeper : public QObject {
    Q_OBJECT

public:
    FocusKeeper(QMainWindow* window, QWidget* field);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void focusChanged(QWidget* old, QWidget* now);
    void giveBackSoon();
    void giveBack();

    QPointer<QWidget> m_window; // a QMainWindow; held as a QWidget, which it still is while it is destroyed
    QPointer<QWidget> m_field;
    bool m_pending { false };
};
