/*
 * Reads generated files back from disk and turns each fault into a line of text that starts with
 * the path, so an empty list means the file passed. The picture checks load through readImage and
 * then look at single pixels, while file compares raw bytes and wave measures decoded samples. A
 * check returns early where later steps would need data that is not there or would only repeat the
 * fault; otherwise it goes on, so one call can report several. No state is shared between calls.
 */
#include "tools/assets/AssetCheck.h"

#include "tools/assets/WaveFile.h"

#include <QFile>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// A null result comes with one problem already appended, so callers only test isNull and return
// their list.
QImage readImage(const QString& path, QStringList* problems)
{
    QImageReader reader(path);
    QImage image = reader.read();
    if (image.isNull())
        problems->append(QStringLiteral("%1: cannot read back: %2").arg(path, reader.errorString()));
    return image;
}

} // namespace

QStringList AssetCheck::crispTile(const QString& path, int rimStart)
{
    QStringList problems;
    const QImage image = readImage(path, &problems);
    if (image.isNull())
        return problems;
    // The width stands for both sides: the tile must be square, as i walks along the top row and
    // down the left column.
    const int size = image.width();
    // Along the straight middle half of the top and left edges, away from the round corners.
    for (int i = size / 4; i < size - size / 4; ++i) {
        // For a 64 pixel tile with rimStart 2, i runs from 16 to 47 and tests (i,2) and (2,i),
        // which must be solid, then (i,1) and (1,i), which must be clear.
        for (const QPoint& rim : {QPoint(i, rimStart), QPoint(rimStart, i)}) {
            if (qAlpha(image.pixel(rim)) != 255) {
                problems.append(QStringLiteral("%1: the tile's rim is not solid at (%2,%3)").arg(path).arg(rim.x()).arg(rim.y()));
                return problems;
            }
        }
        // With rimStart 0 the rim touches the image's edge and there is no pixel outside it to
        // test.
        if (rimStart > 0) {
            for (const QPoint& outside : {QPoint(i, rimStart - 1), QPoint(rimStart - 1, i)}) {
                if (qAlpha(image.pixel(outside)) != 0) {
                    problems.append(QStringLiteral("%1: the tile's rim is blurred at (%2,%3)").arg(path).arg(outside.x()).arg(outside.y()));
                    return problems;
                }
            }
        }
    }
    return problems;
}

QStringList AssetCheck::file(const QString& path, const QByteArray& written)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("%1: cannot read back: %2").arg(path, file.errorString())};
    // A read that stops short also ends up here, since fewer bytes never equal the ones written.
    if (file.readAll() != written)
        return {QStringLiteral("%1: differs from what was written").arg(path)};
    return {};
}

QStringList AssetCheck::image(const QString& path, const QImage& drawn, Alpha alpha)
{
    QStringList problems;
    const QImage read = readImage(path, &problems);
    if (read.isNull())
        return problems;
    // Must come before the pixel loop, which walks both images by the bounds of the one read back.
    if (read.size() != drawn.size()) {
        problems.append(QStringLiteral("%1: is %2x%3, expected %4x%5")
                            .arg(path)
                            .arg(read.width())
                            .arg(read.height())
                            .arg(drawn.width())
                            .arg(drawn.height()));
        return problems;
    }
    // One common format lets the pixels be compared as plain numbers whatever format the file was
    // loaded in. Premultiplied, a fully clear pixel is 0 whatever colour it carried.
    const QImage got = read.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage want = drawn.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int differing = 0;
    int opaque = 0;
    int clear = 0;
    for (int y = 0; y < got.height(); ++y) {
        const auto* g = reinterpret_cast<const QRgb*>(got.constScanLine(y));
        const auto* w = reinterpret_cast<const QRgb*>(want.constScanLine(y));
        for (int x = 0; x < got.width(); ++x) {
            if (g[x] != w[x])
                ++differing;
            // The comparison adds 0 or 1. Half clear pixels count in neither total, so opaque and
            // clear need not add up to the area.
            opaque += qAlpha(g[x]) == 255;
            clear += qAlpha(g[x]) == 0;
        }
    }
    if (differing > 0)
        problems.append(QStringLiteral("%1: %2 pixels differ from what was drawn").arg(path).arg(differing));
    // The limits below are shares of this, rounded down. At 64x64 the area is 4096: a tile needs
    // 2048 opaque pixels, a sprite 204 opaque and 409 clear ones.
    const int area = got.width() * got.height();
    if (alpha == Alpha::Opaque) {
        if (opaque != area)
            problems.append(QStringLiteral("%1: should be opaque but %2 pixels are not").arg(path).arg(area - opaque));
    } else {
        // Asked of the image as loaded, because the converted copy has an alpha channel in any
        // case.
        if (!read.hasAlphaChannel())
            problems.append(QStringLiteral("%1: has no alpha channel").arg(path));
        const int w = got.width() - 1, h = got.height() - 1;
        for (QPoint corner : {QPoint(0, 0), QPoint(w, 0), QPoint(0, h), QPoint(w, h)}) {
            if (qAlpha(got.pixel(corner)) != 0)
                problems.append(QStringLiteral("%1: corner (%2,%3) is not transparent").arg(path).arg(corner.x()).arg(corner.y()));
        }
        // A sprite that is nearly all clear or nearly all solid has lost its shape; a tile has
        // lost its shape when it is not mostly solid.
        if (alpha == Alpha::Tile ? opaque < area / 2 : (opaque < area / 20 || clear < area / 10))
            problems.append(QStringLiteral("%1: %2 opaque and %3 clear pixels of %4 is not a sprite")
                                .arg(path)
                                .arg(opaque)
                                .arg(clear)
                                .arg(area));
    }
    return problems;
}

