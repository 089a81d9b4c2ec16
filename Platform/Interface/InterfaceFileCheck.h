#pragma once

#include <QByteArray>
#include <string>

// What an interface file must be before Qt's loader reads it: the loader follows the file
// into files, plugins and connections of its choosing, and recurses as deep as the file
// nests. A file that passes makes only the window: no file is opened, nothing is wired but
// the commands, and Qt's loader stays well within its stack.
namespace InterfaceFileCheck {

// Far above the window's own file (about 6 KB), and far below what hurts.
constexpr int64_t maximumBytes = 1 << 20;
// The window's file nests elements 11 deep; Qt's loader recurses once per level.
constexpr int maximumDepth = 64;

// Why the file cannot be loaded, in one line without the file's name; empty when it can.
std::string problemWith(const QByteArray& contents);
// How that line begins for a file that is not XML of an interface file.
extern const std::string notValid;

}
