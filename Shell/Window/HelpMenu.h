#pragma once

#include "Platform/Field/KeyFilter.h"

#include <QString>

class GameViewHost;
class QMainWindow;
class QMenuBar;

// The Help menu: Keys (F1; the key card: what each key and command does, with the keys the
// field takes now) and About (name, version, licence).
namespace HelpMenu {

void add(QMainWindow* window, QMenuBar* menuBar, GameViewHost* host);

// The key card's text, as Keys shows it for the game's keys in the table.
QString keyCard(const KeyFilter::Table& table);

}
