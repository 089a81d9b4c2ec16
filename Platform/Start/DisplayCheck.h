#pragma once

#include <string>

// Qt gives up with an abort when the window system it is told to use is not there, so the
// program looks first and says what is missing.
namespace DisplayCheck {

// Why no window can be opened, or empty when one can. Qt's own -platform and -display
// options among the program's arguments count before the environment. May choose the window
// system for Qt (QT_QPA_PLATFORM) when the only one there is not the one Qt would try.
// An X display found is held open until letGo, so that the server does not start afresh
// between this check and Qt's own connection.
std::string problem(int argc, char** argv);
// Closes the check's connection: once Qt has its own, or when no window is to be opened.
void letGo();

}
