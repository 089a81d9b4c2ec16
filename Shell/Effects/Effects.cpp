/*
 * Turns successive sights of the game into short-lived effects and paints them. look() compares
 * the new sight with the one it kept: rocks that are gone leave bursts, a lost life an explosion,
 * another level a sign, and the flame is worked out afresh. step() ages and moves bursts,
 * explosions and the sign, and drops those that are spent. areas() and paint() read that state and
 * change nothing but the sign's cached pictures, so painting again without a look or a step gives
 * the same effects.
 */
#include "Shell/Effects/Effects.h"

#include <QCoreApplication>
#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <bit>
#include <cmath>

namespace {

constexpr float fieldWidth = 640;
constexpr float fieldHeight = 480;
constexpr double pi = 3.14159265358979323846;

// The ship's tail, behind its centre along its heading; the hull is 21 points about it.
constexpr float tailOffset = 17;

const QColor palette[] = {
    QColor(255, 228, 150), // a spark
    QColor(255, 132, 40), // an ember
    QColor(172, 150, 126), // rock dust
    QColor(190, 212, 242), // the ship's hull
};
// Indexes into the palette above, so both must keep the same order.
enum : uint8_t { spark, ember, dust, hull };

// The effects' own generator (SplitMix64), seeded from what the game shows: the game's own
// random draws are never taken.
class Scatter {
public:
    explicit Scatter(uint64_t seed)
        : m_state(seed)
    {
    }
    static uint64_t seed(std::initializer_list<uint64_t> parts)
    {
        // Each part is folded into the result of those before it, so the order of the parts
        // matters as well as their values.
        uint64_t seed = 0x9e3779b97f4a7c15u;
        for (uint64_t part : parts)
            seed = (seed ^ part) * 0xbf58476d1ce4e5b9u + 0x94d049bb133111ebu;
        return seed;
    }
    uint64_t next()
    {
        uint64_t z = (m_state += 0x9e3779b97f4a7c15u);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
        return z ^ (z >> 31);
    }
    // From `low` to `high`.
    float range(float low, float high) { return low + (high - low) * static_cast<float>(next() >> 40) / static_cast<float>(1 << 24); }

private:
    uint64_t m_state;
};

// The float's exact bit pattern, so that even the smallest difference in a position gives another
// seed.
uint64_t bits(float value)
{
    return std::bit_cast<uint32_t>(value);
}

// Each piece draws its angle, speed, colour and size in that order; another order would change the
// look of every seed. A colour listed twice is twice as likely, and the list must not be empty,
// since its size is the divisor.
std::vector<Effects::Particle> scatter(Scatter& random, float x, float y, int count, float fastest, float size, std::initializer_list<uint8_t> colours)
{
    std::vector<Effects::Particle> debris;
    debris.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        float angle = random.range(0, static_cast<float>(2 * pi));
        float speed = random.range(0.6f, fastest);
        uint8_t colour = *(colours.begin() + static_cast<ptrdiff_t>(random.next() % colours.size()));
        debris.push_back({ x, y, speed * std::cos(angle), speed * std::sin(angle), size * random.range(0.7f, 1.3f), colour });
    }
    return debris;
}

// The position moves before the speed drops. As the speed shrinks by a fixed factor, the way
// travelled has a limit: with a drag of 0.92 a piece stays within 12.5 times its first step, with
// 0.95 within 20 times.
void move(std::vector<Effects::Particle>& debris, float drag)
{
    for (Effects::Particle& particle : debris) {
        particle.x += particle.vx;
        particle.y += particle.vy;
        particle.vx *= drag;
        particle.vy *= drag;
    }
}

// Each piece counts with its full size on either side, twice the width it is painted with, which
// leaves room for rounding to pixels.
QRectF bounds(const std::vector<Effects::Particle>& debris, QRectF area)
{
    for (const Effects::Particle& particle : debris)
        area |= QRectF(particle.x - particle.size, particle.y - particle.size, 2 * particle.size, 2 * particle.size);
    return area;
}

QRectF around(float x, float y, double radius)
{
    return QRectF(x - radius, y - radius, 2 * radius, 2 * radius);
}

