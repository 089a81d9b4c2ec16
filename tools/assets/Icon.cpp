/*
 * Builds one picture, a rounded tile with stars, rocks, a ship and a shot, as a list of vector
 * shapes, and turns that list into pixels or SVG text. The layout is written in units of
 * Icon::Design and mapped to the pixels of the asked size, with parts dropped or enlarged at small
 * sizes. Icon::image paints the list with QPainter, and Icon::svg writes the list made at the
 * Design size as path elements. Both walk it in order, so later shapes cover earlier ones and a
 * change to the layout reaches both outputs.
 */
#include "tools/assets/Icon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr double Pi = 3.14159265358979323846;

// A fill or a stroke colour: one colour, or a gradient given in the icon's pixels.
struct Paint
{
    // Decides which fields count: Solid reads only the first stop's colour, Linear reads from, to
    // and stops, and Radial reads from, radius and stops.
    enum class Kind { None, Solid, Linear, Radial };
    Kind kind = Kind::None;
    QPointF from; // the linear gradient's start, or the radial gradient's centre
    QPointF to;   // the linear gradient's end
    double radius = 0.0;
    // Positions from 0 to 1 with their colours. A Solid paint must have one entry, since its
    // colour is taken from the front.
    std::vector<std::pair<double, QColor>> stops;

    // These factories fill the fields in the order they are declared, so reordering the fields
    // means changing them too.
    static Paint solid(QColor colour) { return {Kind::Solid, {}, {}, 0.0, {{0.0, colour}}}; }
    static Paint linear(QPointF from, QPointF to, std::vector<std::pair<double, QColor>> stops)
    {
        return {Kind::Linear, from, to, 0.0, std::move(stops)};
    }
    static Paint radial(QPointF centre, double radius, std::vector<std::pair<double, QColor>> stops)
    {
        return {Kind::Radial, centre, {}, radius, std::move(stops)};
    }
};

// One layer of the picture, in pixels. The stroke is drawn only when strokeWidth is above zero, so
// a shape given just a path and a fill has no outline.
struct Shape
{
    QPainterPath path;
    Paint fill;
    QColor stroke = Qt::transparent;
    double strokeWidth = 0.0;
};

// A closed polygon of design units.
QPainterPath polygon(std::initializer_list<QPointF> corners)
{
    QPainterPath path;
    // The list must not be empty: its first corner is read here, and the loop starts at the
    // second.
    path.moveTo(*corners.begin());
    for (auto corner = corners.begin() + 1; corner != corners.end(); ++corner)
        path.lineTo(*corner);
    path.closeSubpath();
    return path;
}

// A rock outline: corners at even turns about the centre, each at its own share of the radius.
QPainterPath rockOutline(QPointF centre, double radius, std::initializer_list<double> reach)
{
    QPainterPath path;
    const int corners = int(reach.size());
    int i = 0;
    for (double share : reach) {
        // The quarter turn taken off puts the first corner straight up, as y grows downwards. Nine
        // shares step by 40 degrees; for centre (70,192), radius 54 and a first share of 1.0 the
        // outline starts at (70,138).
        const double angle = 2.0 * Pi * i / corners - Pi / 2.0;
        const QPointF corner = centre + QPointF(std::cos(angle), std::sin(angle)) * radius * share;
        if (i++ == 0)
            path.moveTo(corner);
        else
            path.lineTo(corner);
    }
    path.closeSubpath();
    return path;
}

// What each size can show: the smallest keep the silhouettes and their colours only.
struct Detail
{
    bool rims;    // dark outlines on the rocks, the ship's spine, canopy and flame, the second rock
    bool stripes; // the red stripes on the wings, the shot, the stars
    // Also lets in the stars fainter than 0.6.
    bool craters;
};

Detail detailFor(int size)
{
    // In the order of the fields. The limits rise, so craters imply stripes and stripes imply
    // rims: size 32 has rims and stripes but no craters.
    return {size >= 24, size >= 32, size >= 48};
}

