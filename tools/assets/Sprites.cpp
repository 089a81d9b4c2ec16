#include "tools/assets/Sprites.h"

#include "tools/assets/SplitMix.h"
#include "tools/assets/ValueNoise.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double Pi = 3.14159265358979323846;

QImage transparentImage(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

struct Crater
{
    double x;
    double y;
    double radius;
    double depth;
};

} // namespace

QImage Sprites::ship()
{
    QImage image = transparentImage(ShipSize);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    // Engine glow first, so the hull covers its inner half and it seems to come out of the nozzle.
    {
        QRadialGradient glow(QPointF(24, 50), 17, QPointF(26, 50));
        glow.setColorAt(0.0, QColor(255, 255, 235, 255));
        glow.setColorAt(0.25, QColor(255, 214, 110, 235));
        glow.setColorAt(0.55, QColor(255, 120, 40, 140));
        glow.setColorAt(1.0, QColor(255, 60, 20, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(QPointF(22, 50), 14, 9);
    }

    // A swept dart: long nose to the right, wings raked back to the tail.
    QPainterPath hull;
    hull.moveTo(91, 50);
    hull.lineTo(62, 41);
    hull.lineTo(22, 20);
    hull.lineTo(33, 39);
    hull.lineTo(27, 44);
    hull.lineTo(27, 56);
    hull.lineTo(33, 61);
    hull.lineTo(22, 80);
    hull.lineTo(62, 59);
    hull.closeSubpath();

    QLinearGradient wingShade(QPointF(0, 20), QPointF(0, 80));
    wingShade.setColorAt(0.0, QColor(150, 164, 186));
    wingShade.setColorAt(0.5, QColor(112, 126, 150));
    wingShade.setColorAt(1.0, QColor(66, 76, 96));
    p.setBrush(wingShade);
    p.setPen(Qt::NoPen);
    p.drawPath(hull);

    // Red leading-edge stripes: they make the wings, and so the tail end, obvious at small sizes.
    p.save();
    p.setClipPath(hull);
    p.setPen(QPen(QColor(214, 58, 48), 5.0, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(21, 17), QPointF(47, 31));
    p.drawLine(QPointF(21, 83), QPointF(47, 69));
    p.restore();

    // The fuselage: a lighter spine from the nozzle to the nose.
    QPainterPath body;
    body.moveTo(91, 50);
    body.lineTo(60, 42.5);
    body.lineTo(29, 45);
    body.lineTo(29, 55);
    body.lineTo(60, 57.5);
    body.closeSubpath();
    QLinearGradient bodyShade(QPointF(0, 42), QPointF(0, 58));
    bodyShade.setColorAt(0.0, QColor(236, 240, 246));
    bodyShade.setColorAt(0.45, QColor(196, 206, 222));
    bodyShade.setColorAt(1.0, QColor(120, 132, 156));
    p.setBrush(bodyShade);
    p.drawPath(body);

    // Nozzle at the tail.
    p.setBrush(QColor(52, 58, 70));
    p.drawRoundedRect(QRectF(25, 45.5, 5, 9), 1.5, 1.5);

    // Outline keeps the silhouette crisp over bright rocks and the yellow shield.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(18, 22, 32), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(hull);
    p.setPen(QPen(QColor(40, 46, 60, 160), 1.0));
    p.drawPath(body);

    // A lit canopy near the nose: the brightest colour on the ship points the way it flies.
    {
        QRadialGradient glass(QPointF(70, 50), 9, QPointF(72, 48));
        glass.setColorAt(0.0, QColor(240, 255, 255));
        glass.setColorAt(0.3, QColor(110, 226, 255));
        glass.setColorAt(0.8, QColor(20, 110, 190));
        glass.setColorAt(1.0, QColor(10, 40, 90));
        p.setBrush(glass);
        p.setPen(QPen(QColor(12, 28, 52), 1.2));
        p.drawEllipse(QPointF(69, 50), 9.5, 4.6);
    }
    p.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

QImage Sprites::rock(std::uint32_t seed, int size)
{
    SplitMix random(seed);
    const ValueNoise bumps(seed * 2654435761U + 1U);
    const ValueNoise tint(seed * 2246822519U + 7U);

    const double scale = size / 120.0;
    const double centre = size / 2.0;
    const double meanRadius = 48.0 * scale;
    const double maxRadius = 57.5 * scale;

    // The outline: a jagged polygon of broken faces on a lumpy, lopsided base, so the spin shows.
    constexpr int Corners = 13;
    double cornerRadius[Corners];
    double cornerAngle[Corners];
    for (int i = 0; i < Corners; ++i) {
        cornerRadius[i] = random.range(0.86, 1.06);
        cornerAngle[i] = (i + random.range(-0.3, 0.3)) * 2.0 * Pi / Corners;
    }
    double phase[3];
    for (double& ph : phase)
        ph = random.range(0.0, 2.0 * Pi);
    const double amp[3] = {0.07, 0.05, 0.03};
    const int harmonic[3] = {2, 3, 5};
    // A flat bite out of one side, where a piece broke away.
    const double biteAngle = random.range(0.0, 2.0 * Pi);
    auto outline = [&](double angle) {
        // Find the face this direction falls on, counting round from the first corner.
        double a = std::fmod(angle - cornerAngle[0], 2.0 * Pi);
        if (a < 0.0)
            a += 2.0 * Pi;
        a += cornerAngle[0];
        int i = 0;
        while (i + 1 < Corners && cornerAngle[i + 1] <= a)
            ++i;
        const double next = i + 1 < Corners ? cornerAngle[i + 1] : cornerAngle[0] + 2.0 * Pi;
        const double t = (a - cornerAngle[i]) / (next - cornerAngle[i]);
        const double ri = cornerRadius[i];
        const double rj = cornerRadius[(i + 1) % Corners];
        double r = ri + (rj - ri) * t;
        for (int k = 0; k < 3; ++k)
            r += amp[k] * std::sin(harmonic[k] * angle + phase[k]);
        // Noise sampled round a circle stays periodic in the angle.
        r += 0.07 * (bumps.fractal(3.0 + 3.0 * std::cos(angle), 3.0 + 3.0 * std::sin(angle), 4) - 0.5);
        const double away = std::remainder(angle - biteAngle, 2.0 * Pi);
        r -= 0.1 * std::exp(-away * away / 0.06);
        return std::min(meanRadius * r, maxRadius);
    };

    std::vector<Crater> craters;
    // One big crater off centre gives the rock a face to follow as it turns.
    {
        const double a = random.range(0.0, 2.0 * Pi);
        const double d = random.range(14.0, 20.0) * scale;
        craters.push_back({centre + d * std::cos(a), centre + d * std::sin(a), 15.0 * scale, 6.0 * scale});
    }
    // Smaller craters scattered over the face, each kept clear of the others so they read as separate pits.
    for (int tries = 0; tries < 60 && craters.size() < 8; ++tries) {
        const double a = random.range(0.0, 2.0 * Pi);
        const double d = std::sqrt(random.uniform()) * 36.0 * scale;
        const double r = random.range(3.5, 8.5) * scale;
        const Crater crater{centre + d * std::cos(a), centre + d * std::sin(a), r, r * 0.45};
        const bool apart = std::all_of(craters.begin(), craters.end(), [&](const Crater& c) {
            return std::hypot(c.x - crater.x, c.y - crater.y) > 1.25 * (c.radius + crater.radius);
        });
        if (apart)
            craters.push_back(crater);
    }

    // A height field: a squashed dome that follows the outline, plus bumps and crater bowls with rims.
    std::vector<double> height(size_t(size) * size, 0.0);
    std::vector<double> edge(size_t(size) * size, 0.0);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const double dx = x + 0.5 - centre;
            const double dy = y + 0.5 - centre;
            const double d = std::hypot(dx, dy);
            const double r = outline(std::atan2(dy, dx));
            const double rho = d / r;
            edge[size_t(y) * size + x] = r - d;
            // The dome's height is the same in every direction, or the centre would crease.
            double h = 0.8 * meanRadius * std::sqrt(std::max(0.0, 1.0 - rho * rho));
            h += 5.0 * scale * bumps.fractal(x / (14.0 * scale), y / (14.0 * scale), 4);
            // Fine roughness so the stone is not smooth as a potato.
            h += 1.6 * scale * bumps.fractal(x / (3.5 * scale) + 40.0, y / (3.5 * scale), 2);
            for (const Crater& c : craters) {
                const double t = std::hypot(x + 0.5 - c.x, y + 0.5 - c.y) / c.radius;
                if (t < 1.0)
                    h -= c.depth * (1.0 - t * t);
                h += 0.35 * c.depth * std::exp(-(t - 1.0) * (t - 1.0) / 0.05);
            }
            height[size_t(y) * size + x] = h;
        }
    }

    // Light from the upper left (image y points down) and a little towards the viewer.
    const double lx = -0.55, ly = -0.6, lz = 0.58;
    QImage image(size, size, QImage::Format_ARGB32);
    for (int y = 0; y < size; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size; ++x) {
            const double cover = std::clamp(edge[size_t(y) * size + x] + 0.5, 0.0, 1.0);
            if (cover <= 0.0) {
                line[x] = qRgba(0, 0, 0, 0);
                continue;
            }
            auto h = [&](int px, int py) {
                px = std::clamp(px, 0, size - 1);
                py = std::clamp(py, 0, size - 1);
                return height[size_t(py) * size + px];
            };
            const double gx = (h(x + 1, y) - h(x - 1, y)) / 2.0;
            const double gy = (h(x, y + 1) - h(x, y - 1)) / 2.0;
            double nx = -gx, ny = -gy, nz = 1.0;
            const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
            nx /= len;
            ny /= len;
            nz /= len;
            const double diffuse = std::max(0.0, nx * lx + ny * ly + nz * lz);

            // Warm grey stone, patchy, with fine grit.
            const double patch = tint.fractal(x / (22.0 * scale), y / (22.0 * scale), 3);
            const double grit = tint.at(x * 0.9 / scale + 100.0, y * 0.9 / scale);
            double r = 118 + 40 * (patch - 0.5) + 18 * (grit - 0.5);
            double g = 106 + 34 * (patch - 0.5) + 18 * (grit - 0.5);
            double b = 94 + 24 * (patch - 0.5) + 18 * (grit - 0.5);
            const double light = 0.28 + 1.0 * diffuse;
            // Faint blue starlight on the shadowed rim keeps the outline visible against the dark sky.
            const double rim = std::pow(1.0 - nz, 2.0) * (1.0 - diffuse);
            r = r * light + 34 * rim;
            g = g * light + 44 * rim;
            b = b * light + 72 * rim;
            auto channel = [&](double v) { return int(std::lround(std::clamp(v, 0.0, 255.0))); };
            line[x] = qRgba(channel(r), channel(g), channel(b), channel(255.0 * cover));
        }
    }
    return image;
}

QImage Sprites::shot()
{
    QImage image = transparentImage(ShotSize);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient glow(QPointF(8, 8), 8);
    glow.setColorAt(0.0, QColor(255, 255, 255, 255));
    glow.setColorAt(0.22, QColor(255, 255, 220, 255));
    glow.setColorAt(0.45, QColor(255, 232, 120, 210));
    glow.setColorAt(0.75, QColor(255, 170, 50, 80));
    glow.setColorAt(1.0, QColor(255, 120, 20, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(QRectF(0, 0, 16, 16));
    p.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}
