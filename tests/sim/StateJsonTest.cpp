/*
 * Checks that formatFloat writes a float as the shortest text that strtof turns back into the same
 * value, and as null where JSON has no number for it. A fixed table pins the exact spelling, then
 * a long run of generated bit patterns checks the round trip.
 */
#include "Records/StateJson.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

TEST(StateJsonFloat, PrintsTheFewestDigitsThatReadBack)
{
    const std::pair<float, const char*> table[] = {
        { 0.1f, "0.1" },
        { 6.9999976f, "6.9999976" },
        { 320.0f, "320" },
        { -0.5f, "-0.5" },
        { 0.0f, "0" },
        { 199.86551f, "199.86551" },
        { 2.4492937e-16f, "2.4492937e-16" },
        { 16777216.0f, "16777216" },
        { 3.4028235e38f, "3.4028235e+38" },
    };
    for (auto [value, text] : table)
        EXPECT_EQ(formatFloat(value), text) << "for " << value;
}

TEST(StateJsonFloat, ReadsBackToTheSameFloatAndWritesNullForWhatJsonCannotHold)
{
    uint32_t bits = 1;
    for (int i = 0; i < 100000; ++i) {
        // A linear congruential step modulo 2^32. The multiplier is one more than a multiple of 4
        // and the increment is odd, so no pattern comes twice in the run, and the fixed start
        // makes a failure repeatable.
        bits = bits * 1664525u + 1013904223u;
        float value;
        std::memcpy(&value, &bits, sizeof value);
        // Some patterns are infinities or NaNs, which have no digits to read back; they are
        // checked by themselves after the loop.
        if (!std::isfinite(value))
            continue;
        std::string text = formatFloat(value);
        ASSERT_EQ(std::strtof(text.c_str(), nullptr), value) << text;
    }
    EXPECT_EQ(formatFloat(std::numeric_limits<float>::infinity()), "null");
    EXPECT_EQ(formatFloat(-std::numeric_limits<float>::infinity()), "null");
    EXPECT_EQ(formatFloat(std::numeric_limits<float>::quiet_NaN()), "null");
}
