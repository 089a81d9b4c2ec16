#pragma once

#include <functional>
#include <string>
#include <vector>

class GameViewHost;
class MainInterface;
class MixerSoundOutput;
class QMainWindow;
class QMenuBar;

// Where the shell's features plug into the program: the program's entry makes a Program (the
// shell's wiring) and hands it to ApplicationMain, which asks it for the command-line options,
// lets it place the window before it is first shown, and hands it the loaded window's parts
// to attach every feature to, in the order the wiring states.
namespace ShellHooks {

struct Option {
    std::string name; // with its dashes: "--replay"
    std::string argument; // what the value is called in --help ("FILE"), empty for a switch
    std::string help; // one line for --help
    // Takes the option's value (empty for a switch) before the window is made; false with a
    // reason ends start-up with that line and status 2.
    std::function<bool(const std::string& value, std::string& error)> take;
};

// What the features get once the main window is loaded, before it is shown.
struct MainWindowParts {
    QMainWindow* window; // not owned
    QMenuBar* menuBar; // not owned; menus are added left to right in the order of attaching
    GameViewHost* host; // not owned: the field's widget, with the game view in it
    MainInterface* interface; // not owned: perform() runs a command as a menu item does
    MixerSoundOutput* speakers; // not owned: volume and mute; may have no device
};

class Program {
public:
    virtual ~Program() = default;
    // The program's own options beside --help and --version, in the order --help lists them.
    virtual const std::vector<Option>& options() const = 0;
    // What is done to the main window before it is first shown, while it is still empty: its
    // place and size. The window is shown at once after (MainInterface::showEarly).
    virtual void placeWindow(QMainWindow* window) = 0;
    // The features add their menus, signs and panels to the loaded window.
    virtual void attach(const MainWindowParts& parts) = 0;
};

}