QStringList AssetCheck::insideCircle(const QString& path, double radius)
{
    QStringList problems;
    const QImage read = readImage(path, &problems);
    if (read.isNull())
        return problems;
    const QImage image = read.convertToFormat(QImage::Format_ARGB32);
    // The centre is measured from the image's edge, so a pixel's middle lies at x + 0.5. In a
    // 64x64 image the centre is (32,32) and pixel (0,0) is hypot(31.5, 31.5), about 44.5, away.
    const double cx = image.width() / 2.0;
    const double cy = image.height() / 2.0;
    double farthest = 0.0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Ignore the last faint fringe of antialiasing and glow.
            if (qAlpha(image.pixel(x, y)) > 8)
                farthest = std::max(farthest, std::hypot(x + 0.5 - cx, y + 0.5 - cy));
        }
    }
    if (farthest > radius)
        problems.append(QStringLiteral("%1: visible pixels reach %2 px from the centre, more than %3")
                            .arg(path)
                            .arg(farthest, 0, 'f', 1)
                            .arg(radius, 0, 'f', 1));
    return problems;
}

QStringList AssetCheck::wave(const QString& path, double seconds, int sampleRate, double peakDbfs)
{
    QStringList problems;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("%1: cannot read back: %2").arg(path, file.errorString())};
    QString error;
    const auto wave = WaveFile::decode(file.readAll(), &error);
    if (!wave)
        return {QStringLiteral("%1: %2").arg(path, error)};
    if (wave->sampleRate() != sampleRate || wave->channels() != 1 || wave->bitsPerSample() != 16)
        problems.append(QStringLiteral("%1: %2 Hz, %3 channels, %4 bits; expected %5 Hz mono 16-bit")
                            .arg(path)
                            .arg(wave->sampleRate())
                            .arg(wave->channels())
                            .arg(wave->bitsPerSample())
                            .arg(sampleRate));
    const auto& samples = wave->samples();
    // Half a second at 44100 Hz gives 22050. Rounding keeps a product just below a whole number
    // from losing a sample.
    const auto expected = qsizetype(std::lround(seconds * sampleRate));
    // Returning here means the samples below have the expected length, which must be at least one
    // for front and back to exist.
    if (qsizetype(samples.size()) != expected) {
        problems.append(QStringLiteral("%1: %2 samples, expected %3").arg(path).arg(samples.size()).arg(expected));
        return problems;
    }
    // The fades must bring both ends to silence, or the mixer clicks.
    if (std::abs(int(samples.front())) > 64 || std::abs(int(samples.back())) > 64)
        problems.append(QStringLiteral("%1: starts at %2 and ends at %3, not near silence")
                            .arg(path)
                            .arg(samples.front())
                            .arg(samples.back()));
    // Samples are widened to int before abs, as -32768 has no positive counterpart in 16 bits.
    int peak = 0;
    for (std::int16_t s : samples)
        peak = std::max(peak, std::abs(int(s)));
    // A peak of 16384 gives about -6.02 dB. Silence is treated as a peak of 1, about -90.3 dB,
    // which keeps zero out of the logarithm.
    const double peakDb = 20.0 * std::log10(std::max(1, peak) / 32767.0);
    if (std::abs(peakDb - peakDbfs) > 0.2)
        problems.append(QStringLiteral("%1: peaks at %2 dBFS, expected %3")
                            .arg(path)
                            .arg(peakDb, 0, 'f', 2)
                            .arg(peakDbfs, 0, 'f', 1));
    return problems;
}
