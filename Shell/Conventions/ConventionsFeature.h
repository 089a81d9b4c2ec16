#pragma once

#include "Platform/Start/ShellHooks.h"

// What players expect of a game's window: the keys they reach for first (P, Pause, Escape,
// Return, F1 beside the menus' shortcuts), and dialogs that pause the game while they are open;
// both ask the owner of the game's state where the game stands.
class GamePhaseWatch;

namespace ConventionsFeature {
void attach(const ShellHooks::MainWindowParts& parts, GamePhaseWatch* phase);
}
