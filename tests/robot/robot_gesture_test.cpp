// The emote gestures: clip sampling, monotone curves, mirroring, the blend
// with its cross-fade and continuous spin, and the gesture laid over a pose.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "infra/render/robot/robot_gestures.h"

namespace {

using infra::vedav::BlendGesture;
using infra::vedav::GestureAnimation;
using infra::vedav::GesturePose;
using infra::vedav::SampleGesture;

// Of the emote numbers used in these tests, these four have a clip; 3 and 5 stand for emotes
// without one, and 0 for no emote at all.
constexpr application::Emote kVictory = 9, kBackflip = 10, kSplits = 11, kSlide = 12;

void ExpectNeutral(const GesturePose& g, const char* what) {
    const GesturePose n = infra::vedav::NeutralGesturePose();
    // NaN equals nothing, so a channel that turned into NaN fails here too.
    for (size_t i = 0; i < n.c.size(); ++i) EXPECT_FLOAT_EQ(g.c[i], n.c[i]) << what << " channel " << i;
}

TEST(RobotGesture, SamplesAtTheStartAKeyFrameAndTheEnd) {
    // The lengths are floats widened to double. 1.65f differs from 1.65 by far more than the few
    // units in the last place this check allows, so the f suffix has to stay.
    EXPECT_DOUBLE_EQ(infra::vedav::GestureDuration(kVictory), 1.65f);
    EXPECT_DOUBLE_EQ(infra::vedav::GestureDuration(kBackflip), 1.58f);
    EXPECT_DOUBLE_EQ(infra::vedav::GestureDuration(kSplits), 1.62f);
    EXPECT_DOUBLE_EQ(infra::vedav::GestureDuration(kSlide), 1.5f);
    EXPECT_EQ(infra::vedav::GestureDuration(3), 0.0);

    // A clip acts from 0 up to, but not including, its length. Outside that range, and for NaN,
    // for which every ordering comparison is false, the result is the neutral pose and not the
    // nearest key.
    ExpectNeutral(SampleGesture(kBackflip, 0.0, 1.0f), "t = 0");
    ExpectNeutral(SampleGesture(kBackflip, 1.58f, 1.0f), "at the length");
    ExpectNeutral(SampleGesture(kBackflip, 7.0, -1.0f), "after the end, not mirrored");
    ExpectNeutral(SampleGesture(kBackflip, -0.01, 1.0f), "before the start");
    ExpectNeutral(SampleGesture(kBackflip, std::numeric_limits<double>::quiet_NaN(), 1.0f), "NaN");
    ExpectNeutral(SampleGesture(5, 0.5, 1.0f), "an emote without a gesture");

    // 0.58 s is a key of the backflip, so the sample must give the key's own values: full weight
    // in c0 and half a turn, -180 degrees, in c1.
    const GesturePose top = SampleGesture(kBackflip, 0.58f, 1.0f);
    EXPECT_NEAR(top.c[0], 1.0f, 1e-4f);
    EXPECT_NEAR(top.c[1], -180.0f, 1e-3f);
    EXPECT_NEAR(top.c[2], -20.0f, 1e-3f);
    EXPECT_NEAR(top.c[9], -65.0f, 1e-3f);
    EXPECT_NEAR(top.c[15], -3.0f, 1e-3f);
    const GesturePose slide = SampleGesture(kSlide, 0.46f, 1.0f);
    EXPECT_NEAR(slide.c[3], 4.0f, 1e-3f);
    EXPECT_NEAR(slide.c[5], -35.0f, 1e-3f);
}

TEST(RobotGesture, NoChannelOvershootsItsNeighbouringKeys) {
    for (application::Emote emote : {kVictory, kBackflip, kSplits, kSlide}) {
        std::vector<double> times;
        const double length = infra::vedav::GestureDuration(emote);
        // The length itself is left out, since there the sample drops to neutral: the backflip
        // would go from -360 to 0 and count as a jump.
        for (double t = 0.0; t < length; t += 0.0005) times.push_back(t);
        GesturePose previous = SampleGesture(emote, 0.0, 1.0f);
        for (size_t i = 1; i < times.size(); ++i) {
            const GesturePose g = SampleGesture(emote, times[i], 1.0f);
            for (size_t ch = 0; ch < g.c.size(); ++ch) {
                // Between two samples 0.5 ms apart nothing may jump.
                EXPECT_LT(std::fabs(g.c[ch] - previous.c[ch]), 1.0f) << int(emote) << " ch " << ch << " t " << times[i];
            }
            previous = g;
        }
    }
    // A fall then a rise: the victory's head offset c8 goes 0.5, -1, 0 at
    // 0.12, 0.27 and 0.43 s; its extremes are the key values themselves.
    float lowest = 1e9f, highest = -1e9f;
    // Three hundred steps of 0.0005 from 0.12 reach 0.27, so the lowest key is itself sampled. A
    // curve that carried its falling slope through that key would dip below -1 before it rose.
    for (double t = 0.12; t <= 0.43; t += 0.0005) {
        const float v = SampleGesture(kVictory, t, 1.0f).c[8];
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
    }
    EXPECT_NEAR(lowest, -1.0f, 1e-4f) << "the fall to the 0.27 key stops at it";
    EXPECT_LE(highest, 0.5f + 1e-4f) << "the start at the 0.12 key is its maximum";
    // Backflip spin from 0 to -360 is monotone: never above 0, never below -360.
    for (double t = 0.0; t < 1.58; t += 0.001) {
        const float spin = SampleGesture(kBackflip, t, 1.0f).c[1];
        EXPECT_LE(spin, 1e-4f);
        EXPECT_GE(spin, -360.0f - 1e-3f);
    }
}

TEST(RobotGesture, FacingLeftMirrorsTheListedChannels) {
    const GesturePose right = SampleGesture(kSplits, 0.5, 1.0f);
    const GesturePose left = SampleGesture(kSplits, 0.5, -1.0f);
    // Sideways offsets and angles change sign: the spin c1, the chest's x in c7, the launcher turn
    // c9, the hand's x in c12. The weight c0 and vertical offsets such as c4 and c13 do not.
    const bool mirrored[18] = {false, true, false, true, false, true, true, true, false,
                               true, true, false, true, false, true, false, true, false};
    for (size_t ch = 0; ch < 18; ++ch) {
        // Mirroring is a plain change of sign, so the two sides must agree to float precision and
        // need no wider tolerance.
        EXPECT_FLOAT_EQ(left.c[ch], mirrored[ch] ? -right.c[ch] : right.c[ch]) << ch;
    }
}

TEST(RobotGesture, BackflipSpinsToMinus360AndStaysContinuousIntoTheNextGesture) {
    // The animation keeps its state from call to call, so one object has to see the frames in time
    // order.
    GestureAnimation a;
    float previousSpin = 0.0f;
    float lowest = 0.0f;
    const double step = 1.0 / 60.0;
    double now = 10.0;
    for (; now < 10.0 + 1.2; now += step) {
        const GesturePose g = BlendGesture(a, kBackflip, 10.0, now, 1.0f);
        // A full turn in 72 frames averages 5 degrees a frame. The limit of 20 allows for the fast
        // middle but not for a wrap from -360 to 0.
        EXPECT_LT(std::fabs(g.c[1] - previousSpin), 20.0f) << now;
        previousSpin = g.c[1];
        lowest = std::min(lowest, g.c[1]);
    }
    // The first check shows that the spin never passes the full turn, the second that it still
    // holds there at 1.2 s, before the clip's end at 1.58 s.
    EXPECT_NEAR(lowest, -360.0f, 1e-3f);
    EXPECT_NEAR(previousSpin, -360.0f, 1e-3f);
    // A victory dance starts at once from the end of the spin: no turn back.
    const double start = now;
    for (; now < start + 0.5; now += step) {
        const GesturePose g = BlendGesture(a, kVictory, start, now, 1.0f);
        // -360 and 0 look the same, but fading from one to the other would show as a whole turn
        // backwards. The blend therefore keeps the turn already made while the other channels
        // change over.
        EXPECT_LT(std::fabs(g.c[1] - previousSpin), 1e-3f) << now;
        previousSpin = g.c[1];
    }
}

TEST(RobotGesture, TurningMidBackflipKeepsTheSpinDirection) {
    GestureAnimation a;
    double now = 0.0;
    float spin = 0.0f;
    for (; now < 0.5; now += 0.01) spin = BlendGesture(a, kBackflip, 0.0, now, 1.0f).c[1];
    ASSERT_LT(spin, -60.0f);
    for (; now < 0.9; now += 0.01) {
        // Facing is now left, and a plain mirrored sample would flip the spin to a positive angle.
        // The direction taken at the gesture's start has to hold until the flip is over.
        const float next = BlendGesture(a, kBackflip, 0.0, now, -1.0f).c[1];
        EXPECT_LE(next, spin + 1e-3f) << "still turning the same way at " << now;
        spin = next;
    }
    EXPECT_LT(spin, -300.0f);
    // Started facing left, the same flip turns the other way.
    GestureAnimation b;
    // A first call 0.5 s into the gesture is past the fade, so the mirrored clip shows in full.
    EXPECT_GT(BlendGesture(b, kBackflip, 0.0, 0.5, -1.0f).c[1], 60.0f);
}

TEST(RobotGesture, ANewGestureCrossFadesOverATenthOfASecond) {
    GestureAnimation a;
    // The result is dropped: this call starts the splits, so that the one at 0.6 s is well past
    // the fade.
    BlendGesture(a, kSplits, 0.0, 0.0, 1.0f);
    const GesturePose held = BlendGesture(a, kSplits, 0.0, 0.6, 1.0f);
    ASSERT_FLOAT_EQ(held.c[0], 1.0f);
    const GesturePose first = BlendGesture(a, kSlide, 0.6, 0.6, 1.0f);
    // With no time elapsed the new gesture has no share yet, so the output must repeat the held
    // pose in each channel.
    for (size_t ch = 0; ch < 18; ++ch) EXPECT_FLOAT_EQ(first.c[ch], held.c[ch]) << ch;
    const GesturePose half = BlendGesture(a, kSlide, 0.6, 0.65, 1.0f);
    const GesturePose target = SampleGesture(kSlide, 0.05, 1.0f);
    // 0.05 s is half of the fade, so the result lies midway between the held pose and the slide
    // sampled at its own 0.05 s. The old gesture stays frozen at its last output and does not play
    // on.
    EXPECT_NEAR(half.c[16], held.c[16] + (target.c[16] - held.c[16]) * 0.5f, 1e-4f) << "q(0.5) = 0.5";
    const GesturePose done = BlendGesture(a, kSlide, 0.6, 0.7, 1.0f);
    const GesturePose clip = SampleGesture(kSlide, 0.1, 1.0f);
    // The weight c0 and the spin c1 are left out; the spin may rightly stay a whole turn away from
    // the clip, as after a backflip.
    for (size_t ch = 2; ch < 18; ++ch) EXPECT_NEAR(done.c[ch], clip.c[ch], 1e-4f) << ch;
    // Stopping holds the last output for the call, then rests at once.
    const GesturePose stopping = BlendGesture(a, 0, 0.0, 0.72, 1.0f);
    EXPECT_NEAR(stopping.c[0], done.c[0], 1e-5f);
    ExpectNeutral(BlendGesture(a, 0, 0.0, 0.74, 1.0f), "after the stop");
    GestureAnimation idle;
    ExpectNeutral(BlendGesture(idle, 0, 0.0, 5.0, 1.0f), "no gesture");
    EXPECT_EQ(idle.emote, 0);
}

TEST(RobotGesture, ApplyingMovesTheBodyAndSolvesKneesBySideOfTheFeet) {
    // The feet stand at 10.5 below the origin. The knees are left unset because ApplyGesture works
    // them out.
    infra::vedav::Pose pose;
    pose.pelvis = {0.0f, 4.0f};
    pose.chest = {0.0f, -10.5f};
    pose.backHip = {-2.5f, 5.0f};
    pose.frontHip = {2.5f, 5.0f};
    pose.backFoot = {-4.0f, 10.5f};
    pose.frontFoot = {4.0f, 10.5f};
    infra::vedav::Motion motion;
    const infra::vedav::Pose before = pose;
    // A weight of 0 must leave the pose as it was, so a robot without an emote can take the same
    // path.
    infra::vedav::ApplyGesture(pose, motion, infra::vedav::NeutralGesturePose());
    EXPECT_EQ(pose.pelvis, before.pelvis);
    EXPECT_EQ(pose.gestureWeight, 0.0f);

    GesturePose g = infra::vedav::NeutralGesturePose();
    g.c[0] = 1.0f;
    g.c[4] = 5.5f;
    g.c[7] = 1.0f;
    g.c[9] = -12.0f;
    g.c[12] = -17.0f;
    g.c[13] = -12.0f;
    g.c[14] = -9.0f;
    g.c[16] = 9.0f;
    // With the body at the origin, the offsets in the channels can be read directly as the
    // expected coordinates.
    motion.position = {0.0f, 0.0f};
    pose = before;
    infra::vedav::ApplyGesture(pose, motion, g);
    // c4 lowers pelvis and chest alike: 4 + 5.5 = 9.5 and -10.5 + 5.5 = -5. c7 shifts the chest
    // alone to x = 1.
    EXPECT_FLOAT_EQ(pose.pelvis.y, 9.5f);
    EXPECT_FLOAT_EQ(pose.chest.x, 1.0f);
    EXPECT_FLOAT_EQ(pose.chest.y, -5.0f);
    EXPECT_EQ(pose.gestureHand, (core::Vec2{-17.0f, -12.0f}));
    EXPECT_FLOAT_EQ(pose.gestureLauncherTurn, -12.0f);
    EXPECT_EQ(pose.backFoot, (core::Vec2{-9.0f, 10.5f}));
    // Feet spread to both sides: each knee bends by the side of its foot,
    // so both rise above the hip-to-foot line, one leg's length each.
    EXPECT_LT(pose.backKnee.y, pose.backHip.y - 1.0f);
    EXPECT_LT(pose.frontKnee.y, pose.frontHip.y - 1.0f);
    // Solving the knee must not stretch the leg: 5.5 from hip to knee and 6 from knee to foot, a
    // reach of 11.5 in all. One segment is measured on each leg.
    EXPECT_NEAR(std::sqrt(core::LengthSquared(pose.backKnee - pose.backHip)), 5.5f, 1e-4f);
    EXPECT_NEAR(std::sqrt(core::LengthSquared(pose.frontFoot - pose.frontKnee)), 6.0f, 1e-4f);
}

}  // namespace
