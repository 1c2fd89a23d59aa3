// The hook chain's geometry: where it leaves the robot, its segment count
// and its sag.
#include <gtest/gtest.h>

#include <limits>

#include "infra/render/robot/player_hook.h"

namespace {

using infra::render_internal::BuildChainSamples;
using infra::render_internal::ChainSamples;

// The expected counts fit one segment for each full 28 units, clamped to 4 and 14: 300 / 28 is
// 10.7, so 10, while 139.9 stays just below 5.
TEST(HookChainPath, SegmentCountFollowsTheLengthBetweenFourAndFourteen) {
    struct Case {
        float length;
        int segments;
    };
    for (const Case c : {Case{0.0f, 4}, Case{27.0f, 4}, Case{139.9f, 4}, Case{140.0f, 5}, Case{300.0f, 10},
                         Case{1000.0f, 14}}) {
        ChainSamples s{};
        const int n = BuildChainSamples({5.0f, 5.0f}, {5.0f + c.length, 5.0f}, 0.0f, s);
        EXPECT_EQ(n, c.segments) << c.length;
        EXPECT_EQ(s[0], (core::Vec2{5.0f, 5.0f}));
        // n segments have n + 1 samples, so s[n] is the chain's end.
        EXPECT_NEAR(s[static_cast<size_t>(n)].x, 5.0f + c.length, 1e-3f);
    }
    ChainSamples s{};
    // Converting either value straight to int would be undefined, so the clamp has to come first:
    // infinity gives the maximum and NaN the minimum.
    EXPECT_EQ(BuildChainSamples({0.0f, 0.0f}, {std::numeric_limits<float>::infinity(), 0.0f}, 0.0f, s), 14);
    EXPECT_EQ(BuildChainSamples({0.0f, 0.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f}, 0.0f, s), 4);
}

TEST(HookChainPath, AHoldingHookSagsWithinReachAndAFlyingOneNever) {
    struct Case {
        int state;
        float length;
        float sag;
    };
    // The state 2 cases fit 16 * (1 - length / 380)^2: half the reach gives 16 * 0.25 = 4. Past
    // 380 the sag must stay 0, though the square alone would grow again.
    for (const Case c : {Case{2, 190.0f, 4.0f}, Case{2, 0.0f, 16.0f}, Case{2, 380.0f, 0.0f}, Case{2, 400.0f, 0.0f},
                         Case{1, 190.0f, 0.0f}, Case{3, 10.0f, 0.0f}}) {
        EXPECT_FLOAT_EQ(infra::render_internal::HookChainSag(c.state, c.length), c.sag) << c.state << " " << c.length;
    }
    // The curve's middle hangs half the control point's sag below the chord.
    ChainSamples s{};
    ASSERT_EQ(BuildChainSamples({0.0f, 0.0f}, {224.0f, 0.0f}, 4.0f, s), 8);
    // 224 / 28 gives 8 segments, so s[4] is the midpoint.
    EXPECT_NEAR(s[4].x, 112.0f, 1e-4f);
    EXPECT_NEAR(s[4].y, 2.0f, 1e-5f);
    for (size_t i = 1; i < 8; ++i) EXPECT_GT(s[i].y, 0.0f) << "y grows downward";
}

TEST(HookChainPath, TheChainLeavesTenUnitsTowardsTheHookOrTheFirstPortal) {
    infra::render_internal::RenderPlayer p;
    p.position = {100.0f, 100.0f};
    p.hookPoint = {100.0f, 0.0f};
    EXPECT_EQ(infra::render_internal::HookBasePoint(p), (core::Vec2{100.0f, 100.0f - 10.64f}));
    p.hookCrossingCount = 1;
    // With a crossing, the chain aims at the first portal's entry and no longer at the hook point.
    p.hookCrossings[0].entry = {200.0f, 100.0f};
    EXPECT_EQ(infra::render_internal::HookBasePoint(p), (core::Vec2{110.64f, 100.0f}));
    p.hookCrossingCount = 0;
    // A hook only 0.005 units away gives no usable direction, so the base falls back to the
    // player's position.
    p.hookPoint = {100.005f, 100.0f};
    EXPECT_EQ(infra::render_internal::HookBasePoint(p), p.position);
}

}  // namespace
