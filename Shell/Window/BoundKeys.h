#pragma once

#include "Platform/Field/KeyFilter.h"

#include <QString>
#include <cstdint>
#include <vector>

// The keyboard keys the game's actions have now, as the field takes them (GameViewHost's
// table), and their names as a player reads them: what the key cards show.
namespace BoundKeys {

// The game's four codes.
uint16_t turnLeft();
uint16_t turnRight();
uint16_t thrust();
uint16_t fire();

// The keys of that game code, in the order of Qt's key numbers.
std::vector<int> keysFor(const KeyFilter::Table& table, uint16_t code);
// "W", "Space", "Left arrow"; with glyphs, the arrows as arrows ("←").
QString name(int qtKey, bool arrowGlyphs);
// The names of the code's keys, joined ("W or Up arrow"); "(none)" for no key.
QString names(const KeyFilter::Table& table, uint16_t code, const QString& separator, bool arrowGlyphs);

}
