/*
 * Samples the push that single influences give at chosen points, then installs whole frames and
 * reads the result through Motion. The sampling tests start from one shared horizontal segment and
 * change the few fields under study, so each expected number follows from reach 10, strength 6 and
 * lifetime 1. The frame tests switch the wind off, which leaves the influences as the source of
 * any bend or press. An installed frame stays in force between calls, so those tests take theirs
 * out again before it goes out of scope.
 */
#include "infra/render/living/vegetation_influence.h"

#include <gtest/gtest.h>

#include <cmath>

#include "infra/render/living/foliage_motion.h"

namespace {

using namespace infra::render_internal;

// A segment along the x axis from 0 to 20, just begun, so a point's height above the axis is its
// distance as long as its x lies between 0 and 20.
VegetationInfluence Influence(uint32_t kind) {
    VegetationInfluence f;
    f.kind = kind;
    f.start = {0, 0};
    f.end = {20, 0};
    f.direction = {1, 0};
    f.reach = 10.0f;
    f.strength = 6.0f;
    f.age = 0.0f;
    f.lifetime = 1.0f;
    return f;
}

TEST(VegetationCacheInfluence, NothingAtTheReachAndFullForceAtTheAnchor) {
    const VegetationInfluence f = Influence(0);
    const core::Vec2 atReach = SampleVegetationInfluence(f, {5, 10});
    EXPECT_EQ(atReach.x, 0.0f);
    EXPECT_EQ(atReach.y, 0.0f);
    const core::Vec2 atAnchor = SampleVegetationInfluence(f, {5, 0});
    EXPECT_FLOAT_EQ(atAnchor.x, 0.24f * 6.0f);
    EXPECT_FLOAT_EQ(atAnchor.y, 6.0f);
    const core::Vec2 halfway = SampleVegetationInfluence(f, {5, 5});
    EXPECT_FLOAT_EQ(halfway.y, 3.0f);  // 1 - s²(3 - 2s) = 0.5 at s = 0.5
}

// The point {5, 1} lies well inside the reach, where an intact influence of kind 0 would push with
// about 0.97 of its strength. A zero here therefore comes from the one spoiled field.
TEST(VegetationCacheInfluence, NoPushFromBrokenOrFinishedInfluences) {
    std::vector<VegetationInfluence> silent(6, Influence(0));
    silent[0].kind = 4;
    silent[1].reach = 0.0f;
    silent[2].age = 1.0f;  // at its lifetime
    silent[3].age = -0.1f;
    silent[4].start.x = NAN;
    silent[5].strength = INFINITY;
    for (const VegetationInfluence& f : silent) {
        const core::Vec2 push = SampleVegetationInfluence(f, {5, 1});
        EXPECT_EQ(push.x, 0.0f);
        EXPECT_EQ(push.y, 0.0f);
    }
    // A single influence is limited too: strength 40 right on the segment still gives 12, the same
    // ceiling that holds for the sum of a frame.
    const core::Vec2 capped = [] {
        VegetationInfluence strong = Influence(3);
        strong.strength = 40.0f;
        return SampleVegetationInfluence(strong, {5, 0});
    }();
    EXPECT_FLOAT_EQ(capped.x, 12.0f);
}

TEST(VegetationCacheInfluence, AWaveIsSilentBeforeItArrivesAndSwingsBothWays) {
    VegetationInfluence f = Influence(2);
    f.reach = 100.0f;
    const core::Vec2 p{50, 0};  // s = 0.5: arrives at age 0.14
    f.age = 0.13f;
    EXPECT_EQ(SampleVegetationInfluence(f, p).x, 0.0f);
    // The swing's own time runs from arrival to the end of the lifetime: b = (0.3 - 0.14) / (1 -
    // 0.14) = 0.186, and at age 0.7 it is 0.56 / 0.86 = 0.651.
    f.age = 0.3f;  // b ≈ 0.19: first half of the swing
    const float early = SampleVegetationInfluence(f, p).x;
    f.age = 0.7f;  // b ≈ 0.65: past the sign change at b = 1 / 2.4
    const float late = SampleVegetationInfluence(f, p).x;
    EXPECT_GT(early, 0.0f);
    EXPECT_LT(late, 0.0f);
    EXPECT_EQ(SampleVegetationInfluence(f, {-50, 0}).x, -late);  // away from the start
}

TEST(VegetationCacheInfluence, AnchorsFollowTheSegmentOrThePath) {
    // A segment of no length has to answer with its own point instead of dividing by zero. The
    // next two calls project to -0.5 and 1.5 of the length and are held at the ends; the last one
    // falls inside at 0.4.
    EXPECT_EQ(ClosestVegetationPointOnSegment({5, 5}, {3, 3}, {3, 3}).x, 3.0f);
    EXPECT_EQ(ClosestVegetationPointOnSegment({-5, 5}, {0, 0}, {10, 0}).x, 0.0f);
    EXPECT_EQ(ClosestVegetationPointOnSegment({15, 5}, {0, 0}, {10, 0}).x, 10.0f);
    EXPECT_EQ(ClosestVegetationPointOnSegment({4, 5}, {0, 0}, {10, 0}).x, 4.0f);

    VegetationInfluence degenerate = Influence(3);
    // With both ends at the origin the reach is measured from that one point: {1, 0} is inside it
    // and {11, 0} is one unit outside. On the full segment {11, 0} would have been right on the
    // line.
    degenerate.end = degenerate.start;
    EXPECT_GT(SampleVegetationInfluence(degenerate, {1, 0}).x, 0.0f);
    EXPECT_EQ(SampleVegetationInfluence(degenerate, {11, 0}).x, 0.0f);

    // A path turning down: beside its second leg the push runs along that leg.
    VegetationInfluence path = Influence(3);
    path.points[0] = {0, 0};
    path.points[1] = {NAN, 0};  // skipped
    path.points[2] = {100, 0};
    path.points[3] = {100, 100};
    path.pointCount = 4;
    // The nearest point is {100, 60}, two units away on the leg that runs towards +y. The plain
    // segment ends at x = 20, far out of reach, so a push here shows that the path points took its
    // place.
    const core::Vec2 push = SampleVegetationInfluence(path, {102, 60});
    EXPECT_NEAR(push.x, 0.0f, 1e-5f);
    EXPECT_GT(push.y, 0.0f);
}

TEST(VegetationCacheInfluence, AnInstalledFramePressesUprightFoliageDown) {
    application::WindSettings calm;
    calm.enabled = false;
    application::WindBinding upright;
    upright.anchor = {0, 0};
    upright.axis = {0, -1};
    upright.reach = 20.0f;
    EXPECT_EQ(Motion(calm, upright, 0.0f, true).press, 0.0f);

    VegetationInteractionFrame frame;
    frame.influences[0] = Influence(0);
    frame.influences[0].start = {-10, 0};
    frame.influences[0].end = {10, 0};
    frame.count = 1;
    // Installing returns the frame that was there before, by address: first none, then this one.
    // Motion has to run between the two calls, and the local frame must be taken out before it is
    // destroyed.
    EXPECT_EQ(SetVegetationInteractionFrame(&frame), nullptr);
    const FoliageMotion pressed = Motion(calm, upright, 0.0f, true);
    EXPECT_EQ(SetVegetationInteractionFrame(nullptr), &frame);
    EXPECT_FLOAT_EQ(pressed.press, 0.85f * 0.6f);  // a downward push of 6 is r = 0.6
    EXPECT_NEAR(pressed.offset.x, 0.5f * 0.24f * 6.0f, 1e-5f);  // half the sideways part bends it
    EXPECT_EQ(Motion(calm, upright, 0.0f, true).press, 0.0f);
}


TEST(VegetationCacheInfluence, PushesAddUpToTwelveAndPressUprightFoliageFully) {
    application::WindSettings calm;
    calm.enabled = false;
    VegetationInteractionFrame frame;
    for (size_t i = 0; i < kMaxVegetationInfluences; ++i) {
        frame.influences[i] = Influence(0);
        frame.influences[i].start = {-10, 0};
        frame.influences[i].end = {10, 0};
        frame.influences[i].strength = 12.0f;
    }
    frame.count = 200;  // more than the frame holds: only what it holds is read
    SetVegetationInteractionFrame(&frame);
    // Foliage along x takes the whole push as a bend and is not pressed, so it shows the limited
    // sum directly: about (2.80, 11.67). The upright one turns the downward part into press, which
    // stops at 0.85, and keeps half of the 2.80 as its bend.
    application::WindBinding sideways;
    sideways.anchor = {0, 0};
    sideways.axis = {1, 0};
    sideways.reach = 20.0f;
    const FoliageMotion bent = Motion(calm, sideways, 0.0f, true);
    application::WindBinding upright = sideways;
    upright.axis = {0, -1};
    const FoliageMotion pressed = Motion(calm, upright, 0.0f, true);
    SetVegetationInteractionFrame(nullptr);
    // 128 pushes of (2.88, 12) sum far past 12: cut to 12 along their direction.
    EXPECT_NEAR(std::hypot(bent.offset.x, bent.offset.y), 12.0f, 1e-3f);
    EXPECT_NEAR(bent.offset.x / bent.offset.y, 0.24f, 1e-4f);
    EXPECT_EQ(bent.press, 0.0f);
    EXPECT_FLOAT_EQ(pressed.press, 0.85f);
    EXPECT_NEAR(pressed.offset.x, 0.5f * 12.0f * 0.24f / std::hypot(0.24f, 1.0f), 1e-3f);
}

}  // namespace
