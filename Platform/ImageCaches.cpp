#include "Platform/ImageCaches.h"

#include "Platform/DecodingAhead.h"
#include "Platform/Image.h"
#include "Platform/MessageText.h"
#include "Platform/PictureFile.h"
#include "Platform/TurnedPictures.h"

#include <QImage>
#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>
#include <new>

namespace {

std::map<std::string, Ref<Image>>& namedImages()
{
    static std::map<std::string, Ref<Image>> images;
    return images;
}

}

std::optional<Image*> ImageCaches::named(const std::string& name)
{
    auto& images = namedImages();
    auto found = images.find(name);
    if (found == images.end())
        return std::nullopt;
    return found->second.get();
}

void ImageCaches::keepNamed(const std::string& name, Image* image)
{
    namedImages().emplace(name, Ref<Image>::adopt(image));
}

void ImageCaches::forgetNamed()
{
    namedImages().clear();
}

// Every asteroid and shot reads its picture file. A file that has not changed since it was
// decoded (the same file, size and time) is not read again: the last few files decoded keep
// their picture, which the images made from them share (they are never changed). A file that
// was refused is remembered too, so that it is said once.
std::shared_ptr<const TurnedPictures::Picture> ImageCaches::decodedPicture(const std::string& path)
{
    struct Decoded {
        std::string path;
        BoundedFile file; // without its bytes
        std::shared_ptr<const TurnedPictures::Picture> picture;
    };
    static std::deque<Decoded> recent;
    constexpr size_t kept = 8;

    BoundedFile seen = statBounded(path, pictureLimit);
    auto same = [&](const BoundedFile& file) {
        return file.outcome == seen.outcome && file.device == seen.device && file.inode == seen.inode && file.size == seen.size
            && file.modifiedNanoseconds == seen.modifiedNanoseconds;
    };
    std::optional<PictureFile> ahead = DecodingAhead::take(path);
    if (seen.outcome == BoundedFile::Outcome::Missing)
        return nullptr;
    auto found = std::find_if(recent.begin(), recent.end(), [&](const Decoded& d) { return d.path == path && same(d.file); });
    if (found != recent.end())
        return found->picture;

    // What was read ahead serves if the file has not changed since.
    PictureFile read = ahead && same(ahead->seen) ? std::move(*ahead) : readPictureFile(path, seen);
    ahead.reset();
    std::shared_ptr<const TurnedPictures::Picture> picture;
    try {
        // The picture keeps the bytes, to decode them again if its pixels are let go.
        if (read.file.outcome == BoundedFile::Outcome::Read)
            picture = TurnedPictures::picture(std::move(read.file.bytes), std::move(*read.pixels));
    } catch (const std::bad_alloc&) {
        picture = nullptr;
        read.file.outcome = BoundedFile::Outcome::TooLarge;
    }
    if (read.file.outcome != BoundedFile::Outcome::Read && read.file.outcome != BoundedFile::Outcome::Missing)
        std::fprintf(stderr, "rockfield: the picture %s %s; it is drawn as an outline\n", shownInMessage(path).c_str(), read.file.problem(pictureLimit).c_str());
    std::string().swap(read.file.bytes);
    read.pixels.reset();
    // Remembered as it was first seen: a file that grew while it was read is read again.
    recent.push_front({ path, read.seen, picture });
    if (recent.size() > kept)
        recent.pop_back();
    return picture;
}
