#include "Platform/TurnedPictures.h"

#include "Platform/HeapLayout.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <algorithm>
#include <climits>
#include <cmath>
#include <iterator>
#include <list>
#include <string_view>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <tuple>
#include <unordered_map>
#include <vector>

struct TurnedPictures::Access {
    static QImage& decoded(const Picture& picture) { return picture.m_decoded; }
    static qint64& lastDrawn(const Picture& picture) { return picture.m_lastDrawn; }
};

namespace {

// What the cache may hold beyond what one painting pass drew, at one device pixel per point:
// the field's pictures at the screen's size and the turns a level's sprites come back to. A
// denser screen gets more in proportion to its ratio. A window that draws the field with more
// pixels a point than that (three at 1920 by 1440 on a screen of ratio 1) makes every copy
// larger by the square, and the copies a level comes back to are kept whole at that size: 34
// MB at three pixels a point (the field's picture shown 11 MB of it, the turns of its rocks
// the rest), up to a bound reached at four.
constexpr qsizetype budgetBytesPerPixelRatio = 4 * 1024 * 1024;
constexpr qsizetype enlargedBytesPerPixelSquared = 15 * 256 * 1024;
constexpr qsizetype largestBudgetBytes = 64 * 1024 * 1024;
constexpr double mostPixelsPerPoint = 8;
// The field's backdrop at full screen on a dense screen is copied too.
constexpr double largestSide = 4096;

struct Key {
    qint64 picture;
    std::tuple<double, double, double, double> from;
    // The linear part and the fraction of the translation, on the grid of gridSteps.
    std::tuple<long long, long long, long long, long long, long long, long long> mapping;
    bool operator==(const Key&) const = default;
};

struct KeyHash {
    size_t operator()(const Key& key) const
    {
        auto [a, b, c, d, x, y] = key.mapping;
        size_t hash = std::hash<qint64>()(key.picture);
        for (long long part : { a, b, c, d, x, y })
            hash = hash * 1000003 ^ std::hash<long long>()(part);
        return hash;
    }
};

struct Drawn {
    QImage pixels;
    QPoint offset; // of the drawn pixels from the whole-pixel part of the translation
    qint64 pass { 0 }; // the last painting pass that drew it
    bool reused { false }; // drawn again since it last came to the front
    bool fieldPicture { false }; // the latest copy of a field's picture: stays
};

// A picture this large is let go once it has been drawn into a copy (the field's pictures
// have more pixels than a screen of one pixel a point shows), or once it has not been drawn
// for a while, as the title card is not during a game; it is decoded again from its bytes in
// the rare pass that needs it whole. Sprites keep theirs.
constexpr qsizetype largePictureBytes = 1024 * 1024;
constexpr qint64 undrawnPasses = 100;
constexpr qint64 trimPasses = 150;

qint64 currentPass = 0;
qint64 decodedAgainTimes = 0;
bool copying = true; // kept and found again

struct LargePicture {
    qint64 id;
    std::weak_ptr<const TurnedPictures::Picture> picture;
};

std::vector<LargePicture>& largePictures()
{
    static std::vector<LargePicture> pictures;
    return pictures;
}

bool isLarge(const TurnedPictures::Picture& picture)
{
    return static_cast<qsizetype>(picture.size().width()) * picture.size().height() * static_cast<qsizetype>(sizeof(QRgb)) >= largePictureBytes;
}

// The field shows one large picture at a time: when one is decoded again (the title card at a
// game's end, the backdrop at a new game), the others not drawn in this pass let their pixels
// go now, not a hundred passes on, so that two are never held at once.
void letOtherLargePicturesGo(const TurnedPictures::Picture& needed)
{
    for (const auto& known : largePictures()) {
        std::shared_ptr<const TurnedPictures::Picture> picture = known.picture.lock();
        if (picture && picture.get() != &needed && TurnedPictures::Access::lastDrawn(*picture) < currentPass)
            TurnedPictures::Access::decoded(*picture) = QImage();
    }
}

// The copies are keyed and drawn with their mapping on a grid of 2^-32 of a device pixel: far
// finer than a drawing can show, and coarse enough that the same turn and fraction reached by
// another sum of floating-point numbers (a whole circle more, another place on the field)
// meets the same copy. Drawn from the values on the grid, a key always gives the same pixels,
// whichever draw made its copy first: Qt's filtering rounds to a sixteenth of a pixel, so that
// two mappings a few units in the last place apart can differ by a step where a position
// falls exactly on such a boundary, as at a quarter turn.
constexpr int gridBits = 32;

long long gridSteps(double value)
{
    return std::llround(std::ldexp(value, gridBits));
}

double onGrid(double value)
{
    return std::ldexp(static_cast<double>(gridSteps(value)), -gridBits);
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

// Least recently used first out, once the pixels held pass the budget, a copy drawn again
// getting a second round; but what the current painting pass has drawn stays, so that a
// field of many sprites, drawn again, is copied. So does the latest copy of each of the
// field's pictures, counted in the budget: the title card, not drawn during a game, would
// otherwise be decoded whole again at its end (8 MB for a moment) to be copied once more.
class Cache {
public:
    // The program sets this first thing; a test or a benchmark that draws gets it here.
    Cache() { HeapLayout::keepLargeBlocksApart(); }

    template<typename Make>
    const Drawn& find(const Key& key, bool fieldPicture, Make make)
    {
        auto found = m_index.find(key);
        if (found != m_index.end()) {
            m_order.splice(m_order.begin(), m_order, found->second);
            found->second->second.pass = currentPass;
            found->second->second.reused = true;
            if (fieldPicture)
                letOtherFieldPicturesGo(key.picture);
            return found->second->second;
        }
        Drawn drawn = make();
        drawn.pass = currentPass;
        drawn.fieldPicture = fieldPicture;
        if (fieldPicture) {
            // At a new size the copy at the old one may go like any other.
            auto [latest, first] = m_fieldPictures.try_emplace(key.picture, key);
            if (!first) {
                if (auto before = m_index.find(latest->second); before != m_index.end())
                    before->second->second.fieldPicture = false;
                latest->second = key;
            }
            // The field shows one of its pictures at a time: the copy of another not drawn in
            // this pass (the title card's, once a game begins) goes now. Kept, it was the
            // whole screen's pixels again for the length of every game.
            letOtherFieldPicturesGo(key.picture);
        }
        m_bytes += drawn.pixels.sizeInBytes();
        m_order.emplace_front(key, std::move(drawn));
        auto made = m_order.begin();
        m_index.emplace(key, made);
        // A copy that stays goes to the front: each is passed over twice at most, once for its
        // second round and once as a field's picture.
        for (size_t looked = 2 * m_order.size(); m_bytes > m_budget && m_order.back().second.pass != currentPass && looked > 0; --looked) {
            // A copy drawn again since it came to the front (a ship's heading it turns back
            // to) gets another round; a spinning sprite's headings, seen once a turn, go first.
            if (m_order.back().second.reused || m_order.back().second.fieldPicture) {
                m_order.back().second.reused = false;
                m_order.splice(m_order.begin(), m_order, std::prev(m_order.end()));
                continue;
            }
            m_bytes -= m_order.back().second.pixels.sizeInBytes();
            m_index.erase(m_order.back().first);
            m_order.pop_back();
        }
        return made->second;
    }

    void drawingAt(double ratio, double pixelsPerPoint)
    {
        double scale = std::clamp(ratio, 1.0, mostPixelsPerPoint);
        double points = std::clamp(pixelsPerPoint, scale, mostPixelsPerPoint);
        double budget = std::min(static_cast<double>(budgetBytesPerPixelRatio) * scale + static_cast<double>(enlargedBytesPerPixelSquared) * (points * points - scale * scale),
            static_cast<double>(largestBudgetBytes));
        // The last size drawn at: a window made small again lets the large copies go as new
        // ones come.
        m_budget = static_cast<qsizetype>(budget);
    }

    qsizetype bytes() const { return m_bytes; }
    qsizetype budget() const { return m_budget; }

    void letOtherFieldPicturesGo(qint64 shown)
    {
        // Mostly the one shown is the only one: nothing to look at for each area redrawn.
        if (m_fieldPictures.size() < 2)
            return;
        for (auto other = m_fieldPictures.begin(); other != m_fieldPictures.end();) {
            auto copy = m_index.find(other->second);
            if (other->first == shown || (copy != m_index.end() && copy->second->second.pass == currentPass)) {
                ++other;
                continue;
            }
            if (copy != m_index.end()) {
                m_bytes -= copy->second->second.pixels.sizeInBytes();
                m_order.erase(copy->second);
                m_index.erase(copy);
            }
            other = m_fieldPictures.erase(other);
        }
    }

    // A field's picture that is gone: its copy may go too.
    void forget(qint64 picture)
    {
        auto latest = m_fieldPictures.find(picture);
        if (latest == m_fieldPictures.end())
            return;
        if (auto copy = m_index.find(latest->second); copy != m_index.end())
            copy->second->second.fieldPicture = false;
        m_fieldPictures.erase(latest);
    }

private:
    std::list<std::pair<Key, Drawn>> m_order;
    std::unordered_map<Key, std::list<std::pair<Key, Drawn>>::iterator, KeyHash> m_index;
    qsizetype m_bytes { 0 };
    qsizetype m_budget { budgetBytesPerPixelRatio };
    std::unordered_map<qint64, Key> m_fieldPictures; // the key of each one's latest copy
};

Cache& cache()
{
    static Cache cache;
    return cache;
}

// What was drawn afresh in this painting pass, while copies are not kept.
std::unordered_map<Key, Drawn, KeyHash>& drawnAfresh()
{
    static std::unordered_map<Key, Drawn, KeyHash> drawn;
    return drawn;
}

// Whether any pixel in [from, to) of a row shows, eight at a time where it can.
bool anyShowing(const QRgb* row, int from, int to)
{
    int x = from;
    for (; x + 8 <= to; x += 8) {
        QRgb any = 0;
        for (int i = 0; i < 8; ++i)
            any |= row[x + i];
        if (any != 0)
            return true;
    }
    for (; x < to; ++x)
        if (row[x] != 0)
            return true;
    return false;
}

// The smallest rectangle holding every pixel that is not wholly transparent. Each row is
// looked at only outside the columns known to show so far, and within them until something
// shows.
QRect opaqueBounds(const QImage& pixels)
{
    const int width = pixels.width();
    const int height = pixels.height();
    int top = -1, bottom = -1, left = width, right = -1;
    for (int y = 0; y < height; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        bool shows = false;
        if (anyShowing(row, 0, left)) {
            int x = 0;
            while (row[x] == 0)
                ++x;
            left = x;
            shows = true;
        }
        int beyond = std::max(right + 1, left);
        if (anyShowing(row, beyond, width)) {
            int x = width - 1;
            while (row[x] == 0)
                --x;
            right = x;
            shows = true;
        }
        if (!shows && !anyShowing(row, left, right + 1))
            continue;
        if (top < 0)
            top = y;
        bottom = y;
    }
    return bottom < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

bool isOpaque(const QImage& pixels)
{
    for (int y = 0; y < pixels.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x)
            if (qAlpha(row[x]) != 255)
                return false;
    }
    return true;
}

// A sprite is drawn into memory kept for the purpose, already mapped and warm: a fresh image
// for each turn drawn would cost the system's page faults every time at three pixels a point.
// What would not fit (the field's pictures) gets an image of its own.
constexpr qsizetype drawingMemoryBytes = 1024 * 1024;

std::vector<QRgb>& drawingMemory()
{
    static std::vector<QRgb> memory;
    return memory;
}

QImage drawingSurface(QSize size)
{
    size_t pixels = static_cast<size_t>(size.width()) * static_cast<size_t>(size.height());
    if (pixels * sizeof(QRgb) > drawingMemoryBytes)
        return QImage(size, QImage::Format_ARGB32_Premultiplied);
    std::vector<QRgb>& memory = drawingMemory();
    if (memory.size() < pixels)
        memory.resize(pixels);
    return QImage(reinterpret_cast<uchar*>(memory.data()), size.width(), size.height(), size.width() * static_cast<int>(sizeof(QRgb)),
        QImage::Format_ARGB32_Premultiplied);
}

Drawn render(const QImage& picture, const QRectF& from, const QTransform& placed)
{
    QRectF box = placed.mapRect(from);
    QPoint offset(static_cast<int>(std::floor(box.left())), static_cast<int>(std::floor(box.top())));
    QSize size(static_cast<int>(std::ceil(box.right())) - offset.x(), static_cast<int>(std::ceil(box.bottom())) - offset.y());
    QImage pixels = drawingSurface(size);
    pixels.fill(Qt::transparent);
    QPainter painter(&pixels);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setTransform(placed * QTransform::fromTranslate(-offset.x(), -offset.y()));
    painter.drawImage(from, picture, from);
    painter.end();
    // Only the pixels that show are kept: a turned sprite's box has empty corners, which add
    // nothing drawn over anything (the copy is drawn over or atop what lies beneath).
    QRect shown = opaqueBounds(pixels);
    if (shown.isEmpty())
        return { QImage(), offset };
    // The kept memory is drawn into again next time: the copy keeps its own.
    if (shown.size() != pixels.size() || pixels.constBits() == reinterpret_cast<const uchar*>(drawingMemory().data()))
        pixels = pixels.copy(shown);
    // A copy with no transparent pixel at all (the field's backdrop) is the same pixels as an
    // opaque image, which Qt copies row by row as it is, where it would blend each pixel.
    if (isOpaque(pixels))
        pixels.reinterpretAsFormat(QImage::Format_RGB32);
    return { pixels, offset + shown.topLeft() };
}

// A copy of the picture as placed, drawn into the painter's device pixels; false when the
// mapping does not suit a copy.
bool drawCopy(QPainter& painter, const TurnedPictures::Picture& picture, const QRectF& from, const QTransform& toDevice, double pixelsPerPoint)
{
    // The copies keep only what shows, which is all these modes draw.
    QPainter::CompositionMode mode = painter.compositionMode();
    if (mode != QPainter::CompositionMode_SourceOver && mode != QPainter::CompositionMode_SourceAtop)
        return false;
    QRectF box = toDevice.mapRect(from);
    if (!box.isValid() || !(box.width() < largestSide && box.height() < largestSide) || !toDevice.isInvertible())
        return false;
    double wholeX = std::floor(toDevice.dx());
    double wholeY = std::floor(toDevice.dy());
    if (!std::isfinite(wholeX) || !std::isfinite(wholeY) || std::abs(wholeX) > 1e6 || std::abs(wholeY) > 1e6)
        return false;
    // The picture as placed with only the fraction of its translation: the same for every
    // whole-pixel position.
    QTransform placed(onGrid(toDevice.m11()), onGrid(toDevice.m12()), onGrid(toDevice.m21()), onGrid(toDevice.m22()), onGrid(toDevice.dx() - wholeX),
        onGrid(toDevice.dy() - wholeY));
    Key key { picture.id(), { from.x(), from.y(), from.width(), from.height() },
        { gridSteps(placed.m11()), gridSteps(placed.m12()), gridSteps(placed.m21()), gridSteps(placed.m22()), gridSteps(placed.dx()),
            gridSteps(placed.dy()) } };

    painter.save();
    painter.setWorldTransform(QTransform());
    // With the world transform gone, what is left must be the device's own scale.
    QTransform view = painter.combinedTransform();
    qreal ratio = view.m11();
    if (view.type() > QTransform::TxScale || view.m22() != ratio || view.dx() != 0 || view.dy() != 0 || !(ratio > 0)) {
        painter.restore();
        return false;
    }
    cache().drawingAt(ratio, pixelsPerPoint);
    // Held by value: the pixels stay while they are copied, whatever the cache lets go.
    auto make = [&] {
        Drawn made = render(TurnedPictures::pixels(picture), from, placed);
        QImage& decoded = TurnedPictures::Access::decoded(picture);
        if (copying && decoded.sizeInBytes() >= largePictureBytes)
            decoded = QImage();
        return made;
    };
    Drawn drawn;
    if (copying) {
        drawn = cache().find(key, isLarge(picture), make);
    } else {
        // The same drawing again within a pass (the field under each area redrawn, a sprite
        // at the same turn and fraction) is the same pixels: made once a pass, so that the
        // comparison takes seconds, not minutes.
        auto [found, made] = drawnAfresh().try_emplace(key);
        if (made)
            found->second = make();
        drawn = found->second;
    }
    // In device pixels; the target rectangles below are in the painter's, a ratio apart.
    // (Setting the image's own ratio would copy all its pixels on every draw.)
    const QImage& pixels = drawn.pixels;
    QRectF placedAt(QPointF((wholeX + drawn.offset.x()) / ratio, (wholeY + drawn.offset.y()) / ratio),
        QSizeF(pixels.width() / ratio, pixels.height() / ratio));
    // Only the part inside the clip: Qt would otherwise go over every pixel of a large picture
    // for each small area redrawn.
    QRectF shown = painter.hasClipping() ? placedAt.intersected(painter.clipBoundingRect()) : placedAt;
    if (!shown.isEmpty()) {
        // Whole pixels of the picture, so that the copy stays a copy.
        int left = static_cast<int>(std::floor((shown.left() - placedAt.left()) * ratio));
        int top = static_cast<int>(std::floor((shown.top() - placedAt.top()) * ratio));
        int right = std::min(pixels.width(), static_cast<int>(std::ceil((shown.right() - placedAt.left()) * ratio)));
        int bottom = std::min(pixels.height(), static_cast<int>(std::ceil((shown.bottom() - placedAt.top()) * ratio)));
        QRect source(QPoint(std::max(left, 0), std::max(top, 0)), QPoint(right - 1, bottom - 1));
        QRectF target(placedAt.left() + source.x() / ratio, placedAt.top() + source.y() / ratio, source.width() / ratio, source.height() / ratio);
        // At one or two device pixels a point the copy lands on whole device pixels exactly, and
        // unfiltered Qt copies it as it is, fast, where filtered it would go pixel by pixel
        // (over its threads, for a tall area) to the same pixels.
        if (copying && (ratio == 1 || ratio == 2))
            painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(target, pixels, source);
    }
    painter.restore();
    return true;
}

}

TurnedPictures::Picture::Picture(std::string bytes, QImage decoded, qint64 id)
    : m_bytes(std::move(bytes))
    , m_size(decoded.size())
    , m_id(id)
    , m_decoded(std::move(decoded))
    , m_lastDrawn(currentPass)
{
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
    QImage& decoded = Access::decoded(picture);
    if (decoded.isNull()) {
        if (isLarge(picture))
            letOtherLargePicturesGo(picture);
        decoded = decode(picture.m_bytes);
        ++decodedAgainTimes;
    }
    picture.m_lastDrawn = currentPass;
    return decoded;
}

QImage TurnedPictures::pixelsToLookAt(const Picture& picture)
{
    if (picture.holdsPixels())
        return picture.m_decoded;
    ++decodedAgainTimes;
    return decode(picture.m_bytes);
}

bool TurnedPictures::isOpaque(const Picture& picture)
{
    if (!picture.m_opaque) {
        QImage pixels = pixelsToLookAt(picture);
        bool opaque = !pixels.isNull();
        // Premultiplied or not, a pixel's alpha is its own.
        if (pixels.format() != QImage::Format_ARGB32_Premultiplied && pixels.format() != QImage::Format_ARGB32)
            pixels = pixels.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < pixels.height() && opaque; ++y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
            opaque = std::all_of(row, row + pixels.width(), [](QRgb pixel) { return qAlpha(pixel) == 255; });
        }
        picture.m_opaque = opaque;
    }
    return *picture.m_opaque;
}

