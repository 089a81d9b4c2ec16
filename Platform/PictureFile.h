#pragma once

#include "Platform/BoundedFile.h"

#include <cstdint>
#include <memory>
#include <string>

class QImage;

// A picture file read within its limit and decoded, on any thread: the picture itself is made
// from it on the main one (TurnedPictures::picture).
struct PictureFile {
    BoundedFile seen; // the file as first seen, without its bytes
    BoundedFile file; // as read
    std::shared_ptr<QImage> pixels; // null when not read or not a picture
};

// Far above the largest picture the game ships (the title card, 0.7 MB) and far below what
// hurts: Qt keeps the decoded pixels within its own limit of 128 MB.
constexpr int64_t pictureLimit = 16 << 20;

// Reads the file seen so (statBounded), unless it was not fit to read, and decodes it.
PictureFile readPictureFile(const std::string& path, BoundedFile seen);
