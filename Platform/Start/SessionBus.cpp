#include "Platform/Start/SessionBus.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// A D-Bus address value: bytes other than these few are written as %XX.
std::string escaped(const std::string& value)
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : value) {
        bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_' || c == '/'
            || c == '.' || c == '\\' || c == '*';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}

void SessionBus::startNone()
{
    if (const char* named = std::getenv("DBUS_SESSION_BUS_ADDRESS"); named && *named)
        return;
    // Where D-Bus itself looks for the session's bus before it would start one.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string folder = runtime && *runtime ? runtime : "/run/user/" + std::to_string(::getuid());
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + escaped(folder + "/bus")).c_str(), 1);
}
