#pragma once

#include "Platform/Start/ShellHooks.h"

#include <QString>

class GamePhaseWatch;
class Preferences;
class QMenu;
class ViewMenu;

// The player's settings on the main window: read at start-up and applied (sound, keys,
// pads, full screen and scaling, the window's place), the Sound menu, Preferences… in the
// Game menu, and pausing when the window goes to the back if the player asked for it.
namespace SettingsFeature {

// Reads the settings file and puts the window where the player left it, before it is first
// shown. The window keeps what was read (its child).
Preferences* place(QMainWindow* window);

// What the settings use of the window and of the window's own part.
struct Uses {
    Preferences* placed; // as place() read them; none: they are read now
    QMenu* gameMenu; // the interface file's; none: Preferences… goes in the Sound menu
    ViewMenu* viewMenu; // full screen and scaling, kept as the player left them
    GamePhaseWatch* phase; // whether a game runs
    // Where pads appear and what each input device is (Gamepads::startWhenAPadIsThere).
    QString inputDevices = QStringLiteral("/dev/input");
    QString inputClasses = QStringLiteral("/sys/class/input");
};

void attach(const ShellHooks::MainWindowParts& parts, const Uses& uses);

}
