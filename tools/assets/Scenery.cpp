/*
 * Paints two opaque pictures: a night sky with clouds and stars, and a title card laid over that
 * sky. The sky is built in two passes, first the background colour pixel by pixel, then the stars
 * through a painter scaled to points. The title card checks its fonts before painting anything,
 * asks for a sky at double density, then adds the title, the panel and the key rows in that order,
 * each covering what lies beneath. Everything placed with a painter is measured in points, so
 * layout numbers do not change with the pixel scale.
 */
#include "tools/assets/Scenery.h"

#include "tools/assets/SplitMix.h"
#include "tools/assets/Sprites.h"
#include "tools/assets/ValueNoise.h"

#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace {

// Compared letter for letter with the family Qt reports, so it has to be the exact family name.
const QString FontFamily = QStringLiteral("DejaVu Sans");

// Clamps before rounding, because qRgb keeps only the low eight bits: 260 would otherwise wrap
// round to 4.
int channel(double v)
{
    return int(std::lround(std::clamp(v, 0.0, 255.0)));
}

void drawStar(QPainter& p, QPointF at, double brightness, QColor tint, double radius)
{
    QColor core = tint;
    core.setAlphaF(float(std::min(1.0, brightness)));
    if (radius <= 0.75) {
        // Faint stars are single soft pixels; a gradient this small would just vanish.
        p.setPen(Qt::NoPen);
        p.setBrush(core);
        p.drawEllipse(at, 0.6, 0.6);
        return;
    }
    // The halo falls from the core to full transparency at the radius, so the circle leaves no
    // visible edge.
    QRadialGradient halo(at, radius);
    halo.setColorAt(0.0, core);
    QColor mid = tint;
    mid.setAlphaF(float(0.35 * brightness));
    halo.setColorAt(0.35, mid);
    QColor edge = tint;
    edge.setAlpha(0);
    halo.setColorAt(1.0, edge);
    p.setPen(Qt::NoPen);
    p.setBrush(halo);
    p.drawEllipse(at, radius, radius);
}

// Text as an outlined path: a dark rim keeps it readable where rocks and the ship sit on top of it.
void drawOutlinedText(QPainter& p, const QFont& font, QPointF baseline, const QString& text, const QBrush& fill,
                      double rim)
{
    // The stroke is centred on the outline and the fill then covers its inner half, so a rim of 5
    // shows as 2.5 points outside the letters. Filling first would let the stroke eat into them.
    QPainterPath path;
    path.addText(baseline, font, text);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(2, 4, 14, 230), rim, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(path);
}

} // namespace

QImage Scenery::starField(std::uint32_t seed, int width, int height, int scale)
{
    SplitMix random(seed);
    const ValueNoise cloud(seed + 101U);
    const ValueNoise wisp(seed + 202U);

    QImage image(width * scale, height * scale, QImage::Format_RGB32);
    // Both axes are divided by the longer side, so clouds are not stretched, and the scale cancels
    // out. At 640 by 480, v stops at 0.75 and the base dims to about 0.74.
    const double span = std::max(width, height) * double(scale);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const double u = x / span;
            const double v = y / span;
            // A slight vertical fall-off so the field is not a flat fill.
            const double base = 1.0 - 0.35 * v;
            double r = 3.0 * base;
            double g = 5.0 * base;
            double b = 16.0 * base;
            // Two thin clouds, violet and teal; kept dim so outlines and the ship stand out.
            const double violet = std::pow(std::max(0.0, cloud.fractal(u * 3.0, v * 3.0, 5) - 0.48) * 2.6, 2.0);
            const double teal = std::pow(std::max(0.0, wisp.fractal(u * 4.0 + 5.0, v * 4.0, 5) - 0.52) * 2.8, 2.0);
            r += 34.0 * violet + 4.0 * teal;
            g += 8.0 * violet + 22.0 * teal;
            b += 40.0 * violet + 30.0 * teal;
            line[x] = qRgb(channel(r), channel(g), channel(b));
        }
    }

    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    // One star for each 900 square points, whatever the scale: 640 by 480 gives 341.
    const int count = width * height / 900;
    for (int i = 0; i < count; ++i) {
        const QPointF at(random.range(0.0, width), random.range(0.0, height));
        // Splits the stars into 72% dots, 23% small halos and 5% bright ones, about 17 of 341. The
        // classes draw different amounts from the generator, so changing a threshold also moves
        // the stars that follow.
        const double kind = random.uniform();
        // Mostly bluish white, some warm: real fields are not all one colour.
        const double hue = random.uniform();
        QColor tint = hue < 0.6 ? QColor(200, 215, 255) : hue < 0.85 ? QColor(255, 250, 240) : QColor(255, 214, 170);
        if (kind < 0.72) {
            drawStar(p, at, random.range(0.25, 0.6), tint, 0.5);
        } else if (kind < 0.95) {
            drawStar(p, at, random.range(0.55, 0.9), tint, random.range(1.2, 1.8));
        } else {
            // The few bright ones get a glow and tiny spikes.
            drawStar(p, at, 1.0, tint, random.range(2.6, 3.6));
            QColor spike = tint;
            spike.setAlpha(110);
            p.setPen(QPen(spike, 0.8));
            // Longer than the widest halo, 3.6, so the spikes always stick out of the glow.
            const double len = random.range(4.0, 6.5);
            p.drawLine(at - QPointF(len, 0), at + QPointF(len, 0));
            p.drawLine(at - QPointF(0, len), at + QPointF(0, len));
        }
    }
    p.end();
    return image;
}