// Returns the layers from back to front. Paths and gradient points are already in pixels of the
// asked size, so callers apply no transform.
std::vector<Shape> shapes(int size)
{
    const Detail detail = detailFor(size);
    const double unit = double(size) / Icon::Design; // pixels a design unit
    // A line is never thinner than one pixel, and lies on whole pixels where it is straight.
    auto lineWidth = [&](double units) { return std::max(1.0, std::round(units * unit)); };
    std::vector<Shape> out;

    // The tile, with its rim centred on whole pixels.
    const double rim = lineWidth(4.0);
    // A stroke spreads half its width to each side of its path. With a rimStart of 2 and a rim of
    // 1 the path runs at 2.5 and the stroke fills 2 to 3 exactly; a path at 2 would half cover
    // column 1, which AssetCheck::crispTile reports as blurred.
    const double inset = Icon::rimStart(size) + rim / 2.0;
    {
        QPainterPath tile;
        const double corner = std::max(2.5, 48.0 * unit);
        tile.addRoundedRect(QRectF(inset, inset, size - 2.0 * inset, size - 2.0 * inset), corner, corner);
        out.push_back({tile,
                       Paint::linear(QPointF(0, inset), QPointF(0, size - inset),
                                     {{0.0, QColor(30, 46, 104)}, {0.6, QColor(12, 20, 52)}, {1.0, QColor(6, 9, 26)}}),
                       QColor(128, 156, 220), rim});
    }

    QTransform toPixels;
    toPixels.scale(unit, unit);

    // Stars on whole pixels, so they stay points at every size.
    if (detail.stripes) {
        struct Star
        {
            double x, y, brightness;
        };
        const Star stars[] = {{40, 44, 1.0},  {92, 30, 0.6},  {150, 36, 0.8}, {34, 110, 0.7}, {120, 64, 0.5},
                              {228, 98, 0.9}, {214, 150, 0.6}, {160, 168, 0.5}, {62, 86, 0.45}, {196, 122, 0.5},
                              {128, 224, 0.7}, {232, 226, 0.5}};
        const double side = std::max(1.0, std::round(3.0 * unit));
        for (const Star& star : stars) {
            // From size 32 up to 47 this leaves seven of the twelve stars.
            if (!detail.craters && star.brightness < 0.6)
                continue;
            QPainterPath dot;
            // A floored position and a whole side put the edges on pixel borders, where
            // antialiasing has nothing to soften.
            dot.addRect(QRectF(std::floor(star.x * unit), std::floor(star.y * unit), side, side));
            QColor colour(230, 236, 255);
            colour.setAlphaF(float(star.brightness));
            out.push_back({dot, Paint::solid(colour)});
        }
    }

    const QColor rockRim(24, 20, 18);
    auto rock = [&](QPointF centre, double radius, std::initializer_list<double> reach) {
        // The light comes from the upper left. The gradient's ends are mapped like the outline,
        // since both must be in pixels; 0.7 along each axis puts them about one radius from the
        // centre.
        const QPointF lit = toPixels.map(centre + QPointF(-radius, -radius) * 0.7);
        const QPointF dark = toPixels.map(centre + QPointF(radius, radius) * 0.7);
        Shape body{toPixels.map(rockOutline(centre, radius, reach)),
                   Paint::linear(lit, dark, {{0.0, QColor(196, 182, 160)}, {0.5, QColor(134, 122, 106)}, {1.0, QColor(70, 62, 54)}})};
        if (detail.rims) {
            body.stroke = rockRim;
            body.strokeWidth = lineWidth(3.0);
        }
        out.push_back(body);
    };
    auto crater = [&](QPointF centre, double radius) {
        QPainterPath bowl;
        bowl.addEllipse(centre, radius, radius * 0.85);
        // Lit on the far side of the bowl: a pit, not a bump.
        out.push_back({toPixels.map(bowl),
                       Paint::linear(toPixels.map(centre - QPointF(radius, radius) * 0.7),
                                     toPixels.map(centre + QPointF(radius, radius) * 0.7),
                                     {{0.0, QColor(62, 55, 48)}, {1.0, QColor(150, 138, 120)}})});
    };

    // The big rock low on the left, a small one low on the right.
    rock(size < 32 ? QPointF(74, 180) : QPointF(70, 192), size < 32 ? 50 : 54, {1.0, 0.86, 1.02, 0.92, 0.8, 1.0, 0.9, 0.98, 0.84});
    // These positions fit the big rock's place at size 32 and above. They must follow the rock in
    // the list, or it would cover them.
    if (detail.craters) {
        crater(QPointF(54, 182), 14);
        crater(QPointF(88, 212), 8);
        crater(QPointF(84, 166), 6);
    }
    if (detail.rims)
        rock(QPointF(208, 204), 24, {1.0, 0.82, 0.96, 0.86, 1.0, 0.8, 0.92});

    // The ship, drawn nose along +x in a 100-unit frame, flying up and to the right.
    QTransform shipToPixels;
    // Larger where it is a few pixels long, so it stays a ship and not a speck.
    const double shipScale = size < 32 ? 1.95 : 1.7;
    // A point meets these steps from the last to the first: the frame's middle moves to the
    // origin, then it is scaled, turned and put in place, and toPixels comes after them all. At
    // size 32 and above the nose (91,50) becomes (41,0), (69.7,0), about (49.3,-49.3) and lands
    // near (195.3,54.7) in design units.
    shipToPixels.translate(size < 32 ? 140 : 146, size < 32 ? 110 : 104);
    shipToPixels.rotate(-45);
    shipToPixels.scale(shipScale, shipScale);
    shipToPixels.translate(-50, -50);
    shipToPixels *= toPixels;
    auto ship = [&](const QPainterPath& path) { return shipToPixels.map(path); };

    // The flame reaches from x 7 to 33 and the hull's tail starts at 27, so the hull, added later,
    // hides the flame's front end.
    if (detail.rims) {
        QPainterPath flame;
        flame.addEllipse(QPointF(20, 50), 13, 8);
        // A radius does not pass through the transform, so it is scaled by hand with the same two
        // factors as the path.
        out.push_back({ship(flame), Paint::radial(shipToPixels.map(QPointF(24, 50)), 13 * shipScale * unit,
                                                  {{0.0, QColor(255, 250, 220)},
                                                   {0.35, QColor(255, 200, 90, 230)},
                                                   {1.0, QColor(255, 90, 30, 0)}})});
    }

    // The ship is mirrored about y = 50: paired corners, such as 41 and 59, add up to 100. The
    // stripes and the spine keep to this as well.
    const QPainterPath hull = polygon({{91, 50}, {62, 41}, {22, 20}, {33, 39}, {27, 44}, {27, 56}, {33, 61}, {22, 80}, {62, 59}});
    // After the turn the wing at y 20 lies to the upper left, so the hull is lit from the same
    // side as the rocks.
    const QPointF hullTop = shipToPixels.map(QPointF(40, 20));
    const QPointF hullBottom = shipToPixels.map(QPointF(40, 80));
    out.push_back({ship(hull),
                   Paint::linear(hullTop, hullBottom, {{0.0, QColor(210, 220, 236)}, {0.5, QColor(160, 172, 194)}, {1.0, QColor(96, 106, 128)}}),
                   QColor(14, 18, 28), detail.stripes ? lineWidth(2.4) : 0.0});

    if (detail.stripes) {
        // Along the leading edges of the wings, inside the hull.
        const QColor red(220, 60, 48);
        out.push_back({ship(polygon({{22.6, 21}, {46.8, 33.0}, {44.5, 37.4}, {27.2, 28.6}})), Paint::solid(red)});
        out.push_back({ship(polygon({{22.6, 79}, {46.8, 67.0}, {44.5, 62.6}, {27.2, 71.4}})), Paint::solid(red)});
    }

    if (detail.rims) {
        const QPainterPath spine = polygon({{89, 50}, {60, 43.5}, {30, 46}, {30, 54}, {60, 56.5}});
        out.push_back({ship(spine), Paint::linear(shipToPixels.map(QPointF(60, 43)), shipToPixels.map(QPointF(60, 57)),
                                                  {{0.0, QColor(246, 248, 252)}, {1.0, QColor(150, 162, 184)}})});
        QPainterPath canopy;
        canopy.addEllipse(QPointF(68, 50), 9.5, 4.8);
        out.push_back({ship(canopy),
                       Paint::radial(shipToPixels.map(QPointF(71, 48.5)), 9.5 * shipScale * unit,
                                     {{0.0, QColor(236, 255, 255)}, {0.35, QColor(110, 222, 255)}, {1.0, QColor(16, 84, 170)}}),
                       QColor(10, 26, 50), size >= 64 ? lineWidth(1.6) : 0.0});
    }

    // A shot ahead of the nose.
    if (detail.stripes) {
        QPainterPath shot;
        const QPointF at = toPixels.map(QPointF(212, 38));
        // Built directly in pixels so that the lower limit of 1.5 is in pixels too.
        const double radius = std::max(1.5, 10.0 * unit);
        shot.addEllipse(at, radius, radius);
        out.push_back({shot, Paint::radial(at, radius,
                                           {{0.0, QColor(255, 255, 255)}, {0.4, QColor(255, 236, 130)}, {1.0, QColor(255, 150, 40, 0)}})});
    }
    return out;
}

