/*
 * Checks how RedrawAreas gathers the rectangles to repaint. Areas that overlap, or whose common
 * box adds few enough pixels, become that box, and the box in turn takes in what it now touches.
 * add() gives back a rectangle holding the area it was given; past a limit the object reports an
 * overflow and keeps nothing new until clear(). A table tries single pairs, a sequence of
 * pseudo-random frames checks the rules that must hold for any input, and a grid brings on the
 * overflow.
 */
#include "Platform/Field/RedrawAreas.h"

#include <QRegion>
#include <gtest/gtest.h>

namespace {

// Pixels a joined box may add beyond the areas in it. Two boxes 64 high with 32 columns between
// them add 32 * 64 = 2048 and still join; 33 columns add 2112 and stay apart.
constexpr qint64 slack = 2048;

QRegion covered(const RedrawAreas& areas)
{
    QRegion region;
    for (const QRect& rect : areas.rects())
        region += rect;
    return region;
}

TEST(RedrawAreas, NeighboursJoinWhenTheirBoxAddsFewPixels)
{
    struct Case {
        const char* name;
        QRect first, second;
        // What rects() holds after both adds, compared in order. Overlapping areas join whatever
        // the cost: the corner case has a box of 199 * 199 = 39601 pixels for 19999 asked for,
        // since keeping both would paint the shared pixel twice.
        std::vector<QRect> kept;
    };
    const Case cases[] = {
        { "shots in a row, 100 pixels apart", QRect(0, 0, 4, 4), QRect(100, 0, 4, 4), { QRect(0, 0, 104, 4) } },
        { "a sprite's old and new places", QRect(378, 361, 60, 60), QRect(379, 359, 60, 60), { QRect(378, 359, 61, 62) } },
        { "the same place twice (the ship at rest)", QRect(295, 215, 50, 50), QRect(295, 215, 50, 50), { QRect(295, 215, 50, 50) } },
        { "one inside the other", QRect(0, 0, 100, 100), QRect(10, 10, 5, 5), { QRect(0, 0, 100, 100) } },
        // Side by side with a gap of 2048 pixels between: just worth one pass.
        { "a gap of the slack", QRect(0, 0, 60, 64), QRect(92, 0, 60, 64), { QRect(0, 0, 152, 64) } },
        { "a gap of a pixel column more", QRect(0, 0, 60, 64), QRect(93, 0, 60, 64), { QRect(0, 0, 60, 64), QRect(93, 0, 60, 64) } },
        { "far apart", QRect(0, 0, 60, 60), QRect(500, 400, 60, 60), { QRect(0, 0, 60, 60), QRect(500, 400, 60, 60) } },
        { "overlapping at a corner, however large the box", QRect(0, 0, 100, 100), QRect(99, 99, 100, 100), { QRect(0, 0, 199, 199) } },
        { "an empty area", QRect(0, 0, 60, 60), QRect(10, 10, 0, 0), { QRect(0, 0, 60, 60) } },
    };
    for (const Case& c : cases) {
        RedrawAreas areas(slack);
        areas.add(c.first);
        QRect held = areas.add(c.second);
        EXPECT_EQ(areas.rects(), c.kept) << c.name;
        // QRect::contains() is false for a null rectangle, so the empty area can't be asked about.
        if (!c.second.isEmpty()) {
            EXPECT_TRUE(held.contains(c.second)) << c.name << ": the rectangle given back holds the area";
        }
        EXPECT_FALSE(areas.overflowed()) << c.name;
    }
}

TEST(RedrawAreas, AJoinedBoxTakesInWhatItNowReaches)
{
    RedrawAreas areas(slack);
    areas.add(QRect(0, 0, 50, 50));
    // The gap of 50 * 50 = 2500 pixels is over the slack, so these two stay apart until the third
    // area overlaps both.
    areas.add(QRect(100, 0, 50, 50));
    // Bridges the two: one box of all three.
    EXPECT_EQ(areas.add(QRect(40, 0, 70, 50)), QRect(0, 0, 150, 50));
    EXPECT_EQ(areas.rects(), std::vector<QRect> { QRect(0, 0, 150, 50) });
}

// A busy field, drawn from a fixed sequence: whatever comes, the rectangles kept never overlap
// (no pixel is painted twice) and hold every area asked for.
TEST(RedrawAreas, KeptRectanglesNeverOverlapAndHoldEveryArea)
{
    uint32_t state = 12345;
    auto next = [&state](int below) {
        // Unsigned arithmetic wraps, so the numbers are the same on each run. The lowest bits of
        // such a generator repeat after short periods, hence the shift before the remainder.
        state = state * 1103515245u + 12345u;
        return static_cast<int>((state >> 8) % static_cast<uint32_t>(below));
    };
    for (int frame = 0; frame < 50; ++frame) {
        RedrawAreas areas(slack);
        QRegion asked;
        // At most 30 areas, fewer than the 33 kept in the crowded test below, so a frame can't
        // overflow.
        int count = 1 + next(30);
        for (int i = 0; i < count; ++i) {
            // Sides run from 1 to 80: an area is never empty, and contains() can be asked of each
            // one.
            QRect area(next(640), next(480), 1 + next(80), 1 + next(80));
            asked += area;
            EXPECT_TRUE(areas.add(area).contains(area));
        }
        ASSERT_FALSE(areas.overflowed());
        const auto& rects = areas.rects();
        for (size_t a = 0; a < rects.size(); ++a)
            for (size_t b = a + 1; b < rects.size(); ++b)
                EXPECT_FALSE(rects[a].intersects(rects[b])) << "frame " << frame;
        // Whatever is left after the subtraction is a pixel that was asked for and would not be
        // repainted.
        EXPECT_TRUE(asked.subtracted(covered(areas)).isEmpty()) << "frame " << frame;
    }
}

TEST(RedrawAreas, ACrowdedFieldStopsKeepingAreasUntilCleared)
{
    RedrawAreas areas(slack);
    // Asteroids far enough apart never to join: a grid of them, 40 pixels between.
    std::vector<QRect> roids;
    // 35 areas, two more than are kept. The gap between neighbours is 40 * 60 = 2400 pixels, over
    // the slack.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            roids.push_back(QRect(x * 100, y * 100, 60, 60));
    for (const QRect& roid : roids)
        EXPECT_EQ(areas.add(roid), roid);
    EXPECT_TRUE(areas.overflowed());
    // Every area kept before the crowd still is; the later ones are given back only.
    EXPECT_EQ(areas.rects().size(), 33u);
    EXPECT_EQ(areas.rects().front(), roids.front());
    // This area lies inside the first one kept, which would be the answer if joining still went
    // on.
    EXPECT_EQ(areas.add(QRect(0, 0, 10, 10)), QRect(0, 0, 10, 10)) << "no more joining";
    EXPECT_EQ(areas.rects().size(), 33u);

    areas.clear();
    EXPECT_FALSE(areas.overflowed());
    EXPECT_TRUE(areas.rects().empty());
    areas.add(QRect(0, 0, 10, 10));
    EXPECT_EQ(areas.rects().size(), 1u);
}

}
