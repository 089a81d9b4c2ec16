#include "Platform/Start/DisplayCheck.h"

#include "Platform/MessageText.h"

#include <QDir>
#include <QLibraryInfo>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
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

xcb_connection_t* s_held = nullptr;

// An X server whose last client leaves starts afresh, and refuses connections for that moment:
// when this check was its only client, Qt's own connection right after it failed now and then
// ("could not connect to display"). The check's connection is held until Qt has its own, and a
// server caught starting afresh (another program just left it) is tried again for a moment.
bool canConnectToX(const std::string& display)
{
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (attempt > 0)
            usleep(50'000);
        int screen = 0;
        xcb_connection_t* connection = xcb_connect(display.c_str(), &screen);
        if (connection && xcb_connection_has_error(connection) == 0) {
            DisplayCheck::letGo();
            s_held = connection;
            return true;
        }
        if (connection)
            xcb_disconnect(connection);
    }
    return false;
}

// The value of Qt's option -name (or --name), given as the next argument, or empty.
std::string option(int argc, char** argv, const std::string& name)
{
    std::string value;
    for (int i = 1; i + 1 < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "-" + name || argument == "--" + name)
            value = argv[++i];
    }
    return value;
}

bool hasPlatformPlugin(const std::string& platform)
{
    QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"));
    QString pattern = QStringLiteral("libq") + QString::fromStdString(platform) + QStringLiteral("*");
    return !platforms.entryList({ pattern }, QDir::Files).isEmpty();
}

bool hasWaylandSocket()
{
    std::string name = environment("WAYLAND_DISPLAY");
    if (name.empty())
        name = "wayland-0";
    if (name[0] != '/') {
        std::string folder = environment("XDG_RUNTIME_DIR");
        if (folder.empty())
            return false;
        name = folder + "/" + name;
    }
    struct stat status;
    return stat(name.c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
}

}

void DisplayCheck::letGo()
{
    if (s_held)
        xcb_disconnect(s_held);
    s_held = nullptr;
}

std::string DisplayCheck::problem(int argc, char** argv)
{
    std::string platforms = option(argc, argv, "platform");
    if (platforms.empty())
        platforms = environment("QT_QPA_PLATFORM");
    // Another window system chosen by name (offscreen, wayland, vnc) is Qt's to open, if Qt
    // has it; with another one after it in the list, Qt falls back to that.
    if (!platforms.empty() && firstPlatform(platforms) != "xcb") {
        if (platforms.find(';') != std::string::npos)
            return {};
        std::string platform = firstPlatform(platforms);
        if (!hasPlatformPlugin(platform))
            return "Qt has no window system named " + shownInMessage(platform);
        if (platform.rfind("wayland", 0) == 0 && !hasWaylandSocket())
            return "cannot open the Wayland display (is WAYLAND_DISPLAY or XDG_RUNTIME_DIR set?)";
        return {};
    }

    std::string display = option(argc, argv, "display");
    if (display.empty())
        display = environment("DISPLAY");
    if (!display.empty()) {
        if (canConnectToX(display))
            return {};
        return "cannot open the display " + shownInMessage(display) + " (is the X server running, and may this user use it?)";
    }
    // No X server named: Qt would still try X alone unless the session says Wayland.
    if (platforms.empty() && !environment("WAYLAND_DISPLAY").empty() && hasPlatformPlugin("wayland") && hasWaylandSocket()) {
        setenv("QT_QPA_PLATFORM", "wayland", 1);
        return {};
    }
    return "cannot open a display (is DISPLAY set?)";
}
