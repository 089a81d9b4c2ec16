#include "Platform/TurnedPictures.h"

#include "Platform/TurnedCopies.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QSize>
#include <algorithm>
#include <climits>
#include <optional>
#include <string_view>
#include <type_traits>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <vector>

// The header counts as Qt does, without naming Qt's types.
static_assert(std::is_same_v<long long, qint64> && std::is_same_v<long long, qsizetype>);

struct TurnedPictures::Picture::Held {
    // None while let go.
    QImage decoded;
    long long lastDrawn; // the painting pass
    std::optional<bool> opaque; // once looked at
};

namespace {

// A picture this large is let go once it has been drawn into a copy (the field's pictures
// have more pixels than a screen of one pixel a point shows), or once it has not been drawn
// for a while, as the title card is not during a game; it is decoded again from its bytes in
// the rare pass that needs it whole. Sprites keep theirs.
constexpr qsizetype largePictureBytes = 1024 * 1024;
constexpr qint64 undrawnPasses = 100;
constexpr qint64 trimPasses = 150;

qint64 passNow = 0;
qint64 decodedAgainTimes = 0;

struct LargePicture {
    qint64 id;
    std::weak_ptr<const TurnedPictures::Picture> picture;
};

std::vector<LargePicture>& largePictures()
{
    static std::vector<LargePicture> pictures;
    return pictures;
}

// The field shows one large picture at a time: when one is decoded again (the title card at a
// game's end, the backdrop at a new game), the others not drawn in this pass let their pixels
// go now, not a hundred passes on, so that two are never held at once.
void letOtherLargePicturesGo(const TurnedPictures::Picture& needed)
{
    for (const auto& known : largePictures()) {
        std::shared_ptr<const TurnedPictures::Picture> picture = known.picture.lock();
        if (picture && picture.get() != &needed && picture->lastDrawn() < passNow)
            picture->letPixelsGo();
    }
}

QByteArray formatOf(const std::string& bytes)
{
    if (bytes.starts_with(std::string_view("II*\0", 4)) || bytes.starts_with(std::string_view("MM\0*", 4)))
        return "tiff";
    if (bytes.starts_with("\x89PNG\r\n\x1a\n"))
        return "png";
    return {};
}

QImage decode(const std::string& bytes)
{
    QBuffer buffer;
    buffer.setData(QByteArray::fromRawData(bytes.data(), static_cast<int>(std::min<size_t>(bytes.size(), INT_MAX))));
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, formatOf(bytes));
    // A format known from the first bytes goes to its own decoder: guessing, Qt first loads
    // every picture plugin installed, with the libraries each brings, to ask whether it is theirs.
    reader.setAutoDetectImageFormat(reader.format().isEmpty());
    QImage picture = reader.read();
    if (picture.isNull())
        return {};
    // Converted where it lies: a field picture's second 4.9 MB, for a moment, is not needed.
    return std::move(picture).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}

TurnedPictures::Picture::Picture(std::string bytes, QImage decoded, qint64 id)
    : m_bytes(std::move(bytes))
    , m_width(decoded.width())
    , m_height(decoded.height())
    , m_id(id)
    , m_held(new Held { std::move(decoded), passNow, std::nullopt })
{
}

TurnedPictures::Picture::~Picture() = default;

QSize TurnedPictures::Picture::size() const
{
    return { m_width, m_height };
}

bool TurnedPictures::Picture::holdsPixels() const
{
    return !m_held->decoded.isNull();
}

bool TurnedPictures::Picture::isLarge() const
{
    return static_cast<qsizetype>(m_width) * m_height * static_cast<qsizetype>(sizeof(QRgb)) >= largePictureBytes;
}

void TurnedPictures::Picture::letPixelsGo() const
{
    m_held->decoded = QImage();
}

qint64 TurnedPictures::Picture::lastDrawn() const
{
    return m_held->lastDrawn;
}

std::shared_ptr<const TurnedPictures::Picture> TurnedPictures::picture(std::string bytes)
{
    QImage pixels = decode(bytes);
    return picture(std::move(bytes), std::move(pixels));
}

QImage TurnedPictures::decoded(const std::string& bytes)
{
    return decode(bytes);
}

std::shared_ptr<const TurnedPictures::Picture> TurnedPictures::picture(std::string bytes, QImage decoded)
{
    static qint64 lastId = 0;
    if (decoded.isNull())
        return nullptr;
    bool large = decoded.sizeInBytes() >= largePictureBytes;
    std::shared_ptr<const Picture> made(new Picture(std::move(bytes), std::move(decoded), ++lastId));
    if (large)
        largePictures().push_back({ made->id(), made });
    return made;
}

QImage TurnedPictures::pixels(const Picture& picture)
{
    QImage& decoded = picture.m_held->decoded;
    if (decoded.isNull()) {
        if (picture.isLarge())
            letOtherLargePicturesGo(picture);
        decoded = decode(picture.m_bytes);
        ++decodedAgainTimes;
    }
    picture.m_held->lastDrawn = passNow;
    return decoded;
}

QImage TurnedPictures::pixelsToLookAt(const Picture& picture)
{
    if (picture.holdsPixels())
        return picture.m_held->decoded;
    ++decodedAgainTimes;
    return decode(picture.m_bytes);
}

bool TurnedPictures::isOpaque(const Picture& picture)
{
    std::optional<bool>& known = picture.m_held->opaque;
    if (!known) {
        QImage pixels = pixelsToLookAt(picture);
        bool opaque = !pixels.isNull();
        // Premultiplied or not, a pixel's alpha is its own.
        if (pixels.format() != QImage::Format_ARGB32_Premultiplied && pixels.format() != QImage::Format_ARGB32)
            pixels = pixels.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < pixels.height() && opaque; ++y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
            opaque = std::all_of(row, row + pixels.width(), [](QRgb pixel) { return qAlpha(pixel) == 255; });
        }
        known = opaque;
    }
    return *known;
}

qint64 TurnedPictures::currentPass()
{
    return passNow;
}

void TurnedPictures::startPass()
{
    ++passNow;
    TurnedCopies::startPass();
#ifdef __GLIBC__
    // The copies come and go by the hundred a second, in blocks of a few kilobytes: every five
    // seconds or so the heap's free pages are given back, which glibc does only at its top
    // otherwise (once in thirty seconds, the heap held twice the copies' bytes between).
    if (passNow % trimPasses == 0)
        malloc_trim(0);
#endif
    if (passNow % undrawnPasses != 0)
        return;
    auto& pictures = largePictures();
    std::erase_if(pictures, [](const LargePicture& known) {
        if (!known.picture.expired())
            return false;
        TurnedCopies::forget(known.id);
        return true;
    });
    for (const auto& known : pictures) {
        std::shared_ptr<const Picture> picture = known.picture.lock();
        if (picture && passNow - picture->lastDrawn() >= undrawnPasses)
            picture->letPixelsGo();
    }
}

qint64 TurnedPictures::decodedAgain()
{
    return decodedAgainTimes;
}