std::optional<QImage> Scenery::introScreen(QString* error)
{
    QFont title(FontFamily);
    title.setPixelSize(84);
    title.setBold(true);
    title.setLetterSpacing(QFont::AbsoluteSpacing, 3.0);
    QFont keys(FontFamily);
    keys.setPixelSize(23);
    keys.setBold(true);
    // DejaVu's arrows are small beside its letters; a larger size makes them as easy to read as the words.
    QFont arrowKeys = keys;
    arrowKeys.setPixelSize(30);
    QFont words(FontFamily);
    words.setPixelSize(23);
    for (const QFont* font : {&title, &keys, &arrowKeys, &words}) {
        // Qt silently substitutes another font when a family is missing; QFontInfo tells which one
        // was really chosen. The error pointer is written without a check, so callers must pass a
        // valid one.
        const QString got = QFontInfo(*font).family();
        if (got != FontFamily) {
            *error = QStringLiteral("font \"%1\" not found (got \"%2\"); install fonts-dejavu-core").arg(FontFamily, got);
            return std::nullopt;
        }
    }
    const QString arrows = QStringLiteral("\u2190 \u2192");
    const QFontMetricsF arrowMetrics(arrowKeys);
    if (!arrowMetrics.inFontUcs4(0x2190) || !arrowMetrics.inFontUcs4(0x2191) || !arrowMetrics.inFontUcs4(0x2192)) {
        *error = QStringLiteral("font \"%1\" has no arrow glyphs").arg(FontFamily);
        return std::nullopt;
    }

    QImage image = starField(0x1ce5u, FieldWidth, FieldHeight, PictureScale);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(PictureScale, PictureScale);

    // Title: a warm glow behind gold-to-orange letters, centred in the upper third.
    const QString name = QStringLiteral("ROCKFIELD");
    const QFontMetricsF titleMetrics(title);
    // The advance includes spacing after the last letter too; taking one gap off centres the
    // visible word.
    const double titleWidth = titleMetrics.horizontalAdvance(name) - title.letterSpacing();
    const QPointF titleBase((FieldWidth - titleWidth) / 2.0, 160.0);
    QPainterPath titlePath;
    titlePath.addText(titleBase, title, name);
    p.setBrush(Qt::NoBrush);
    // Strokes from 24 down to 4 points wide overlap, so all six add up beside the letters and only
    // the widest reaches 12 points out.
    for (int i = 6; i >= 1; --i) {
        p.setPen(QPen(QColor(255, 140, 40, 14), 4.0 * i, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(titlePath);
    }
    // Runs from the top of the capitals to the baseline, so the letters show the whole colour
    // range.
    QLinearGradient gold(QPointF(0, titleBase.y() - titleMetrics.capHeight()), QPointF(0, titleBase.y()));
    gold.setColorAt(0.0, QColor(255, 246, 200));
    gold.setColorAt(0.5, QColor(255, 206, 96));
    gold.setColorAt(1.0, QColor(228, 110, 36));
    drawOutlinedText(p, title, titleBase, name, gold, 5.0);

    // The keys on a dim panel, two columns meeting at a gutter in the middle.
    const QRectF panel(130, 212, 380, 236);
    p.setPen(QPen(QColor(120, 150, 210, 90), 1.2));
    p.setBrush(QColor(4, 8, 24, 150));
    p.drawRoundedRect(panel, 14, 14);

    struct Row
    {
        QString key;
        QString command;
        bool arrows;
    };
    const Row rows[] = {
        {arrows, QStringLiteral("turn"), true},
        {QStringLiteral("\u2191"), QStringLiteral("thrust"), true},
        {QStringLiteral("Space"), QStringLiteral("fire"), false},
        {QStringLiteral("Ctrl+N"), QStringLiteral("New Game"), false},
        {QStringLiteral("Ctrl+P"), QStringLiteral("Pause / resume"), false},
        {QStringLiteral("Ctrl+Q"), QStringLiteral("Quit"), false},
    };
    const QFontMetricsF keyMetrics(keys);
    const double gutter = 268.0;
    // Six rows 35 apart put the last baseline at 431, 17 above the panel's bottom edge; a seventh
    // would fall outside.
    double baseline = panel.top() + 44.0;
    for (const Row& row : rows) {
        const QFont& keyFont = row.arrows ? arrowKeys : keys;
        // Measured with the font it is drawn in, so that every key ends at 254, while commands
        // start at 282.
        const double keyWidth = (row.arrows ? arrowMetrics : keyMetrics).horizontalAdvance(row.key);
        drawOutlinedText(p, keyFont, QPointF(gutter - 14.0 - keyWidth, baseline), row.key, QColor(130, 220, 255), 3.0);
        drawOutlinedText(p, words, QPointF(gutter + 14.0, baseline), row.command, QColor(236, 238, 244), 3.0);
        baseline += 35.0;
    }
    p.end();
    return image;
}
