#pragma once

// The whole program: opens the main window that Resources/MainWindow.ui describes, with its
// game view, sound and timers, and runs until the player quits. Returns the exit status.
int ApplicationMain(int argc, char** argv);