QBrush brushFor(const Paint& paint)
{
    // The brush keeps its own copy of the gradient, so the local one may go out of scope. Its
    // points are read in the painter's coordinates, the same as the path's.
    auto withStops = [&](QGradient& gradient) {
        for (const auto& [at, colour] : paint.stops)
            gradient.setColorAt(at, colour);
        return QBrush(gradient);
    };
    switch (paint.kind) {
    case Paint::Kind::None:
        return Qt::NoBrush;
    case Paint::Kind::Solid:
        return paint.stops.front().second;
    case Paint::Kind::Linear: {
        QLinearGradient gradient(paint.from, paint.to);
        return withStops(gradient);
    }
    case Paint::Kind::Radial: {
        QRadialGradient gradient(paint.from, paint.radius);
        return withStops(gradient);
    }
    }
    return Qt::NoBrush;
}

// Numbers as an SVG reader wants them: short, with a point whatever the locale.
QByteArray number(double value)
{
    // The zeros stop at the point, so 100.00 becomes 100 and not 1, and 12.50 becomes 12.5. A tiny
    // negative value such as -0.001 ends as -0 and is written as 0.
    QByteArray text = QByteArray::number(value, 'f', 2);
    while (text.endsWith('0'))
        text.chop(1);
    if (text.endsWith('.'))
        text.chop(1);
    return text == "-0" ? QByteArray("0") : text;
}

