#pragma once

#include <string>
#include <string_view>

// A path or a name as our messages show it: control characters (a newline in a folder's
// name, say) and backslashes escaped, so that every message stays on one line.
std::string shownInMessage(std::string_view text);