// Debris as solid squares on whole device pixels, fading over the last third of their time;
// one call a colour.
void paintDebris(QPainter& painter, const std::vector<Effects::Particle>& debris, double fade)
{
    QTransform toDevice = painter.deviceTransform();
    // The squares are worked out in device pixels but drawn through the painter's transform, so
    // they are mapped back first.
    QTransform back = toDevice.inverted();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    std::vector<QRectF> squares[std::size(palette)];
    for (const Effects::Particle& particle : debris) {
        QPointF at = toDevice.map(QPointF(particle.x, particle.y));
        // At least one pixel, so that small pieces do not vanish at a small scale. A size of 2.4
        // at 1.5 pixels a point is 3.6, drawn as 4. The scale is read from m11 alone, which takes
        // the field to be neither turned nor stretched.
        double across = std::max(1.0, std::round(particle.size * toDevice.m11()));
        QRectF square(std::round(at.x() - across / 2), std::round(at.y() - across / 2), across, across);
        squares[particle.colour].push_back(back.mapRect(square));
    }
    for (size_t colour = 0; colour < std::size(palette); ++colour) {
        if (squares[colour].empty())
            continue;
        QColor shade = palette[colour];
        shade.setAlphaF(static_cast<float>(fade));
        painter.setBrush(shade);
        painter.drawRects(squares[colour].data(), static_cast<int>(squares[colour].size()));
    }
    painter.setRenderHint(QPainter::Antialiasing, true);
}

// Full strength until a third of the steps is left, then down in a straight line. With 22 steps,
// age 14 still gives 1, age 15 about 0.95 and age 21 about 0.14.
double fadeOf(int age, int steps)
{
    double left = static_cast<double>(steps - age) / (steps / 3.0);
    return std::clamp(left, 0.0, 1.0);
}

// Glow, filled without antialiasing: its edge is soft already, and a disc this large costs
// several times as much with it.
void paintDisc(QPainter& painter, float x, float y, double radius, QColor colour)
{
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QPointF(x, y), radius, radius);
    painter.setRenderHint(QPainter::Antialiasing, true);
}

// Grows with age: for a rock of size 3 it is 23 * 0.7, about 16 points, at age 0 and about 27 at
// age 4, the last at which the flash is painted.
double flashRadius(const Effects::Burst& burst)
{
    return (5.0 + 6.0 * burst.rockSize) * (0.7 + 0.12 * burst.age);
}
constexpr int flashSteps = 5;

// Swells and shrinks along half a sine: about 15.5 points at age 0, nearly 42 at ages 12 and 13,
// 15.5 again at age 25. From age 26 it is 0, which tells paint() to leave the fireball out while
// the debris flies on.
double fireballRadius(const Effects::Explosion& explosion)
{
    constexpr int fireballSteps = 26;
    if (explosion.age >= fireballSteps)
        return 0;
    return 12.0 + 30.0 * std::sin(pi * (explosion.age + 1) / (fireballSteps + 1));
}

// The sign's opacity goes in eighths, so its picture is remade only when it reaches another
// eighth.
constexpr int levelShades = 8;

QFont levelFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(40);
    font.setBold(true);
    return font;
}

// "Level N" with its shadow, drawn once at the field's scale: large text is costly to draw
// every frame.
QImage levelWords(int32_t level, double perPoint)
{
    QRectF area = Effects::levelSignArea();
    // Made in device pixels, rounded up so that no part of a point is cut off: at 1.5 pixels a
    // point the 300 by 64 area becomes 450 by 96.
    QImage picture(static_cast<int>(std::ceil(area.width() * perPoint)), static_cast<int>(std::ceil(area.height() * perPoint)), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.scale(perPoint, perPoint);
    painter.setFont(levelFont());
    QString text = QCoreApplication::translate("Effects", "Level %1").arg(level);
    QRectF inside(0, 0, area.width(), area.height());
    painter.setPen(QColor(0, 0, 0, 210));
    painter.drawText(inside.translated(2, 2), Qt::AlignCenter, text);
    painter.setPen(QColor(255, 204, 110));
    painter.drawText(inside, Qt::AlignCenter, text);
    painter.end();
    return picture;
}

// Works on a copy, so the words at full strength stay ready for the next shade. DestinationIn
// multiplies the picture by the fill's alpha alone; the black is never seen.
QImage shaded(const QImage& picture, double shown)
{
    QImage copy = picture.copy();
    QPainter painter(&copy);
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.fillRect(copy.rect(), QColor(0, 0, 0, static_cast<int>(std::lround(255 * shown))));
    painter.end();
    return copy;
}

}

QRectF Effects::levelSignArea()
{
    return QRectF(170, 318, 300, 64);
}

