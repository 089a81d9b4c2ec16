#include "TurnedPictures.h"

#include <algorithm>
#include <cmath>
#include <list>
#include <tuple>
#include <unordered_map>

namespace {

constexpr qsizetype budgetBytes = 48 * 1024 * 1024;
constexpr double largestSide = 2048;

struct Key {
    qint64 picture;
    std::tuple<double, double, double, double> from;
    // The linear part and the fraction of the translation, rounded so that turns that differ
    // by whole circles meet.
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
};

long long rounded(double value)
{
    return std::llround(value * 1e9);
}

class Cache {
public:
    const Drawn& find(const Key& key, const QImage& picture, const QRectF& from, const QTransform& placed)
    {
        auto found = m_index.find(key);
        if (found != m_index.end()) {
            m_order.splice(m_order.begin(), m_order, found->second);
            return found->second->second;
        }
        Drawn drawn = render(picture, from, placed);
        m_bytes += drawn.pixels.sizeInBytes();
        m_order.emplace_front(key, std::move(drawn));
        m_index.emplace(key, m_order.begin());
        while (m_bytes > budgetBytes && m_order.size() > 1) {
            m_bytes -= m_order.back().second.pixels.sizeInBytes();
            m_index.erase(m_order.back().first);
            m_order.pop_back();
        }
        return m_order.front().second;
    }

private:
    static Drawn render(const QImage& picture, const QRectF& from, const QTransform& placed)
    {
        QRectF box = placed.mapRect(from);
        QPoint offset(static_cast<int>(std::floor(box.left())), static_cast<int>(std::floor(box.top())));
        QSize size(static_cast<int>(std::ceil(box.right())) - offset.x(), static_cast<int>(std::ceil(box.bottom())) - offset.y());
        QImage pixels(size, QImage::Format_ARGB32_Premultiplied);
        pixels.fill(Qt::transparent);
        QPainter painter(&pixels);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setTransform(placed * QTransform::fromTranslate(-offset.x(), -offset.y()));
        painter.drawImage(from, picture, from);
        return { pixels, offset };
    }

    std::list<std::pair<Key, Drawn>> m_order;
    std::unordered_map<Key, std::list<std::pair<Key, Drawn>>::iterator, KeyHash> m_index;
    qsizetype m_bytes { 0 };
};

}

bool TurnedPictures::draw(QPainter& painter, const QImage& picture, const QRectF& from, const QTransform& toDevice)
{
    // A picture that lands pixel for pixel (upright, unscaled, perhaps flipped) is copied fast
    // enough as it is; a scaled one, like a turned one, is filtered once and copied after.
    if (toDevice.m12() == 0 && toDevice.m21() == 0 && std::abs(toDevice.m11()) == 1 && std::abs(toDevice.m22()) == 1)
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
    QTransform placed(toDevice.m11(), toDevice.m12(), toDevice.m21(), toDevice.m22(), toDevice.dx() - wholeX, toDevice.dy() - wholeY);
    Key key { picture.cacheKey(), { from.x(), from.y(), from.width(), from.height() },
        { rounded(placed.m11()), rounded(placed.m12()), rounded(placed.m21()), rounded(placed.m22()), rounded(placed.dx()), rounded(placed.dy()) } };

    painter.save();
    painter.setWorldTransform(QTransform());
    // With the world transform gone, what is left must be the device's own scale.
    QTransform view = painter.combinedTransform();
    qreal ratio = view.m11();
    if (view.type() > QTransform::TxScale || view.m22() != ratio || view.dx() != 0 || view.dy() != 0 || !(ratio > 0)) {
        painter.restore();
        return false;
    }
    static Cache cache;
    const Drawn& drawn = cache.find(key, picture, from, placed);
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
        painter.drawImage(target, pixels, source);
    }
    painter.restore();
    return true;
}
