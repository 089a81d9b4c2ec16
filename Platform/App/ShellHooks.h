#pragma once

#include <functional>
#include <string>
#include <vector>

class GameViewHost;
class MainInterface;
class MixerSoundOutput;
class QMainWindow;
class QMenuBar;

// Where the shell's features plug into the program: command-line options, and what each
// feature adds to the main window (its own menus, signs, panels). Features register from a
// static initialiser in their own room (Shell/<Feature>/), as the game's classes register by
// name; their library is an object library so that the registration is always linked in.
//
//     const bool registered = ShellHooks::addOption({ "--seed", "N", "start the random draws at N",
//         [](const std::string& value, std::string& error) { ...; return true; } });
//     const bool attached = ShellHooks::addWindowFeature(ShellHooks::order::scores,
//         [](const ShellHooks::MainWindowParts& parts) { parts.menuBar->addMenu(...); });
namespace ShellHooks {

struct Option {
    std::string name; // with its dashes: "--replay"
    std::string argument; // what the value is called in --help ("FILE"), empty for a switch
    std::string help; // one line for --help
    // Takes the option's value (empty for a switch) before the window is made; false with a
    // reason ends start-up with that line and status 2.
    std::function<bool(const std::string& value, std::string& error)> take;
};

// Adds an option to the program's table; always true (for a static initialiser).
bool addOption(Option option);
const std::vector<Option>& options();

// What a feature gets once the main window is loaded, before it is shown.
struct MainWindowParts {
    QMainWindow* window; // not owned
    QMenuBar* menuBar; // not owned; menus are added left to right in feature order
    GameViewHost* host; // not owned: the field's widget, with the game view in it
    MainInterface* interface; // not owned: perform() runs a command as a menu item does
    MixerSoundOutput* speakers; // not owned: volume and mute; may have no device
};

// Features are attached in this order, so the menus stand Game, View, Sound, Scores, Help.
namespace order {
constexpr int window = 10;
constexpr int sound = 30;
constexpr int scores = 40;
constexpr int replay = 50;
constexpr int help = 90;
}

// What a feature does to the main window before it is first shown, while it is still empty:
// its place and size. The window is shown at once after (MainInterface::showEarly), and made
// while the window system maps it. Features attached later find what was done here.
using Place = std::function<void(QMainWindow* window)>;
// Always true (for a static initialiser).
bool addWindowPlacement(Place place);
// Runs every feature's placement, in the order they came in.
void placeWindow(QMainWindow* window);

using Attach = std::function<void(const MainWindowParts& parts)>;
// Always true (for a static initialiser).
bool addWindowFeature(int order, Attach attach);
// Runs every feature's attach, in order.
void attachWindowFeatures(const MainWindowParts& parts);

}