void Effects::look(const Sight& now, bool newGame)
{
    // Debris of the old game goes at once, and the sign is set here because the new game may start
    // at the same level number as the old one, which the comparison below would not notice.
    if (newGame) {
        m_bursts.clear();
        m_explosions.clear();
        m_levelSign.reset();
        if (now.level > 0)
            m_levelSign = LevelSign { now.level };
    }
    if (!m_last || newGame) {
        m_last = now;
        seeFlame(now);
        return;
    }
    const Sight& last = *m_last;
    if (now.level != last.level) {
        // The old level's rocks went with it; nothing broke.
        if (now.level > 0)
            m_levelSign = LevelSign { now.level };
    } else {
        // Rocks are told apart by their id alone, which is compared and never followed. The ids
        // are sorted for the binary search below.
        std::vector<const void*> present;
        present.reserve(now.rocks.size());
        for (const Sight::Rock& rock : now.rocks)
            present.push_back(rock.id);
        std::sort(present.begin(), present.end());
        for (const Sight::Rock& rock : last.rocks) {
            if (std::binary_search(present.begin(), present.end(), rock.id))
                continue;
            // The seed uses only what is shown, so the same break in a replay scatters the same
            // debris.
            Scatter random(Scatter::seed({ bits(rock.x), bits(rock.y), static_cast<uint64_t>(rock.size), static_cast<uint64_t>(now.score) }));
            Burst burst { rock.x, rock.y, rock.size, 0, {} };
            // A rock of size 3 gives 21 pieces with first speeds up to 3.9 points a step and sizes
            // around 2.8; half of the picks are dust on average.
            burst.debris = scatter(random, rock.x, rock.y, 6 + 5 * rock.size, 1.2f + 0.9f * rock.size, 1.6f + 0.4f * rock.size, { spark, ember, dust, dust });
            m_bursts.push_back(std::move(burst));
        }
        if (now.lives < last.lives && last.ship) {
            // The ship moved before it met the rock; one that ended the game stays where it is.
            float x = now.ship == last.ship ? now.shipX : last.shipX + last.shipSpeedX;
            // With the ship replaced, its last place is moved on by one step of its speed: a ship
            // seen at 100 with speed 2 explodes at 102.
            float y = now.ship == last.ship ? now.shipY : last.shipY + last.shipSpeedY;
            Scatter random(Scatter::seed({ bits(x), bits(y), static_cast<uint64_t>(now.lives), static_cast<uint64_t>(now.score) }));
            Explosion explosion { x, y, 0, {} };
            explosion.debris = scatter(random, x, y, 36, 4.5f, 2.4f, { spark, ember, ember, hull });
            m_explosions.push_back(std::move(explosion));
        }
    }
    // Comes after the sign may have been set above, so no sign outlasts the last life.
    if (now.lives == 0)
        m_levelSign.reset();
    // The name last refers to this very object, so every comparison must be done before it is
    // overwritten.
    m_last = now;
    seeFlame(now);
}

// The flame is made anew at each look and has no age; step() leaves it alone, so it stays until
// the next look or clear().
void Effects::seeFlame(const Sight& now)
{
    m_flame.reset();
    if (!now.ship || !now.thrust || !now.running || now.lives == 0)
        return;
    // Degrees, counted with y up while the field has y down: at 0 the ship points right and the
    // flame starts 17 points to its left, at 90 it points up and the flame starts 17 points below.
    double heading = now.shipAngle * pi / 180;
    // Backwards, y down.
    auto dx = static_cast<float>(-std::cos(heading));
    auto dy = static_cast<float>(std::sin(heading));
    Scatter random(Scatter::seed({ bits(now.shipX), bits(now.shipY), static_cast<uint64_t>(now.score), static_cast<uint64_t>(now.shipAngle) }));
    // The length is drawn here and not in paint(), so a repaint between looks does not make the
    // flame flicker.
    m_flame = Flame { now.shipX + dx * tailOffset, now.shipY + dy * tailOffset, dx, dy, random.range(11, 20) };
}

void Effects::step()
{
    for (Burst& burst : m_bursts) {
        ++burst.age;
        move(burst.debris, 0.92f);
    }
    // Removed on reaching the last step, so the ages painted run from 0 to 21 and the fade never
    // gets to nothing.
    std::erase_if(m_bursts, [](const Burst& burst) { return burst.age >= burstSteps; });
    for (Explosion& explosion : m_explosions) {
        ++explosion.age;
        move(explosion.debris, 0.95f);
    }
    std::erase_if(m_explosions, [](const Explosion& explosion) { return explosion.age >= explosionSteps; });
    if (m_levelSign && ++m_levelSign->age >= levelSignSteps)
        m_levelSign.reset();
}

// The cached pictures of the sign may stay: they are checked against level and scale before use.
void Effects::clear()
{
    m_last.reset();
    m_bursts.clear();
    m_explosions.clear();
    m_flame.reset();
    m_levelSign.reset();
}

// A flame alone counts as something to paint, though a step would not change it.
bool Effects::isEmpty() const
{
    return !isMoving() && !m_flame;
}

