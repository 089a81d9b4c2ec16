/*
 * Pins down how a view rectangle, in floats with y going up, turns into widget pixels with y going
 * down, and back. Tables of cases cover the flip, the outward rounding and the inputs that must
 * give an empty result. The last test sends pixels both ways and expects them unchanged.
 */
#include "RedisplayArea.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

constexpr int height = 480;

TEST(RedisplayArea, ViewRectanglesFlipToWidgetPixelsRoundedOutwards)
{
    struct Case {
        Rect view;
        QRect widget;
    };
    // The widget's top is 480 less the view's upper edge: y 20.5 and height 8 span widget rows
    // 451.5 to 459.5, widened to 451 up to 460, so 9 rows.
    const Case cases[] = {
        { Rect(0, 0, 640, 480), QRect(0, 0, 640, 480) },
        // The bottom left of the field is the widget's last rows.
        { Rect(0, 0, 10, 20), QRect(0, 460, 10, 20) },
        { Rect(630, 470, 10, 10), QRect(630, 0, 10, 10) },
        { Rect(295, 215, 50, 50), QRect(295, 215, 50, 50) },
        // A sprite between pixels takes every pixel it touches.
        { Rect(10.25f, 20.5f, 8, 8), QRect(10, 451, 9, 9) },
        { Rect(-3.5f, -2.5f, 7, 5), QRect(-4, 477, 8, 6) },
        { Rect(0.1f, 0.1f, 0.2f, 0.2f), QRect(0, 479, 1, 1) },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RedisplayArea::widgetRectForViewRect(c.view, height), c.widget)
            << c.view.minX() << "," << c.view.minY() << " " << c.view.size.width << "x" << c.view.size.height;
    }
}

TEST(RedisplayArea, EmptyAndUnboundedRectanglesAskForNothing)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    const Rect cases[] = {
        Rect(10, 10, 0, 5), Rect(10, 10, 5, -1), Rect(nan, 0, 5, 5), Rect(0, 0, inf, 5), Rect(-inf, 0, 5, 5), Rect(0, 0, 5, nan),
    };
    for (const Rect& rect : cases)
        EXPECT_TRUE(RedisplayArea::widgetRectForViewRect(rect, height).isEmpty());
    // Far outside, yet no overflow: the result lies where the rectangle does.
    QRect far = RedisplayArea::widgetRectForViewRect(Rect(3e9f, 0, 10, 10), height);
    // 3e9 is past the largest 32-bit int, 2147483647, so converting it unbounded would be
    // undefined.
    EXPECT_FALSE(far.intersects(QRect(0, 0, 640, height)));
}

TEST(RedisplayArea, WidgetPixelsFlipBackToTheSameViewRectangle)
{
    const QRect cases[] = { QRect(0, 0, 640, 480), QRect(0, 460, 10, 20), QRect(100, 3, 7, 11), QRect(639, 479, 1, 1) };
    for (const QRect& widget : cases) {
        Rect view = RedisplayArea::viewRectForWidgetRect(widget, height);
        EXPECT_EQ(RedisplayArea::widgetRectForViewRect(view, height), widget);
    }
    // The round trip alone would pass if both directions shared one mistake; this fixes the
    // origin: 480 - 470 - 10 = 0.
    EXPECT_EQ(RedisplayArea::viewRectForWidgetRect(QRect(0, 470, 5, 10), height), Rect(0, 0, 5, 10));
}

}
