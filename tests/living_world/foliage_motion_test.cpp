/*
 * Checks how wind settings and a binding become one offset and press, and how that motion is
 * spread over the points of a plant. Motion gives a single result per moment, and KnotDisplacement
 * then moves a point by a share that SmoothWeight derives from its place along the axis. The tests
 * mostly start from the same upright binding and change one value, so the expected numbers can be
 * worked out by hand.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "application/wind.h"
#include "infra/render/living/foliage_motion.h"

namespace {

using infra::render_internal::FoliageMotion;
using infra::render_internal::KnotDisplacement;
using infra::render_internal::Motion;
using infra::render_internal::SmoothWeight;

// Stands at y 50 and points up to a tip at y 10. A quarter of the reach is stiff, so the first 10
// units stay still and the remaining 30 move.
application::WindBinding Upright() {
    application::WindBinding b;
    b.anchor = {100.0f, 50.0f};
    b.axis = {0.0f, -1.0f};
    b.reach = 40.0f;
    b.amplitude = 6.0f;
    b.stiffness = 0.25f;
    return b;
}

TEST(FoliageMotion, NoWindNoMotion) {
    application::WindSettings off;
    off.enabled = false;
    application::WindSettings still;
    still.strength = 0.0f;
    application::WindSettings sideless;
    sideless.direction = 0.0f;
    for (const application::WindSettings& wind : {off, still, sideless}) {
        for (float t : {0.0f, 0.7f, 31.0f}) {
            const FoliageMotion m = Motion(wind, Upright(), t, true);
            EXPECT_EQ(m.offset.x, 0.0f);
            EXPECT_EQ(m.offset.y, 0.0f);
            EXPECT_EQ(m.press, 0.0f);
        }
    }
}

TEST(FoliageMotion, TheWindSwaysWithinTheAmplitudeAndChangesOverTime) {
    const application::WindSettings wind;
    const application::WindBinding b = Upright();
    float smallest = 1e9f;
    float largest = -1e9f;
    for (int i = 0; i < 200; ++i) {
        const FoliageMotion m = Motion(wind, b, static_cast<float>(i) * 0.11f, false);
        // |wind| stays below 1.32 and the flutter below 0.42 of the strength.
        EXPECT_LE(std::fabs(m.offset.x), 1.8f * b.amplitude);
        // The sideways bound is 1.8 * 6 = 10.8 units, a little above 1.32 + 0.42 = 1.74
        // amplitudes. The vertical one is far tighter: 0.07 * 1.4 * 6 = 0.588.
        EXPECT_LE(std::fabs(m.offset.y), 0.07f * 1.4f * b.amplitude);
        EXPECT_EQ(m.press, 0.0f);
        smallest = std::min(smallest, m.offset.x);
        largest = std::max(largest, m.offset.x);
    }
    // Without this a motion stuck at zero would pass the bounds above. The tip has to travel more
    // than 3 units over the samples.
    EXPECT_GT(largest - smallest, 0.5f * b.amplitude);
    application::WindBinding zero = b;
    zero.amplitude = 0.0f;
    EXPECT_EQ(Motion(wind, zero, 3.0f, false).offset.x, 0.0f);
}

TEST(FoliageMotion, TheStiffPartStaysAndTheTipTakesTheWholeOffset) {
    const application::WindBinding b = Upright();
    const FoliageMotion m{{3.0f, -0.5f}, 0.0f};
    const core::Vec2 anchor = b.anchor;
    const core::Vec2 stiff = anchor + b.axis * (b.reach * b.stiffness);
    const core::Vec2 tip = anchor + b.axis * b.reach;
    // 0.625 lies midway between the stiff end at 0.25 and the tip at 1: (0.625 - 0.25) / 0.75 =
    // 0.5.
    const core::Vec2 middle = anchor + b.axis * (b.reach * 0.625f);
    EXPECT_EQ(KnotDisplacement(anchor, b, m), anchor);
    EXPECT_EQ(KnotDisplacement(stiff, b, m), stiff);
    const core::Vec2 movedTip = KnotDisplacement(tip, b, m);
    EXPECT_FLOAT_EQ(movedTip.x, tip.x + 3.0f);
    EXPECT_FLOAT_EQ(movedTip.y, tip.y - 0.5f);
    // Half way between stiff part and tip the smooth onset gives exactly half the offset.
    EXPECT_NEAR(KnotDisplacement(middle, b, m).x, middle.x + 1.5f, 1e-5f);
    // Sideways from the axis changes nothing about the weight.
    EXPECT_NEAR(KnotDisplacement(middle + core::Vec2{7.0f, 0.0f}, b, m).x, middle.x + 8.5f, 1e-5f);
}

TEST(FoliageMotion, PressingShortensTheMovingPartAlongTheAxis) {
    const application::WindBinding b = Upright();
    const FoliageMotion pressed{{0.0f, 0.0f}, 0.85f};
    const core::Vec2 tip = b.anchor + b.axis * b.reach;
    const core::Vec2 moved = KnotDisplacement(tip, b, pressed);
    // 40 * 0.75 = 30 units can move, so a press of 0.85 takes the tip back by 25.5, from y 10 to y
    // 35.5.
    const float moving = b.reach * (1.0f - b.stiffness);
    EXPECT_FLOAT_EQ(moved.x, tip.x);
    EXPECT_FLOAT_EQ(moved.y, tip.y + 0.85f * moving);  // pushed back toward the anchor
    EXPECT_EQ(KnotDisplacement(b.anchor, b, pressed), b.anchor);
}

TEST(FoliageMotion, ShortReachAndFullStiffness) {
    application::WindBinding shortReach = Upright();
    shortReach.reach = 0.5f;
    shortReach.stiffness = 0.0f;
    const FoliageMotion m{{2.0f, 0.0f}, 0.0f};
    // Below a reach of 1 the projection is used as it is, not divided by the reach.
    const core::Vec2 p = shortReach.anchor + shortReach.axis * 0.4f;
    EXPECT_NEAR(KnotDisplacement(p, shortReach, m).x, p.x + 2.0f * SmoothWeight(0.4f), 1e-5f);

    application::WindBinding rigid = Upright();
    rigid.stiffness = 1.0f;
    const core::Vec2 tip = rigid.anchor + rigid.axis * rigid.reach;
    EXPECT_EQ(KnotDisplacement(tip, rigid, m), tip);  // (1 - 1) / 0.01 = 0
    // The divisor 1 - stiffness is held at 0.01 or more. At 1.005 of the reach that gives 0.005 /
    // 0.01 = 0.5, and the small divisor enlarges rounding errors, hence the wider tolerance.
    const core::Vec2 beyond = rigid.anchor + rigid.axis * (rigid.reach * 1.005f);
    EXPECT_NEAR(KnotDisplacement(beyond, rigid, m).x, beyond.x + 2.0f * SmoothWeight(0.5f), 1e-3f);
}

TEST(FoliageMotion, SmoothWeight) {
    EXPECT_EQ(SmoothWeight(-0.1f), 0.0f);
    EXPECT_EQ(SmoothWeight(0.0f), 0.0f);
    EXPECT_EQ(SmoothWeight(0.5f), 0.5f);
    EXPECT_EQ(SmoothWeight(1.0f), 1.0f);
    EXPECT_EQ(SmoothWeight(1.5f), 1.0f);
    // The curve is 3t² - 2t³: 0.1875 - 0.03125 = 0.15625. A linear ramp would pass the checks
    // above but not this one.
    EXPECT_FLOAT_EQ(SmoothWeight(0.25f), 0.15625f);
}

}  // namespace
