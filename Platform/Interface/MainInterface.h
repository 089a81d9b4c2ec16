#pragma once

#include "Platform/Interface/EarlyWindow.h"
#include "Platform/Field/GameViewHost.h"
#include "Platform/NumberDisplay.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The main window as an interface file describes it. The file names everything the game is
// tied to: the game view's class (property viewClass on a GameViewHost, whose other text
// properties the view decodes), the number displays (property outlet) and the commands of
// menu items and buttons (property action; "terminate:" quits the program).
class MainInterface {
public:
    MainInterface();
    MainInterface(const MainInterface&) = delete;
    MainInterface& operator=(const MainInterface&) = delete;
    // The game view goes first, then the window.
    ~MainInterface();

    // The window and its game view, or false with one line that says what is wrong.
    bool load(const std::string& path, std::string& error);
    // Asked before load(): the window is shown as soon as the file is read and known to make a
    // main window, once `place` has placed it, and made while the window system maps it
    // (EarlyWindow). show() then shows what was made in it meanwhile.
    void showEarly(std::function<void(QMainWindow*)> place);
    // The window and all that was made in it, at the size it has when laid out.
    void show();

    QWidget* window() const { return m_window.get(); }
    GameViewHost* gameViewHost() const { return m_host; }

    // Runs a command of the interface file, as a menu item or button does.
    void perform(const std::string& action);

    // Called after every command performed and every number a display shows, inside the
    // event: whoever shows the game's state (the window's signs) looks at it again.
    void setChangeObserver(std::function<void()> observer) { m_changed = std::move(observer); }

private:
    class Loader;

    // A name from the file as an error line shows it.
    static std::string quoted(const QString& text);

    // Once the file is read and the window made (MainInterface.cpp), the window is bound to the
    // game (MainInterfaceBinding.cpp): the game view made in its host, the window's size
    // bounded, the outlets and the commands connected.
    bool bind(std::string& error);
    bool makeGameView(std::string& error);
    bool boundWindow(std::string& error);
    bool connectOutlets(std::string& error);
    bool connectActions(std::string& error);
    bool viewKnowsAction(const std::string& action);

    // Made with the interface, before anything else may be looking up plugins meanwhile;
    // used by the first load.
    std::unique_ptr<Loader> m_loader;
    std::optional<std::function<void(QMainWindow*)>> m_showEarly; // with where to place it
    EarlyWindow m_early;
    std::string m_path; // as messages show it
    std::unique_ptr<QWidget> m_window;
    QPointer<GameViewHost> m_host;
    std::vector<std::unique_ptr<NumberDisplay>> m_displays; // the view holds them by pointer
    std::string m_viewClass;
    std::function<void()> m_changed;
};
