// Drawing the pictures through their copies: a copy drawn once in device pixels at a turn and
// scale, kept by the cache (TurnedCopies) under the mapping on its grid (DeviceMapping), and
// drawn after as it is.
#include "Platform/DeviceMapping.h"
#include "Platform/TurnedCopies.h"
#include "Platform/TurnedPictures.h"

#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QRectF>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace {

bool copying = true; // kept and found again

// A copy as drawn: its pixels and where they lie.
struct Made {
    QImage pixels;
    QPoint offset; // of the drawn pixels from the whole-pixel part of the translation
};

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

Made render(const QImage& picture, const QRectF& from, const QTransform& placed)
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
    std::optional<DeviceMapping::OnGrid> grid = DeviceMapping::onGrid(toDevice, from);
    if (!grid)
        return false;
    const double wholeX = grid->wholeX;
    const double wholeY = grid->wholeY;
    QTransform placed(grid->placed[0], grid->placed[1], grid->placed[2], grid->placed[3], grid->placed[4], grid->placed[5]);
    TurnedCopies::Key key { picture.id(), { from.x(), from.y(), from.width(), from.height() },
        { grid->steps[0], grid->steps[1], grid->steps[2], grid->steps[3], grid->steps[4], grid->steps[5] } };

    painter.save();
    painter.setWorldTransform(QTransform());
    // With the world transform gone, what is left must be the device's own scale.
    std::optional<double> deviceRatio = DeviceMapping::deviceRatio(painter.combinedTransform());
    if (!deviceRatio) {
        painter.restore();
        return false;
    }
    const qreal ratio = *deviceRatio;
    TurnedCopies::drawingAt(ratio, pixelsPerPoint);
    // Held by value: the pixels stay while they are copied, whatever the cache lets go.
    auto make = [&] {
        Made made = render(TurnedPictures::pixels(picture), from, placed);
        if (copying && picture.isLarge())
            picture.letPixelsGo();
        return made;
    };
    Made drawn;
    if (copying) {
        if (!TurnedCopies::find(key, picture.isLarge(), drawn.pixels, drawn.offset)) {
            drawn = make();
            TurnedCopies::keep(key, picture.isLarge(), drawn.pixels, drawn.offset);
        }
    } else {
        // The same drawing again within a pass (the field under each area redrawn, a sprite
        // at the same turn and fraction) is the same pixels: made once a pass, so that the
        // comparison takes seconds, not minutes.
        if (!TurnedCopies::findAfresh(key, drawn.pixels, drawn.offset)) {
            drawn = make();
            TurnedCopies::keepAfresh(key, drawn.pixels, drawn.offset);
        }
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

void TurnedPictures::draw(QPainter& painter, const Picture& picture, const QRectF& from, const QTransform& toDevice, const QRectF& into)
{
    // A picture that lands pixel for pixel (upright, unscaled, perhaps flipped) is copied fast
    // enough as it is; a scaled one, like a turned one, is filtered once and copied after.
    bool pixelForPixel = DeviceMapping::landsPixelForPixel(toDevice);
    double pixelsPerPoint = DeviceMapping::pixelsPerPoint(toDevice, from, into);
    if (pixelForPixel || !drawCopy(painter, picture, from, toDevice, pixelsPerPoint))
        painter.drawImage(into, pixels(picture), from);
}

void TurnedPictures::setCopying(bool on)
{
    copying = on;
    TurnedCopies::forgetAfresh();
}
