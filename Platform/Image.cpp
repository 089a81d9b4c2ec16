#include "Platform/Image.h"

#include "Platform/BoundedFile.h"
#include "Platform/MessageText.h"
#include "Platform/TurnedPictures.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <future>
#include <map>
#include <optional>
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

// A picture file as read and decoded, perhaps on another thread; the picture itself is made
// on the main one.
struct ReadPicture {
    BoundedFile seen; // the file as first seen, without its bytes
    BoundedFile file; // as read
    QImage pixels;
};

ReadPicture readPicture(const std::string& path, BoundedFile seen)
{
    ReadPicture read { seen, seen.outcome == BoundedFile::Outcome::Read ? readBounded(path, pictureLimit) : seen, {} };
    read.seen.bytes.clear();
    try {
        if (read.file.outcome == BoundedFile::Outcome::Read)
            read.pixels = TurnedPictures::decoded(read.file.bytes);
    } catch (const std::bad_alloc&) {
        read.file.outcome = BoundedFile::Outcome::TooLarge;
    }
    return read;
}

// Pictures read and decoded ahead on threads of their own, until they are asked for.
struct Ahead {
    std::string path;
    std::future<ReadPicture> read;
};

std::vector<Ahead>& aheads()
{
    static std::vector<Ahead> started;
    return started;
}

// Set once every thread reading ahead has found Qt's image format plugins.
std::vector<std::shared_future<void>>& decodersFound()
{
    static std::vector<std::shared_future<void>> found;
    return found;
}

std::optional<ReadPicture> takeAhead(const std::string& path)
{
    auto& started = aheads();
    auto ahead = std::find_if(started.begin(), started.end(), [&](const Ahead& a) { return a.path == path; });
    if (ahead == started.end())
        return std::nullopt;
    ReadPicture read = ahead->read.get();
    started.erase(ahead);
    return read;
}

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
    auto same = [&](const BoundedFile& file) {
        return file.outcome == seen.outcome && file.device == seen.device && file.inode == seen.inode && file.size == seen.size
            && file.modifiedNanoseconds == seen.modifiedNanoseconds;
    };
    std::optional<ReadPicture> ahead = takeAhead(path);
    if (seen.outcome == BoundedFile::Outcome::Missing)
        return nullptr;
    auto found = std::find_if(recent.begin(), recent.end(), [&](const Decoded& d) { return d.path == path && same(d.file); });
    if (found != recent.end())
        return found->picture;

    // What was read ahead serves if the file has not changed since.
    ReadPicture read = ahead && same(ahead->seen) ? std::move(*ahead) : readPicture(path, seen);
    ahead.reset();
    std::shared_ptr<const TurnedPictures::Picture> picture;
    try {
        // The picture keeps the bytes, to decode them again if its pixels are let go.
        if (read.file.outcome == BoundedFile::Outcome::Read)
            picture = TurnedPictures::picture(std::move(read.file.bytes), std::move(read.pixels));
    } catch (const std::bad_alloc&) {
        picture = nullptr;
        read.file.outcome = BoundedFile::Outcome::TooLarge;
    }
    if (read.file.outcome != BoundedFile::Outcome::Read && read.file.outcome != BoundedFile::Outcome::Missing)
        std::fprintf(stderr, "rockfield: the picture %s %s; it is drawn as an outline\n", shownInMessage(path).c_str(), read.file.problem(pictureLimit).c_str());
    std::string().swap(read.file.bytes);
    read.pixels = QImage();
    // Remembered as it was first seen: a file that grew while it was read is read again.
    recent.push_front({ path, read.seen, picture });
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
    aheads().clear();
    decodersFound().clear();
}

void Image::decodeAhead(const std::string& name)
{
    std::string path = Bundle::mainBundle()->pathForResource(name, "");
    if (path.empty())
        return;
    // Qt takes the first thread that asks for its thread data as the main one: this one.
    QThread::currentThread();
    std::promise<void> found;
    decodersFound().push_back(found.get_future().share());
    aheads().push_back({ path, std::async(std::launch::async, [path, found = std::move(found)]() mutable {
        // The plugins are looked up on the library paths as they are now, the first time a
        // decoder is asked for. Asked by name, only the one for this picture is loaded.
        QBuffer nothing;
        QImageReader finder(&nothing, QFileInfo(QString::fromStdString(path)).suffix().toLatin1());
        finder.setAutoDetectImageFormat(false);
        finder.canRead();
        found.set_value();
        return readPicture(path, statBounded(path, pictureLimit));
    }) });
}

void Image::waitUntilDecodersFound()
{
    for (const std::shared_future<void>& found : decodersFound())
        found.wait();
}

Image* Image::initWithContentsOfFile(const std::string& path)
{
    // A picture still decoding ahead is waited for when it is first measured or drawn: the
    // window can be shown meanwhile.
    auto& started = aheads();
    if (!path.empty() && std::any_of(started.begin(), started.end(), [&](const Ahead& ahead) { return ahead.path == path; })) {
        m_decodingAhead = path;
        return this;
    }
    m_picture = path.empty() ? nullptr : decodedPicture(path);
    if (!m_picture) {
        release();
        return nullptr;
    }
    return this;
}

const TurnedPictures::Picture* Image::picture() const
{
    if (!m_decodingAhead.empty()) {
        m_picture = decodedPicture(m_decodingAhead);
        m_decodingAhead.clear();
    }
    return m_picture.get();
}

Size Image::size() const
{
    const TurnedPictures::Picture* shown = picture();
    if (!shown)
        return { 0, 0 };
    return { static_cast<float>(shown->size().width()), static_cast<float>(shown->size().height()) };
}

QImage Image::qImage() const
{
    const TurnedPictures::Picture* shown = picture();
    return shown ? TurnedPictures::pixelsToLookAt(*shown) : QImage();
}

bool Image::isOpaque() const
{
    const TurnedPictures::Picture* shown = picture();
    return shown && TurnedPictures::isOpaque(*shown);
}

void Image::drawInRect(const Rect& destination, const Rect& source, CompositingOperation operation, float fraction) const
{
    GraphicsContext* context = GraphicsContext::current();
    const TurnedPictures::Picture* shown = context ? picture() : nullptr;
    if (!shown)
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
    // Each change of the painter's state costs Qt a recomputation: only what differs is set.
    if (fraction != 1.0f)
        painter.setOpacity(painter.opacity() * fraction);
    // Smoothing filters the turned picture; antialiasing its rectangle's edges would only
    // soften the transparent border, and sends every turned draw through a slower path.
    if (!painter.testRenderHint(QPainter::SmoothPixmapTransform))
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (painter.testRenderHint(QPainter::Antialiasing))
        painter.setRenderHint(QPainter::Antialiasing, false);
    // The context is y-up, the image's rows run downwards: flip about the destination so the
    // picture comes out upright.
    painter.translate(destination.origin.x, destination.origin.y + destination.size.height);
    painter.scale(1, -1);
    float imageHeight = static_cast<float>(shown->size().height());
    QRectF from(source.origin.x, imageHeight - source.origin.y - source.size.height, source.size.width, source.size.height);
    QRectF into(0, 0, destination.size.width, destination.size.height);
    if (from.width() > 0 && from.height() > 0) {
        QTransform pictureToDevice = QTransform::fromTranslate(-from.x(), -from.y())
            * QTransform::fromScale(into.width() / from.width(), into.height() / from.height()) * painter.combinedTransform();
        TurnedPictures::draw(painter, *shown, from, pictureToDevice, into);
    } else {
        painter.drawImage(into, TurnedPictures::pixels(*shown), from);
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
