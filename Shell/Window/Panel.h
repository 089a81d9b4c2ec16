#pragma once

class QMainWindow;

// The panel beside the field in the game's own look: dark, amber headings, the numbers
// (Score, Ships, Level) in one font of one size. It works on the widgets the interface file
// names (panel, scoreDisplay, livesDisplay, levelDisplay...) and changes no connection.
namespace Panel {

void applyLook(QMainWindow* window);

}
