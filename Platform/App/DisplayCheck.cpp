#include "DisplayCheck.h"

#include <QDir>
#include <QLibraryInfo>
#include <cstdlib>
#include <xcb/xcb.h>

namespace {

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The first window system of Qt's list ("xcb", "wayland;xcb", "offscreen:fontengine=...").
std::string firstPlatform(const std::string& list)
{
    std::string first = list.substr(0, list.find(';'));
    return first.substr(0, first.find(':'));
}

bool canConnectToX(const std::string& display)
{
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(display.c_str(), &screen);
    bool connected = connection && xcb_connection_has_error(connection) == 0;
    if (connection)
        xcb_disconnect(connection);
    return connected;
}

bool hasWaylandPlugin()
{
    QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"));
    return !platforms.entryList({ QStringLiteral("libqwayland*") }, QDir::Files).isEmpty();
}

}

std::string DisplayCheck::problem()
{
    std::string platforms = environment("QT_QPA_PLATFORM");
    // Another window system chosen by name (offscreen, wayland, vnc) is Qt's to open.
    if (!platforms.empty() && firstPlatform(platforms) != "xcb")
        return {};

    std::string display = environment("DISPLAY");
    if (!display.empty()) {
        if (canConnectToX(display))
            return {};
        return "cannot open the display " + display + " (is the X server running, and may this user use it?)";
    }
    // No X server named: Qt would still try X alone unless the session says Wayland.
    if (platforms.empty() && !environment("WAYLAND_DISPLAY").empty() && hasWaylandPlugin()) {
        setenv("QT_QPA_PLATFORM", "wayland", 1);
        return {};
    }
    return "cannot open a display (is DISPLAY set?)";
}