QByteArray colourAttributes(const char* name, const char* opacityName, QColor colour)
{
    QByteArray out = QByteArray(" ") + name + "=\"" + colour.name(QColor::HexRgb).toLatin1() + "\"";
    // The hex name leaves out the alpha, so it gets its own attribute; opaque is SVG's default. An
    // alpha of 230 is written as 0.9.
    if (colour.alpha() != 255)
        out += QByteArray(" ") + opacityName + "=\"" + number(colour.alphaF()) + "\"";
    return out;
}

QByteArray pathData(const QPainterPath& path)
{
    QByteArray data;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element element = path.elementAt(i);
        auto point = [](const QPainterPath::Element& e) { return number(e.x) + "," + number(e.y); };
        if (element.isMoveTo()) {
            data += (data.isEmpty() ? "M" : " M") + point(element);
        } else if (element.isLineTo()) {
            data += " L" + point(element);
        } else if (element.isCurveTo()) {
            // Qt stores a cubic curve as three elements: two control points and the end, the order
            // that C expects. Adding 2 skips the pair already written.
            data += " C" + point(element) + " " + point(path.elementAt(i + 1)) + " " + point(path.elementAt(i + 2));
            i += 2;
        }
    }
    // Each path in the list is a single closed outline, so one Z at the end is enough.
    return data + " Z";
}

} // namespace

