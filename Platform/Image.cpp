#include "Image.h"

#include "BoundedFile.h"
#include "MessageText.h"
#include "TurnedPictures.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>
#include <system_error>
#include <unistd.h>

#ifndef ROCKFIELD_RESOURCE_DIR
#error "ROCKFIELD_RESOURCE_DIR must name the source tree's Resources folder"
#endif
#ifndef ROCKFIELD_DATA_DIR
#error "ROCKFIELD_DATA_DIR must name the installed data folder, relative to the prefix"
#endif

namespace {

std::map<std::string, Ref<Image>>& namedImages()
{
    static std::map<std::string, Ref<Image>> images;
    return images;
}

// Far above the largest picture the game ships (the title card, 0.7 MB) and far below what
// hurts: Qt keeps the decoded pixels within its own limit of 128 MB.
constexpr int64_t pictureLimit = 16 << 20;

// Every asteroid and shot reads its picture file. A file that has not changed since it was
// decoded (the same file, size and time) is not read again: the last few files decoded keep
// their picture, which the images made from them share (they are never changed). A file that
// was refused is remembered too, so that it is said once.
std::shared_ptr<const TurnedPictures::Picture> decodedPicture(const std::string& path)
{
    struct Decoded {
        std::string path;
        BoundedFile file; // without its bytes
        std::shared_ptr<const TurnedPictures::Picture> picture;
    };
    static std::deque<Decoded> recent;
    constexpr size_t kept = 8;

    BoundedFile seen = statBounded(path, pictureLimit);
    auto same = [&](const Decoded& d) {
        return d.path == path && d.file.outcome == seen.outcome && d.file.device == seen.device && d.file.inode == seen.inode
            && d.file.size == seen.size && d.file.modifiedNanoseconds == seen.modifiedNanoseconds;
    };
    if (seen.outcome == BoundedFile::Outcome::Missing)
        return nullptr;
    auto found = std::find_if(recent.begin(), recent.end(), same);
    if (found != recent.end())
        return found->picture;

    std::shared_ptr<const TurnedPictures::Picture> picture;
    BoundedFile file = seen.outcome == BoundedFile::Outcome::Read ? readBounded(path, pictureLimit) : seen;
    try {
        // The picture keeps the bytes, to decode them again if its pixels are let go.
        if (file.outcome == BoundedFile::Outcome::Read)
            picture = TurnedPictures::picture(std::move(file.bytes));
    } catch (const std::bad_alloc&) {
        picture = nullptr;
        file.outcome = BoundedFile::Outcome::TooLarge;
    }
    if (file.outcome != BoundedFile::Outcome::Read && file.outcome != BoundedFile::Outcome::Missing)
        std::fprintf(stderr, "rockfield: the picture %s %s; it is drawn as an outline\n", shownInMessage(path).c_str(), file.problem(pictureLimit).c_str());
    std::string().swap(file.bytes);
    // Remembered as it was first seen: a file that grew while it was read is read again.
    seen.bytes.clear();
    recent.push_front({ path, seen, picture });
    if (recent.size() > kept)
        recent.pop_back();
    return picture;
}

std::filesystem::path executableDirectory()
{
    std::error_code error;
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : executable.parent_path();
}

// An installed program finds its data beside its prefix; one run from the build tree finds
// the source tree's Resources.
std::string defaultResourcePath()
{
    std::error_code error;
    auto directory = executableDirectory();
    if (!directory.empty()) {
        auto installed = directory.parent_path() / ROCKFIELD_DATA_DIR;
        if (std::filesystem::is_directory(installed, error))
            return installed.string();
    }
    return ROCKFIELD_RESOURCE_DIR;
}

}

Image::Image() = default;
Image::~Image() = default;

Image* Image::imageNamed(const std::string& name)
{
    auto& images = namedImages();
    auto found = images.find(name);
    if (found != images.end())
        return found->second.get();
    std::string path = Bundle::mainBundle()->pathForResource(name, "");
    Image* image = path.empty() ? nullptr : (new Image)->initWithContentsOfFile(path);
    images.emplace(name, Ref<Image>::adopt(image));
    return image;
}

void Image::forgetNamedImages()
{
    namedImages().clear();
}

Image* Image::initWithContentsOfFile(const std::string& path)
{
    m_picture = path.empty() ? nullptr : decodedPicture(path);
    if (!m_picture) {
        release();
        return nullptr;
    }
    return this;
}

Size Image::size() const
{
    return { static_cast<float>(m_picture->size().width()), static_cast<float>(m_picture->size().height()) };
}

QImage Image::qImage() const
{
    return TurnedPictures::pixels(*m_picture);
}

void Image::drawInRect(const Rect& destination, const Rect& source, CompositingOperation operation, float fraction) const
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context)
        return;
    QPainter& painter = context->painter();
    painter.save();
    switch (operation) {
    case CompositeCopy:
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        break;
    case CompositeSourceAtop:
        // Over an opaque surface source-atop is source-over, which Qt does much faster.
        painter.setCompositionMode(context->surface() == GraphicsContext::Surface::Opaque ? QPainter::CompositionMode_SourceOver
                                                                                          : QPainter::CompositionMode_SourceAtop);
        break;
    case CompositeSourceOver:
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        break;
    }
    painter.setOpacity(painter.opacity() * fraction);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Smoothing filters the turned picture; antialiasing its rectangle's edges would only
    // soften the transparent border, and sends every turned draw through a slower path.
    painter.setRenderHint(QPainter::Antialiasing, false);
    // The context is y-up, the image's rows run downwards: flip about the destination so the
    // picture comes out upright.
    painter.translate(destination.origin.x, destination.origin.y + destination.size.height);
    painter.scale(1, -1);
    float imageHeight = static_cast<float>(m_picture->size().height());
    QRectF from(source.origin.x, imageHeight - source.origin.y - source.size.height, source.size.width, source.size.height);
    QRectF into(0, 0, destination.size.width, destination.size.height);
    if (from.width() > 0 && from.height() > 0) {
        QTransform pictureToDevice = QTransform::fromTranslate(-from.x(), -from.y())
            * QTransform::fromScale(into.width() / from.width(), into.height() / from.height()) * painter.combinedTransform();
        TurnedPictures::draw(painter, *m_picture, from, pictureToDevice, into);
    } else {
        painter.drawImage(into, TurnedPictures::pixels(*m_picture), from);
    }
    painter.restore();
}

Bundle* Bundle::mainBundle()
{
    static Bundle bundle = [] {
        Bundle made;
        made.m_resourcePath = defaultResourcePath();
        return made;
    }();
    return &bundle;
}

std::string Bundle::pathForResource(const std::string& name, const std::string& type) const
{
    if (name.empty() || name.find('/') != std::string::npos)
        return {};
    std::filesystem::path path = std::filesystem::path(m_resourcePath) / (type.empty() ? name : name + "." + type);
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return {};
    return path.string();
}
