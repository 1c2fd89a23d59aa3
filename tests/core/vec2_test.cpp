/*
 * Checks that Normalize scales a vector to length one and returns zero for vectors too short to
 * have a usable direction.
 */
#include "core/vec2.h"

#include <gtest/gtest.h>

namespace {

TEST(Normalize, GivesUnitVectorAndZeroBelowThreshold) {
    struct Case {
        core::Vec2 in;
        core::Vec2 out;
    };
    const Case cases[] = {
        {{3.0f, 4.0f}, {0.6f, 0.8f}},
        {{0.0f, -2.0f}, {0.0f, -1.0f}},
        {{1e-7f, 0.0f}, {0.0f, 0.0f}},  // |v|^2 = 1e-14, below 1e-12
        {{0.0f, 0.0f}, {0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        const core::Vec2 n = core::Normalize(c.in);
        EXPECT_FLOAT_EQ(n.x, c.out.x) << c.in.x << "," << c.in.y;
        EXPECT_FLOAT_EQ(n.y, c.out.y) << c.in.x << "," << c.in.y;
    }
}

TEST(Normalize, JustAboveThresholdStillHasDirection) {
    // The threshold applies to the squared length, so the cut lies at length 1e-6, between this
    // input and the 1e-7 above.
    const core::Vec2 n = core::Normalize({2e-6f, 0.0f});  // |v|^2 = 4e-12
    EXPECT_FLOAT_EQ(n.x, 1.0f);
    EXPECT_EQ(n.y, 0.0f);
}

}  // namespace
