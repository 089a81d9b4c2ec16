/*
 * Escapes text byte by byte; bytes from 0x80 up, as in UTF-8 names, pass unchanged.
 */
#include "Platform/MessageText.h"

#include <cstdio>

std::string shownInMessage(std::string_view text)
{
    std::string shown;
    shown.reserve(text.size());
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            shown += "\\\\";
        } else if (byte < 0x20 || byte == 0x7f) {
            // Four characters and the closing null: a newline becomes \x0a.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            shown += escaped;
        } else {
            shown += c;
        }
    }
    return shown;
}
