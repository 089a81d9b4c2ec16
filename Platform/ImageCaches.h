#pragma once

#include <memory>
#include <optional>
#include <string>

class Image;
namespace TurnedPictures {
class Picture;
}

// What images keep between them: the shared image of each name looked up, and the pictures
// of the last few files decoded.
namespace ImageCaches {

// The image of that name, if it was looked up before (none for a name not found then).
std::optional<Image*> named(const std::string& name);
// Keeps the image found for that name, taking over the reference given (none when not found).
void keepNamed(const std::string& name, Image* image);
void forgetNamed();

// The picture of the file at this path: the one decoded last time if the file has not changed
// since (the same file, size and time), else the one decoded ahead of it if the file has not
// changed since that read, else the file read and decoded now. None for a missing or refused
// file (said once on stderr).
std::shared_ptr<const TurnedPictures::Picture> decodedPicture(const std::string& path);

}
