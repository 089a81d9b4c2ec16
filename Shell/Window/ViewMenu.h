#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>

class GameViewHost;
class QAction;
class QMainWindow;
class QMenuBar;
class QWidget;

// The View menu: Full Screen (F11; Escape leaves it), Pixel-Exact Scaling (whole device
// pixels per point only) and Effects (shown over the field, or the plain picture).
// Preferences keep the choices through this object, which the window's part hands on
// (setPixelExact with the saved choice, then pixelExactChanged to keep the next).
class ViewMenu : public QObject {
    Q_OBJECT

public:
    ViewMenu(QMainWindow* window, QMenuBar* menuBar, GameViewHost* host);

    bool isFullScreen() const;
    void setFullScreen(bool fullScreen);
    bool pixelExact() const;
    void setPixelExact(bool pixelExact);
    bool effects() const;
    void setEffects(bool shown);

signals:
    void fullScreenChanged(bool fullScreen);
    void pixelExactChanged(bool pixelExact);
    void effectsChanged(bool shown);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void keepShortcuts(QWidget* menus);
    void coverScreen(bool cover);
    void followFullScreen(bool fullScreen);

    QPointer<QWidget> m_window; // a QMainWindow; held as a QWidget, which it still is while it is destroyed
    QPointer<GameViewHost> m_host;
    QAction* m_fullScreen; // owned by the menu
    QAction* m_leaveFullScreen; // owned by the window
    QAction* m_pixelExact; // owned by the menu
    QAction* m_effects; // owned by the menu
    bool m_wasFullScreen { false };
    bool m_coveringScreen { false }; // full screen by the window's own geometry
    QRect m_normalGeometry;
};
