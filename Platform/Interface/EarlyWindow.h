#pragma once

#include <QByteArray>
#include <QMainWindow>
#include <QSize>
#include <functional>
#include <memory>

// The main window is shown as soon as the interface file is known to make one, still empty:
// the window system maps it (and a window manager frames and places it) while the program
// makes what goes in it. Nothing is painted before the program waits for events, so its first
// picture is the whole window, as when it is shown at the end.
//
// A widget made inside a window already shown is hidden until it is shown itself, and the
// layouts leave it out meanwhile: showPending() shows what the window would have shown of
// itself, and takeSize() gives the window the size it would have had.
class EarlyWindow {
public:
    // Shows a main window titled as the file says, after `place` has had its say (the player's
    // saved place and size). False, with nothing shown, for a file whose window is not a main
    // window or that names a class or lacks a part the loader would refuse it for: such a file
    // never shows a window.
    bool show(const QByteArray& interfaceFile, const std::function<void(QMainWindow*)>& place);

    // The window shown, once, for the loader to build in; null if none.
    std::unique_ptr<QMainWindow> take() { return std::move(m_window); }

    // Shows every widget made in the window since that nobody hid, parents first.
    static void showPending(QWidget* window);
    // The size the window shown here would have been shown at: its least size, or the file's if
    // larger; the place it was given, if it was.
    void takeSize(QWidget* window) const;

private:
    bool m_shown = false;
    std::unique_ptr<QMainWindow> m_window;
    bool m_placed = false;
    QSize m_fileSize; // the file's own size for the window, if it gives one
};