void TurnedPictures::startPass()
{
    ++currentPass;
    drawnAfresh().clear();
#ifdef __GLIBC__
    // The copies come and go by the hundred a second, in blocks of a few kilobytes: every five
    // seconds or so the heap's free pages are given back, which glibc does only at its top
    // otherwise (once in thirty seconds, the heap held twice the copies' bytes between).
    if (currentPass % trimPasses == 0)
        malloc_trim(0);
#endif
    if (currentPass % undrawnPasses != 0)
        return;
    auto& pictures = largePictures();
    std::erase_if(pictures, [](const LargePicture& known) {
        if (!known.picture.expired())
            return false;
        cache().forget(known.id);
        return true;
    });
    for (const auto& known : pictures) {
        std::shared_ptr<const Picture> picture = known.picture.lock();
        if (picture && currentPass - Access::lastDrawn(*picture) >= undrawnPasses)
            Access::decoded(*picture) = QImage();
    }
}

void TurnedPictures::draw(QPainter& painter, const Picture& picture, const QRectF& from, const QTransform& toDevice, const QRectF& into)
{
    // A picture that lands pixel for pixel (upright, unscaled, perhaps flipped) is copied fast
    // enough as it is; a scaled one, like a turned one, is filtered once and copied after.
    bool pixelForPixel = toDevice.m12() == 0 && toDevice.m21() == 0 && std::abs(toDevice.m11()) == 1 && std::abs(toDevice.m22()) == 1;
    // The field's points as device pixels: the picture's own scale taken out.
    double pixelsPerPoint = std::sqrt(std::abs(toDevice.determinant() * (from.width() * from.height()) / (into.width() * into.height())));
    if (!std::isfinite(pixelsPerPoint))
        pixelsPerPoint = 1;
    if (pixelForPixel || !drawCopy(painter, picture, from, toDevice, pixelsPerPoint))
        painter.drawImage(into, pixels(picture), from);
}

void TurnedPictures::setCopying(bool on)
{
    copying = on;
    drawnAfresh().clear();
}

qsizetype TurnedPictures::cachedBytes()
{
    return cache().bytes();
}

qint64 TurnedPictures::decodedAgain()
{
    return decodedAgainTimes;
}

qsizetype TurnedPictures::budgetBytes()
{
    return cache().budget();
}
