#pragma once

#include "Platform/Start/ShellHooks.h"

class FieldSigns;
class GamePhaseWatch;
class ViewMenu;

// The window's own part of the shell, attached to the main window first: the field keeps the
// keyboard, the game's state is owned and shown (title, Resume, the field's signs, panel), the
// panel's look, the View menu and the effects over the field it switches, and the title's key
// card with the keys bound. What it made that other features use is handed back.
struct WindowFeature {
    GamePhaseWatch* phase; // the window's: the game's state, announced and asked
    ViewMenu* viewMenu; // the window's

    // The field's signs, made by the wiring, show the game's state; none: no signs.
    static WindowFeature attach(const ShellHooks::MainWindowParts& parts, FieldSigns* signs);
};
