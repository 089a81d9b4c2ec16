/*
 * Checks how the 640 by 480 point field is fitted into a widget, and how rectangles pass between
 * view points, where y runs up, and widget pixels, where y runs down. One table is worked at the
 * field's own size, so that the flip and the rounding stand alone; another varies widget size and
 * device pixel ratio. The last test sends pixel rectangles into the view and back.
 */
#include "Platform/Field/FieldPlacement.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

// The field shown at its own size: one widget pixel a point.
const FieldPlacement unscaled = FieldPlacement::fit(QSize(640, 480), 1, false);

TEST(FieldPlacement, ViewRectanglesFlipToWidgetPixelsRoundedOutwards)
{
    struct Case {
        Rect view;
        QRect widget;
    };
    // At this size a widget row is 480 minus the view's y. Rect(10.25, 20.5, 8, 8) covers columns
    // 10.25 to 18.25, so 10 up to 19, and rows 451.5 to 459.5, so 451 up to 460: 9 by 9 pixels.
    // What sticks out of the field is not clipped.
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
        EXPECT_EQ(unscaled.widgetRectForViewRect(c.view), c.widget)
            << c.view.minX() << "," << c.view.minY() << " " << c.view.size.width << "x" << c.view.size.height;
    }
}

TEST(FieldPlacement, EmptyAndUnboundedRectanglesAskForNothing)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    const Rect cases[] = {
        Rect(10, 10, 0, 5), Rect(10, 10, 5, -1), Rect(nan, 0, 5, 5), Rect(0, 0, inf, 5), Rect(-inf, 0, 5, 5), Rect(0, 0, 5, nan),
    };
    for (const Rect& rect : cases)
        EXPECT_TRUE(unscaled.widgetRectForViewRect(rect).isEmpty());
    // Far outside, yet no overflow: the result lies where the rectangle does.
    QRect far = unscaled.widgetRectForViewRect(Rect(3e9f, 0, 10, 10));
    // 3e9 is past the largest 32-bit int, about 2.147e9, so a plain conversion to QRect's
    // coordinates would overflow.
    EXPECT_FALSE(far.intersects(QRect(0, 0, 640, 480)));
}

struct Fit {
    const char* name;
    QSize widget;
    double ratio;
    bool wholeNumbers;
    QRectF field; // in widget pixels
    // The screen's ratio is already in this scale: 640 by 480 widget pixels at ratio 2 give 2, not
    // 1.
    double devicePixelsPerPoint;
};

class FieldPlacementFit : public testing::TestWithParam<Fit> {};

// As large as fits at 4:3, centred, with every edge on a whole device pixel.
TEST_P(FieldPlacementFit, FieldStandsCentredAt4To3)
{
    const Fit& c = GetParam();
    FieldPlacement placement = FieldPlacement::fit(c.widget, c.ratio, c.wholeNumbers);
    QRectF field = placement.rect();
    for (auto [got, wanted] : { std::pair(field.left(), c.field.left()), std::pair(field.top(), c.field.top()),
             std::pair(field.width(), c.field.width()), std::pair(field.height(), c.field.height()) })
        EXPECT_NEAR(got, wanted, 1e-9);
    EXPECT_DOUBLE_EQ(placement.devicePixelsPerPoint(), c.devicePixelsPerPoint);
    // Edges must be whole in device pixels, not in widget pixels: at ratio 1.5 a left edge of 320
    // / 3 widget pixels is device pixel 160.
    QRectF device(placement.rect().topLeft() * c.ratio, placement.rect().size() * c.ratio);
    for (double edge : { device.left(), device.top(), device.right(), device.bottom() })
        EXPECT_NEAR(edge, std::round(edge), 1e-9) << "an edge between device pixels";
    EXPECT_NEAR(device.width() * 3, device.height() * 4, 1e-9);
}

// The pixel exact case at ratio 1.5 has 960 by 720 device pixels, which hold the field once. The
// bars are 160 and 120 device pixels, or 320 / 3 and 80 widget pixels.
INSTANTIATE_TEST_SUITE_P(Sizes, FieldPlacementFit,
    testing::Values(Fit { "own_size", { 640, 480 }, 1, false, { 0, 0, 640, 480 }, 1 },
        Fit { "full_hd_bars_left_and_right", { 1920, 1080 }, 1, false, { 240, 0, 1440, 1080 }, 2.25 },
        Fit { "tall_bars_above_and_below", { 800, 1000 }, 1, false, { 0, 200, 800, 600 }, 1.25 },
        Fit { "odd_size_rounds_down_to_whole_pixels", { 1001, 751 }, 1, false, { 0, 0, 1000, 750 }, 1.5625 },
        Fit { "pixel_exact_whole_numbers_only", { 1920, 1080 }, 1, true, { 320, 60, 1280, 960 }, 2 },
        Fit { "pixel_exact_too_small_for_one_fits_instead", { 600, 450 }, 1, true, { 0, 0, 600, 450 }, 0.9375 },
        Fit { "ratio_two", { 640, 480 }, 2, false, { 0, 0, 640, 480 }, 2 },
        Fit { "ratio_two_maximised", { 960, 540 }, 2, false, { 120, 0, 720, 540 }, 2.25 },
        Fit { "ratio_one_and_a_half", { 640, 480 }, 1.5, false, { 0, 0, 640, 480 }, 1.5 },
        Fit { "ratio_one_and_a_half_pixel_exact", { 640, 480 }, 1.5, true, { 320 / 3.0, 80, 1280 / 3.0, 320 }, 1 },
        Fit { "bars_of_odd_width_leave_the_field_on_whole_pixels", { 1001, 480 }, 1, false, { 180, 0, 640, 480 }, 1 }),
    [](const testing::TestParamInfo<Fit>& info) { return std::string(info.param.name); });

TEST(FieldPlacement, WidgetPixelsMapBackToTheSameViewRectangle)
{
    for (const FieldPlacement& placement : { unscaled, FieldPlacement::fit(QSize(1920, 1080), 1, false), FieldPlacement::fit(QSize(960, 540), 2, false) }) {
        QRect field = placement.rect().toAlignedRect();
        const QRect cases[] = { field, QRect(field.left(), field.bottom() - 19, 10, 20), field.adjusted(100, 3, -400, -200), QRect(field.bottomRight(), QSize(1, 1)) };
        for (const QRect& widget : cases) {
            Rect view = placement.viewRectForWidgetRect(widget);
            // The comparison is exact: since edges are rounded outwards, a rectangle that gains a
            // single pixel on the round trip fails here.
            EXPECT_EQ(placement.widgetRectForViewRect(view), widget);
        }
    }
    EXPECT_EQ(unscaled.viewRectForWidgetRect(QRect(0, 470, 5, 10)), Rect(0, 0, 5, 10));
    // Scaled: the field's bottom-left point is the field rectangle's bottom-left pixel.
    FieldPlacement wide = FieldPlacement::fit(QSize(1920, 1080), 1, false);
    // At 2.25 pixels a point, 4 points cover 9 pixels, and 1080 - 9 gives row 1071.
    EXPECT_EQ(wide.widgetRectForViewRect(Rect(0, 0, 4, 4)), QRect(240, 1071, 9, 9));
}

}
