#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

// Reads back what the generator wrote and lists whatever is wrong with it, so a broken image
// plugin or a bad edit fails the run instead of shipping a broken file to the game.
class AssetCheck
{
public:
    // A sprite is clear round its shape; a tile (the icons) is solid but for its rounded corners.
    enum class Alpha { Transparent, Opaque, Tile };

    // Same size, the right kind of alpha, and the same pixels as what was drawn.
    static QStringList image(const QString& path, const QImage& drawn, Alpha alpha);
    // An icon's tile: its rim lies on whole pixels (a solid row and column where it starts,
    // clear ones outside), as a picture scaled from another size would not.
    static QStringList crispTile(const QString& path, int rimStart);
    // Exactly these bytes.
    static QStringList file(const QString& path, const QByteArray& written);
    // Nothing visible outside a circle about the centre: the game turns the image about its centre.
    static QStringList insideCircle(const QString& path, double radius);
    // 16-bit mono PCM at the given rate, the expected length, quiet at both ends, peaking near the target.
    static QStringList wave(const QString& path, double seconds, int sampleRate, double peakDbfs);
};
