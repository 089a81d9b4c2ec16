#pragma once

class QMainWindow;
class QMenuBar;

// The Help menu: Keys (the key card: what each key and command does) and About (name,
// version, licence).
namespace HelpMenu {

void add(QMainWindow* window, QMenuBar* menuBar);

// The key card's text, as Keys shows it.
const char* keyCard();

}
