/*
 * Feeds the effects hand-built snapshots of the game and checks what they make of the change from
 * one look to the next. A first look sets the baseline; a second, with a rock, ship, level or
 * thrust changed, has to start the matching burst, explosion, sign or flame, and step then ages it
 * until it runs out. The last two tests turn to the debris: it repeats from run to run without
 * using the game's random numbers, and it is painted unblended.
 */
#include "Shell/Effects/Effects.h"
#include "Platform/Random.h"

#include <QImage>
#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>
#include <set>

namespace {

// Stand-ins for the game's objects: the effects only compare them.
const int rockA = 0, rockB = 0, shipA = 0, shipB = 0;

// Rocks and ships are told apart by address, so one that lives on must keep its pointer from
// snapshot to snapshot, even when it has moved.
Sight playing(std::vector<Sight::Rock> rocks, int32_t lives = 3)
{
    Sight sight;
    sight.rocks = std::move(rocks);
    sight.ship = &shipA;
    sight.shipX = 320;
    sight.shipY = 240;
    sight.level = 1;
    sight.lives = lives;
    sight.running = true;
    return sight;
}

struct Broken {
    const char* name;
    int32_t size;
};

class RockBreaks : public testing::TestWithParam<Broken> { };

TEST_P(RockBreaks, ARockGoneFromTheListBurstsWhereItWasAndLargerRocksThrowMore)
{
    Effects effects;
    int32_t size = GetParam().size;
    // rockB moves between the two looks but keeps its address, so it counts as alive; rockA is
    // missing from the second and gives the one burst.
    effects.look(playing({ { &rockA, 100, 120, size }, { &rockB, 500, 300, 3 } }), false);
    EXPECT_TRUE(effects.bursts().empty()) << "a first look only notes what it sees";
    effects.look(playing({ { &rockB, 502, 301, 3 } }), false);
    ASSERT_EQ(effects.bursts().size(), 1u);
    const Effects::Burst& burst = effects.bursts().front();
    EXPECT_EQ(burst.x, 100);
    EXPECT_EQ(burst.y, 120);
    // 11 pieces for size 1, 16 for size 2 and 21 for size 3.
    EXPECT_EQ(burst.debris.size(), static_cast<size_t>(6 + 5 * size));
    for (const QRectF& area : effects.areas())
        EXPECT_TRUE(area.contains(QPointF(100, 120)));
    for (int step = 0; step < Effects::burstSteps; ++step)
        effects.step();
    EXPECT_TRUE(effects.isEmpty()) << "a burst is over in " << Effects::burstSteps << " ticks";
}

INSTANTIATE_TEST_SUITE_P(EachSize, RockBreaks, testing::Values(Broken { "Small", 1 }, Broken { "Medium", 2 }, Broken { "Large", 3 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Effects, ANewLevelOrGameShowsItsSignAndBreaksNothing)
{
    Effects effects;
    effects.look(playing({ { &rockA, 100, 120, 1 } }), false);
    // rockA is missing here just as if it had been shot; the changed level is what must keep it
    // from bursting.
    Sight next = playing({ { &rockB, 30, 30, 3 } });
    next.level = 2;
    effects.look(next, false);
    EXPECT_TRUE(effects.bursts().empty()) << "the old level's rocks went with it";
    ASSERT_TRUE(effects.levelSign());
    EXPECT_EQ(effects.levelSign()->level, 2);
    for (int step = 0; step < Effects::levelSignSteps; ++step) {
        EXPECT_TRUE(effects.levelSign()) << "step " << step;
        effects.step();
    }
    EXPECT_FALSE(effects.levelSign()) << "about two seconds";

    // The level falls from 2 back to 1 and the rocks are replaced again; the true passed below
    // marks the look as a new game's first.
    Sight fresh = playing({ { &rockA, 500, 30, 3 } }, 3);
    effects.look(fresh, true);
    EXPECT_TRUE(effects.bursts().empty());
    ASSERT_TRUE(effects.levelSign());
    EXPECT_EQ(effects.levelSign()->level, 1);
}

TEST(Effects, ALostShipExplodesWhereItMetTheRockAndTheLastOneWhereItStays)
{
    Effects effects;
    Sight before = playing({ { &rockA, 100, 120, 3 } }, 2);
    before.shipX = 200;
    before.shipY = 150;
    before.shipSpeedX = 3;
    before.shipSpeedY = -1;
    effects.look(before, false);
    // The new ship already stands at 320,240 in this snapshot, so the place has to come from the
    // one before, moved on by one tick of speed: 200 + 3 = 203 and 150 - 1 = 149.
    Sight after = playing({ { &rockA, 101, 120, 3 } }, 1);
    after.ship = &shipB; // the new ship, in the middle
    effects.look(after, false);
    ASSERT_EQ(effects.explosions().size(), 1u);
    EXPECT_EQ(effects.explosions().front().x, 203);
    EXPECT_EQ(effects.explosions().front().y, 149);

    // The last ship is not replaced: its pointer stays shipB and the loss shows in the lives
    // alone. Looking at the unchanged snapshot once more must add nothing, or the count below
    // would be 3.
    Sight over = after;
    over.shipX = 50;
    over.shipY = 60;
    effects.look(after, false);
    over.lives = 0;
    over.running = false;
    effects.look(over, false);
    ASSERT_EQ(effects.explosions().size(), 2u);
    EXPECT_EQ(effects.explosions().back().x, 50);
    EXPECT_EQ(effects.explosions().back().y, 60);
    for (int step = 0; step < Effects::explosionSteps; ++step)
        effects.step();
    EXPECT_TRUE(effects.explosions().empty());
}

struct Heading {
    const char* name;
    int32_t angle;
    float dx, dy; // where the flame points, y down
};

class Flame : public testing::TestWithParam<Heading> { };

// The flame starts 17 points from the ship's centre, opposite to its nose: at 90 degrees the nose
// points up and the flame down, so it sits at 320,257. The tolerances leave room for float
// rounding in the sine and cosine.
TEST_P(Flame, BurnsBehindTheShipWhileThrustIsHeldInPlay)
{
    const Heading& heading = GetParam();
    Effects effects;
    Sight sight = playing({});
    sight.shipAngle = heading.angle;
    effects.look(sight, false);
    EXPECT_FALSE(effects.flame()) << "no thrust";
    sight.thrust = true;
    effects.look(sight, false);
    ASSERT_TRUE(effects.flame());
    EXPECT_NEAR(effects.flame()->dx, heading.dx, 1e-6);
    EXPECT_NEAR(effects.flame()->dy, heading.dy, 1e-6);
    EXPECT_NEAR(effects.flame()->x, 320 + 17 * heading.dx, 1e-4);
    EXPECT_NEAR(effects.flame()->y, 240 + 17 * heading.dy, 1e-4);
    sight.running = false;
    effects.look(sight, false);
    EXPECT_FALSE(effects.flame()) << "the game stopped";
}

INSTANTIATE_TEST_SUITE_P(FourWays, Flame,
    testing::Values(Heading { "Right", 0, -1, 0 }, Heading { "Up", 90, 0, 1 }, Heading { "Left", 180, 1, 0 }, Heading { "Down", 270, 0, -1 }),
    [](const auto& info) { return std::string(info.param.name); });

// The same game gives the same effects, and the effects take none of the game's draws.
TEST(Effects, TheirRandomnessIsTheirOwnAndFollowsTheGame)
{
    // The first number after seed 5 is noted and the seed set again; a single draw by the effects
    // would make the next number a different one.
    Random::srand(5);
    int32_t first = Random::rand();
    Random::srand(5);
    Effects one, two;
    for (Effects* effects : { &one, &two }) {
        effects->look(playing({ { &rockA, 100, 120, 3 }, { &rockB, 400, 300, 2 } }), false);
        effects->look(playing({}), false);
        effects->step();
    }
    EXPECT_EQ(Random::rand(), first);
    ASSERT_EQ(one.bursts().size(), 2u);
    ASSERT_EQ(two.bursts().size(), 2u);
    // Sizes 3 and 2 throw 21 and 16 pieces, so the set must end with 37 places; two pieces at one
    // spot would merge and leave fewer.
    std::set<std::pair<float, float>> places;
    for (size_t b = 0; b < 2; ++b) {
        for (size_t i = 0; i < one.bursts()[b].debris.size(); ++i) {
            EXPECT_EQ(one.bursts()[b].debris[i].x, two.bursts()[b].debris[i].x);
            EXPECT_EQ(one.bursts()[b].debris[i].vy, two.bursts()[b].debris[i].vy);
            places.emplace(one.bursts()[b].debris[i].x, one.bursts()[b].debris[i].y);
        }
    }
    EXPECT_EQ(places.size(), one.bursts()[0].debris.size() + one.bursts()[1].debris.size()) << "every piece of debris goes its own way";
}

// Debris lands on whole device pixels: every pixel it covers is one of its own colours, none
// half-blended, at any scale.
TEST(Effects, DebrisIsSharpAtEveryScale)
{
    const std::set<QRgb> palette { qRgb(255, 228, 150), qRgb(255, 132, 40), qRgb(172, 150, 126), qRgb(190, 212, 242) };
    for (double scale : { 1.0, 1.5, 2.0 }) {
        Effects effects;
        // A place between pixels, so that whole-pixel edges cannot come about by luck.
        effects.look(playing({ { &rockA, 200.3f, 211.7f, 3 } }), false);
        effects.look(playing({}), false);
        // Past the flash, before the fade.
        for (int step = 0; step < 6; ++step)
            effects.step();
        QImage image(static_cast<int>(640 * scale), static_cast<int>(480 * scale), QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter painter(&image);
        painter.scale(scale, scale);
        effects.paint(painter);
        painter.end();
        int covered = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                QRgb pixel = image.pixel(x, y) | 0xff000000;
                if (pixel == qRgb(0, 0, 0))
                    continue;
                ++covered;
                ASSERT_TRUE(palette.count(pixel)) << "a blended pixel at " << x << "," << y << " at scale " << scale;
            }
        }
        // The least area grows with the square of the scale: 40, 90 and 160 pixels.
        EXPECT_GT(covered, static_cast<int>(40 * scale * scale)) << "scale " << scale;
    }
}

}
