/*
 * Answers whether asking the window system for full screen will have any effect. Platforms other
 * than xcb get a yes at once. On xcb the answer is read from the root window over Qt's own
 * connection: a window manager must have named its window there, and its list of abilities must
 * hold the full-screen atom. Nothing is cached, so a later call follows a window manager that has
 * started or quit since.
 */
#include "Shell/Window/FullScreenSupport.h"

#include <QGuiApplication>
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>
#include <xcb/xcb.h>

namespace {

xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    // The 1 asks for an existing atom, so a name nobody has registered gives XCB_ATOM_NONE instead
    // of creating it. xcb allocates the reply with malloc, hence free as the deleter.
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, static_cast<uint16_t>(strlen(name)), name), nullptr), &free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The atoms a root window property lists, or none.
std::vector<xcb_atom_t> atomsOf(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> reply(
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, property, type, 0, 4096), nullptr), &free);
    // A property that is not set still gets a reply, with type none and format 0, and ends here
    // too.
    if (!reply || reply->format != 32 || reply->type != type)
        return {};
    auto* values = static_cast<xcb_atom_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes and an atom takes four: 12 bytes make 3 atoms.
    return std::vector<xcb_atom_t>(values, values + xcb_get_property_value_length(reply.get()) / 4);
}

bool x11WindowManagerDoesIt()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return false;
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    // A window manager that follows the desktop conventions names its own window on the root,
    // and lists what it does.
    std::vector<xcb_atom_t> check = atomsOf(connection, root, atom(connection, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW);
    if (check.empty() || check.front() == XCB_WINDOW_NONE)
        return false;
    std::vector<xcb_atom_t> supported = atomsOf(connection, root, atom(connection, "_NET_SUPPORTED"), XCB_ATOM_ATOM);
    xcb_atom_t fullScreen = atom(connection, "_NET_WM_STATE_FULLSCREEN");
    return std::find(supported.begin(), supported.end(), fullScreen) != supported.end();
}

}

bool FullScreenSupport::windowSystemDoesIt()
{
    QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("xcb"))
        return x11WindowManagerDoesIt();
    // Wayland compositors and Qt's other window systems do it themselves.
    return true;
}
