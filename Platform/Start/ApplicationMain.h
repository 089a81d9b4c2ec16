#pragma once

namespace ShellHooks {
class Program;
}

// The whole program: opens the main window that Resources/MainWindow.ui describes, with its
// game view, sound and timers, the shell's features attached to it as `shell` wires them, and
// runs until the player quits. Returns the exit status.
int ApplicationMain(int argc, char** argv, ShellHooks::Program& shell);
