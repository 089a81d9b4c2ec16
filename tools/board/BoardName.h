#pragma once

#include <string>
#include <string_view>

// A name as the board keeps it: cleaned as the local high-score table cleans a typed name,
// and, since everyone's list shows it, without the invisible characters that reorder or hide
// the text around them (C1 controls, bidirectional overrides and isolates, zero-width marks).
std::string boardName(std::string_view given);