std::vector<QRectF> Effects::areas() const
{
    std::vector<QRectF> areas;
    for (const Burst& burst : m_bursts)
        areas.push_back(bounds(burst.debris, around(burst.x, burst.y, flashRadius(burst))).adjusted(-2, -2, 2, 2));
    for (const Explosion& explosion : m_explosions) {
        // Once the fireball's radius is 0 its rectangle is null, and uniting with it leaves the
        // debris' bounds alone.
        areas.push_back(bounds(explosion.debris, around(explosion.x, explosion.y, fireballRadius(explosion))).adjusted(-2, -2, 2, 2));
    }
    if (m_flame) {
        const Flame& flame = *m_flame;
        // One square about the tail, whose 8 points hold the flame's half width of 6.5, united
        // with a smaller one about the tip.
        QRectF area = around(flame.x, flame.y, 8) | around(flame.x + flame.dx * flame.length, flame.y + flame.dy * flame.length, 4);
        areas.push_back(area.adjusted(-2, -2, 2, 2));
    }
    if (m_levelSign)
        areas.push_back(levelSignArea());
    return areas;
}

void Effects::paint(QPainter& painter) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (const Burst& burst : m_bursts) {
        if (burst.age < flashSteps) {
            // Falls by a fifth a step, from 1 at age 0 to 0.2 at age 4.
            double strength = 1.0 - static_cast<double>(burst.age) / flashSteps;
            paintDisc(painter, burst.x, burst.y, flashRadius(burst), QColor(255, 240, 200, static_cast<int>(150 * strength)));
            paintDisc(painter, burst.x, burst.y, flashRadius(burst) * 0.5, QColor(255, 252, 236, static_cast<int>(230 * strength)));
        }
        paintDebris(painter, burst.debris, fadeOf(burst.age, burstSteps));
    }
    for (const Explosion& explosion : m_explosions) {
        if (double radius = fireballRadius(explosion); radius > 0) {
            paintDisc(painter, explosion.x, explosion.y, radius, QColor(240, 96, 24, 190));
            paintDisc(painter, explosion.x, explosion.y, radius * 0.5, QColor(255, 238, 180, 235));
        }
        paintDebris(painter, explosion.debris, fadeOf(explosion.age, explosionSteps));
    }
    if (m_flame) {
        const Flame& flame = *m_flame;
        // Across the heading, for the flame's width at the tail.
        QPointF side(-flame.dy, flame.dx);
        QPointF tail(flame.x, flame.y);
        QPointF back(flame.dx, flame.dy);
        // Without antialiasing, as the glow: an antialiased shape costs a great deal more.
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 120, 30, 220));
        // A triangle 13 points wide at the tail, with its tip at the flame's full length; the
        // brighter one drawn over it is about half as wide and as long.
        painter.drawPolygon(QPolygonF({ tail + side * 6.5, tail + back * flame.length, tail - side * 6.5 }));
        painter.setBrush(QColor(255, 236, 170));
        painter.drawPolygon(QPolygonF({ tail + side * 3.2, tail + back * (flame.length * 0.55), tail - side * 3.2 }));
    }
    if (m_levelSign) {
        const LevelSign& sign = *m_levelSign;
        // Faded in and out in a few steps, each its own copy of the picture: a picture drawn
        // at some opacity, or scaled, costs many times one copied as it is.
        double shown = std::clamp(std::min(1.0, (sign.age + 1) / 4.0) * fadeOf(sign.age, levelSignSteps), 0.0, 1.0);
        // Age 0 gives a quarter and so shade 2, age 3 the full shade 8; the fade at the end brings
        // it down again to 0.
        int shade = static_cast<int>(std::lround(shown * levelShades));
        QTransform toDevice = painter.deviceTransform();
        double perPoint = toDevice.m11();
        if (m_levelWords.isNull() || m_levelWordsOf != std::pair(sign.level, perPoint)) {
            m_levelWords = levelWords(sign.level, perPoint);
            m_levelWordsOf = { sign.level, perPoint };
            // No real shade has this value, so the shaded picture is remade from the new words
            // even if the shade is the same as before.
            m_levelShade = -1;
        }
        if (shade != m_levelShade) {
            m_levelPicture = shaded(m_levelWords, static_cast<double>(shade) / levelShades);
            m_levelShade = shade;
        }
        // Rounded to a whole device pixel, so that the picture is copied pixel for pixel and not
        // blurred between two.
        QPointF corner = toDevice.map(levelSignArea().topLeft());
        corner = QPointF(std::round(corner.x()), std::round(corner.y()));
        // The picture already has device pixels; with the device's own ratio it is not scaled up a
        // second time.
        m_levelPicture.setDevicePixelRatio(painter.device()->devicePixelRatio());
        painter.save();
        painter.resetTransform();
        // After the reset only the device's own part of the transform is left, such as its pixel
        // ratio. Its inverse turns the corner back into the painter's units: at a ratio of 2,
        // pixel 340 becomes 170.
        painter.drawImage(painter.deviceTransform().inverted().map(corner), m_levelPicture);
        painter.restore();
    }
    painter.restore();
}