// The clear margin on each side of the tile: 0 for sizes 16 and 24, 1 for 32 and 48, 2 for 64, 4
// for 128 and 8 for 256.
int Icon::rimStart(int size)
{
    return size / 32;
}

const std::vector<int>& Icon::sizes()
{
    static const std::vector<int> list{16, 24, 32, 48, 64, 128, 256};
    return list;
}

QImage Icon::image(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, and the tile does not cover the corners.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    for (const Shape& shape : shapes(size)) {
        p.setBrush(brushFor(shape.fill));
        // The pen is set for each shape, as it would otherwise carry over from the one before.
        if (shape.strokeWidth > 0.0)
            p.setPen(QPen(shape.stroke, shape.strokeWidth, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
        else
            p.setPen(Qt::NoPen);
        p.drawPath(shape.path);
    }
    p.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

QByteArray Icon::svg()
{
    const QByteArray side = QByteArray::number(Design);
    QByteArray defs;
    QByteArray body;
    int gradients = 0;
    for (const Shape& shape : shapes(Design)) {
        QByteArray element = "  <path d=\"" + pathData(shape.path) + "\"";
        const Paint& fill = shape.fill;
        if (fill.kind == Paint::Kind::Solid) {
            element += colourAttributes("fill", "fill-opacity", fill.stops.front().second);
        } else if (fill.kind == Paint::Kind::None) {
            // Has to be written out, because SVG fills a path with black by default.
            element += " fill=\"none\"";
        } else {
            // Ids count up from g1, and the path refers to its gradient by the same id. The
            // gradients are gathered apart from the paths so they can all go inside defs.
            const QByteArray id = "g" + QByteArray::number(++gradients);
            if (fill.kind == Paint::Kind::Linear)
                defs += "    <linearGradient id=\"" + id + "\" gradientUnits=\"userSpaceOnUse\" x1=\"" + number(fill.from.x()) +
                        "\" y1=\"" + number(fill.from.y()) + "\" x2=\"" + number(fill.to.x()) + "\" y2=\"" + number(fill.to.y()) + "\">\n";
            else
                defs += "    <radialGradient id=\"" + id + "\" gradientUnits=\"userSpaceOnUse\" cx=\"" + number(fill.from.x()) +
                        "\" cy=\"" + number(fill.from.y()) + "\" r=\"" + number(fill.radius) + "\">\n";
            for (const auto& [at, colour] : fill.stops)
                defs += "      <stop offset=\"" + number(at) + "\"" + colourAttributes("stop-color", "stop-opacity", colour) + "/>\n";
            defs += fill.kind == Paint::Kind::Linear ? "    </linearGradient>\n" : "    </radialGradient>\n";
            element += " fill=\"url(#" + id + ")\"";
        }
        // The round join matches the pen in Icon::image. Without a stroke attribute SVG draws no
        // outline.
        if (shape.strokeWidth > 0.0)
            element += colourAttributes("stroke", "stroke-opacity", shape.stroke) + " stroke-width=\"" + number(shape.strokeWidth) +
                       "\" stroke-linejoin=\"round\"";
        body += element + "/>\n";
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + side + "\" height=\"" + side + "\" viewBox=\"0 0 " + side + " " + side + "\">\n"
           "  <title>Rockfield</title>\n"
           "  <defs>\n" + defs + "  </defs>\n" + body + "</svg>\n";
}
