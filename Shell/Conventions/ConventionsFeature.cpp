// What players expect of a game's window: the keys they reach for first (P, Pause, Escape,
// Return, F1 beside the menus' shortcuts), and dialogs that pause the game while they are open.
#include "ConventionKeys.h"
#include "DialogPause.h"
#include "ShellHooks.h"

#include <QMainWindow>

namespace {

const bool attached = ShellHooks::addWindowFeature(ShellHooks::order::window, [](const ShellHooks::MainWindowParts& parts) {
    if (!parts.host)
        return;
    new ConventionKeys(parts.window, parts.host, parts.interface);
    new DialogPause(parts.window, parts.host, parts.interface);
});

}
