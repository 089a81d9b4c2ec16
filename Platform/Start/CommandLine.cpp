/*
 * Reads the arguments from left to right and either lets the program go on or gives the status to
 * end with. Each argument is tried as --help or --version, then as one of Qt's options, which is
 * stepped over, then as one of the shell's, whose taker is called at once. What fits none of these
 * ends in refuse(), so takers of earlier options have already run by then.
 */
#include "Platform/Start/CommandLine.h"

#include "Platform/Start/ShellHooks.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#ifndef ROCKFIELD_VERSION
#error "ROCKFIELD_VERSION is set by the build"
#endif

namespace {

// Qt's own options: those that take a value, then the switches. Qt reads them itself.
const std::vector<std::string> qtOptionsWithValue = { "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
    "geometry", "qwindowicon", "icon", "qwindowtitle", "title", "session", "display", "style", "stylesheet", "name" };
const std::vector<std::string> qtSwitches = { "reverse", "widgetcount", "nograb", "dograb", "sync" };

bool contains(const std::vector<std::string>& list, const std::string& name)
{
    return std::find(list.begin(), list.end(), name) != list.end();
}

// "-platform", "--platform" or "-style=fusion" as Qt's name ("platform", "style"), else empty.
std::string qtName(const std::string& argument)
{
    // A lone "-" has no name to look up and is left to be refused as unknown.
    if (argument.size() < 2 || argument[0] != '-')
        return {};
    std::string name = argument.substr(argument[1] == '-' ? 2 : 1);
    // For "--style=fusion", two dashes go first, then everything from the '=' on, leaving "style".
    // Without an '=' the whole name is kept.
    name = name.substr(0, name.find('='));
    return contains(qtOptionsWithValue, name) || contains(qtSwitches, name) ? name : std::string();
}

// The result points into the caller's list and holds only while that list is unchanged; null means
// no such option.
const ShellHooks::Option* shellOption(const std::vector<ShellHooks::Option>& options, const std::string& name)
{
    for (const ShellHooks::Option& option : options) {
        if (option.name == name)
            return &option;
    }
    return nullptr;
}

// A single line: what cannot be shown is escaped, and a long argument is cut.
std::string shown(const std::string& text)
{
    std::string line;
    // The cut counts bytes before escaping, so the line can grow past 80: a tab becomes the four
    // characters \x09. Bytes from 0x80 up pass unchanged, which keeps UTF-8 text readable.
    for (char c : text.substr(0, 80)) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(c));
            line += escaped;
        } else {
            line += c;
        }
    }
    return text.size() > 80 ? line + "..." : line;
}

int refuse(const std::string& line)
{
    std::fprintf(stderr, "rockfield: %s (rockfield --help lists the options)\n", line.c_str());
    return 2;
}

int print(const std::string& text)
{
    std::fputs(text.c_str(), stdout);
    // Output may sit in a buffer, so a full disk might show only at the flush; without it the
    // status would be 0 for text that was never written.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "rockfield: cannot write to the standard output: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}

}

std::string CommandLine::usage(const std::vector<ShellHooks::Option>& options)
{
    std::vector<std::pair<std::string, std::string>> rows = { { "--help", "show these options and end" },
        { "--version", "show the version and end" } };
    for (const ShellHooks::Option& option : options)
        rows.emplace_back(option.name + (option.argument.empty() ? "" : " " + option.argument), option.help);
    // The longest first column sets where the help texts start. With just the two built-in rows
    // the width is 9, from "--version", so "--help" is followed by 9 - 6 + 2 = 5 spaces.
    size_t width = 0;
    for (const auto& row : rows)
        width = std::max(width, row.first.size());
    std::string text = "Usage: rockfield [OPTION]...\n"
                       "Rockfield: steer the ship through a field of drifting rocks and shoot them apart.\n\n";
    for (const auto& [name, help] : rows)
        text += "  " + name + std::string(width - name.size() + 2, ' ') + help + "\n";
    text += "\nQt's own options (-platform, -display, -style and the like) are passed to Qt.\n"
            "Keys (the ship's may be changed in Preferences): left and right arrows turn, up thrusts,\n"
            "space fires; Ctrl+N (Return at the title) new game, Ctrl+P, P or Pause pause, Escape pause,\n"
            "F1 keys, F11 full screen, Ctrl+H high scores, Ctrl+Q quit. man rockfield says more.\n";
    return text;
}

std::optional<int> CommandLine::read(const std::vector<std::string>& arguments, const std::vector<ShellHooks::Option>& options)
{
    // Argument 0 is the program's own name.
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help" || argument == "-h")
            return print(usage(options));
        if (argument == "--version")
            return print("rockfield " ROCKFIELD_VERSION "\n");
        std::string qt = qtName(argument);
        // For "-style fusion" the ++i steps onto the value and the loop then passes it, so it is
        // not taken for an argument of its own. If "-style" comes last, i reaches the size and the
        // option is refused. With "-style=fusion" the '=' test fails first and i stays put.
        if (!qt.empty()) {
            // Its value, when it is not joined by '=', is the next argument.
            if (contains(qtOptionsWithValue, qt) && argument.find('=') == std::string::npos && ++i == arguments.size())
                return refuse(argument + " needs a value");
            continue;
        }
        std::string name = argument.substr(0, argument.find('='));
        // The shell's options are matched with their dashes on, and only in the two-dash form.
        const ShellHooks::Option* option = argument.rfind("--", 0) == 0 ? shellOption(options, name) : nullptr;
        if (!option) {
            if (!argument.empty() && argument[0] == '-')
                return refuse("unknown option " + shown(argument));
            return refuse("unexpected argument " + shown(argument));
        }
        std::string value;
        // The name is shorter than the argument only when there is an '='. So "--x=" counts as
        // joined with an empty value, and is refused for an option that takes none.
        bool joined = name.size() < argument.size();
        if (option->argument.empty()) {
            if (joined)
                return refuse(option->name + " takes no value");
        } else if (joined) {
            value = argument.substr(name.size() + 1);
        } else if (i + 1 < arguments.size()) {
            // The next argument is taken whatever it looks like, even when it starts with a dash.
            value = arguments[++i];
        } else {
            return refuse(option->name + " needs a value (" + option->argument + ")");
        }
        std::string error;
        // An option that takes no value hands its taker an empty string; one without a taker is
        // accepted and does nothing here.
        if (option->take && !option->take(value, error))
            return refuse(option->name + ": " + shown(error));
    }
    return std::nullopt;
}
