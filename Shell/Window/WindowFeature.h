#pragma once

#include "Platform/Start/ShellHooks.h"

class GamePhaseWatch;
class ViewMenu;

// The window's own part of the shell, attached to the main window first: the field keeps the
// keyboard, the game's state is shown (title, Resume, signs, panel), the panel's look, the
// View menu and the effects over the field it switches, and the title's key card with the keys
// bound. What it made that other features use is handed back.
struct WindowFeature {
    GamePhaseWatch* phase; // the window's: the game's state, announced
    ViewMenu* viewMenu; // the window's

    static WindowFeature attach(const ShellHooks::MainWindowParts& parts);
};
