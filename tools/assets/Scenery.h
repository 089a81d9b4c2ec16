#pragma once

#include <QImage>
#include <QString>

#include <cstdint>
#include <optional>

// The still pictures: the field's backdrop and the title card.
class Scenery
{
public:
    static constexpr int FieldWidth = 640;
    static constexpr int FieldHeight = 480;
    // The backdrop and the title card have this many pixels a point, so that they stay sharp
    // on a screen of twice the density; the game draws them into the field's 640 by 480 points.
    static constexpr int PictureScale = 2;

    // Near-black deep blue with a faint nebula and a few hundred stars, `width` by `height`
    // points at `scale` pixels a point; opaque. The stars are the same at every scale.
    static QImage starField(std::uint32_t seed, int width = FieldWidth, int height = FieldHeight, int scale = 1);
    // The star field with the title and the keys, at PictureScale. Needs a running QGuiApplication for fonts;
    // returns nothing and says why in *error when DejaVu Sans is not available.
    static std::optional<QImage> introScreen(QString* error);
};
