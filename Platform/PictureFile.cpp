/*
 * Reads and decodes a picture if the earlier look at it succeeded; otherwise that outcome is
 * carried over and pixels points to a null image.
 */
#include "Platform/PictureFile.h"

#include "Platform/TurnedPictures.h"

#include <QImage>
#include <new>

PictureFile readPictureFile(const std::string& path, BoundedFile seen)
{
    PictureFile read { seen, seen.outcome == BoundedFile::Outcome::Read ? readBounded(path, pictureLimit) : seen, std::make_shared<QImage>() };
    read.seen.bytes.clear();
    try {
        if (read.file.outcome == BoundedFile::Outcome::Read)
            *read.pixels = TurnedPictures::decoded(read.file.bytes);
    } catch (const std::bad_alloc&) {
        // Memory running out while decoding counts as too large.
        read.file.outcome = BoundedFile::Outcome::TooLarge;
    }
    return read;
}
