#pragma once

#include <QByteArray>
#include <QImage>

#include <vector>

// The application icon: the ship between two rocks on a rounded night-blue tile. It is drawn as
// shapes rather than scaled from one picture, so that each size shows only the detail it can
// hold, with the tile's rim on whole pixels, and the same shapes make the scalable SVG.
class Icon
{
public:
    // The sizes a desktop's icon theme looks for, in pixels.
    static const std::vector<int>& sizes();

    static QImage image(int size);
    // The first pixel row (and column) of the tile's rim at a size.
    static int rimStart(int size);
    // The most detailed drawing as an SVG document of Design units.
    static QByteArray svg();

    static constexpr int Design = 256;
};
