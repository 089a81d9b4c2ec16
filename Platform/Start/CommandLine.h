#pragma once

#include "Platform/Start/ShellHooks.h"

#include <optional>
#include <string>
#include <vector>

// The program's command line: --help, --version, the options the shell's features add
// (ShellHooks::Program::options), and Qt's own options (-platform, -display, -style...), which are
// left for Qt. Anything else is one line on stderr and status 2.
namespace CommandLine {

// Runs the options' takers. Empty when the program goes on to open its window; otherwise
// the status to end with (0 after --help or --version, 1 when those cannot be written, 2 for
// a bad command line), the lines already written.
std::optional<int> read(const std::vector<std::string>& arguments, const std::vector<ShellHooks::Option>& options);

// What --help prints.
std::string usage(const std::vector<ShellHooks::Option>& options);

}
