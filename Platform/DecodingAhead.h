#pragma once

#include "Platform/LibraryPathsGate.h"
#include "Platform/PictureFile.h"

#include <optional>
#include <string>

// Picture files read and decoded ahead on threads of their own, until they are asked for:
// start-up decodes the title card while the window is built and shown. Only ever used on the
// main thread, as every image is.
namespace DecodingAhead {

// Starts reading and decoding the file at this path.
void start(const std::string& path);
// Whether the file at this path is being decoded ahead, or was, and not yet taken.
bool isDecoding(const std::string& path);
// What was read of the file at this path, waited for; none if it was not decoded ahead.
std::optional<PictureFile> take(const std::string& path);
// Returns once each picture being decoded ahead has read its file and found Qt's image format
// plugin (tests wait on it to change the file or the paths behind the decode's back).
void waitUntilDecodersFound();
// Waits for every decode not taken and drops it.
void forget();

// Held by whoever changes Qt's library paths (QCoreApplication::addLibraryPath and
// setLibraryPaths, a loader made while there are none, the application as it is made): waits
// until no picture is being decoded ahead, and keeps a decode started meanwhile from looking
// its plugin up on the paths, or decoding, until it is let go. Nothing done while it is held
// may take a picture decoded ahead (it would wait for the guard itself).
class LibraryPathsChange {
public:
    LibraryPathsChange();

private:
    LibraryPathsGate::Change m_change;
};

// The gate the decodes ahead pass, for tests that watch them wait.
LibraryPathsGate& libraryPathsGate();

}
