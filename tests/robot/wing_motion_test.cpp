// The wing motion model: its resting targets, the take-off and air-jump
// flaps, their curves and lag, and restarts after a gap.
#include <gtest/gtest.h>

#include <algorithm>

#include "infra/render/robot/wing_motion.h"

namespace {

namespace ri = infra::render_internal;

// Drives WingMotion with made-up movement and a hand-kept clock in seconds, then checks the
// returned pose and the flap timers. The model keeps its state between calls to Update, so the
// order of the steps is part of each test, and Advance moves the caller's clock on so that
// successive calls join up. Flag 1 is the jump and flag 2 the air jump; flapTimeA and flapTimeB
// time their flaps, and a timer at 1 means no flap is running.
ri::WingMotionInput Input(float vx, float vy, bool grounded, uint8_t flags = 0) {
    ri::WingMotionInput in;
    in.velocity = {vx, vy};
    in.grounded = grounded ? 1 : 0;
    in.flags = flags;
    return in;
}

// Steps of 1/60 s from the clock, each with the same input.
ri::WingMotionOutput Advance(ri::WingMotion& m, const ri::WingMotionInput& in, double& clock, int steps) {
    ri::WingMotionOutput out{};
    for (int i = 0; i < steps; ++i) {
        clock += 1.0 / 60.0;
        out = m.Update(in, clock);
    }
    return out;
}

TEST(Wings, StandingRobotRestsSpreadLittleAndFolded) {
    ri::WingMotion m;
    double clock = 1.0;
    // The first update starts at the targets instead of easing towards them, so it must match the
    // pose after a further second.
    const ri::WingMotionOutput first = m.Update(Input(0.0f, 0.0f, true), clock);
    const ri::WingMotionOutput settled = Advance(m, Input(0.0f, 0.0f, true), clock, 60);
    for (const ri::WingMotionOutput& out : {first, settled}) {
        EXPECT_FLOAT_EQ(out.spread, 0.12f);
        EXPECT_FLOAT_EQ(out.tilt, 0.0f);
        EXPECT_FLOAT_EQ(out.flapAngle, 0.0f);
        EXPECT_FLOAT_EQ(out.fold, 1.0f);
    }
    // Running right at full speed, airborne and falling: wider and tilted.
    ri::WingMotion air;
    // Velocity y grows downwards, so 490 is falling. The spread adds up to 0.85.
    const ri::WingMotionOutput falling = air.Update(Input(650.0f, 490.0f, false), 0.0);
    EXPECT_FLOAT_EQ(falling.spread, 0.18f + 0.23f + 0.44f);
    EXPECT_FLOAT_EQ(falling.tilt, 1.0f);
    EXPECT_FLOAT_EQ(falling.fold, 0.0f);
}

TEST(Wings, TakeoffFlapsOnlyWhenLeavingFastWithTheJump) {
    struct Case {
        const char* name;
        float vy;
        bool pressedOnGround;  // pressed a frame before leaving rather than at it
        bool flaps;
    };
    for (const Case& c : {Case{"fast, pressed as it leaves", -200.0f, false, true},
                          Case{"fast, pressed on the ground", -200.0f, true, true},
                          Case{"slower than 30", -20.0f, false, false}}) {
        ri::WingMotion m;
        double clock = 1.0;
        m.Update(Input(0.0f, 0.0f, true), clock);
        // The flag is either set here, 1/60 s before leaving, or first appears on the step that
        // leaves the ground.
        Advance(m, Input(0.0f, 0.0f, true, c.pressedOnGround ? 1 : 0), clock, 1);
        Advance(m, Input(0.0f, c.vy, false, 1), clock, 1);
        EXPECT_EQ(m.flapTimeA < 1.0f, c.flaps) << c.name;
        // Five more steps, about 0.083 s, carry the flap past its opening dip to negative angles
        // and well into the upstroke.
        const ri::WingMotionOutput out = Advance(m, Input(0.0f, c.vy, false, 1), clock, 5);
        EXPECT_EQ(out.flapAngle > 10.0f, c.flaps) << c.name << " " << out.flapAngle;
    }
    // Held on the ground for longer than the window: no flap.
    ri::WingMotion late;
    double clock = 1.0;
    late.Update(Input(0.0f, 0.0f, true), clock);
    // After six steps the press is already 0.1 s old when the robot leaves.
    Advance(late, Input(0.0f, 0.0f, true, 1), clock, 6);
    Advance(late, Input(0.0f, -200.0f, false, 1), clock, 1);
    EXPECT_EQ(late.flapTimeA, 1.0f);
}

TEST(Wings, OneAirJumpFlapPerAirtime) {
    ri::WingMotion m;
    double clock = 1.0;
    m.Update(Input(0.0f, -100.0f, false), clock);
    Advance(m, Input(0.0f, -100.0f, false, 2), clock, 1);
    EXPECT_FLOAT_EQ(m.flapTimeB, 0.0f);
    // Ten steps with the flag clear make the next press a new one. A restarted flap would put the
    // timer back to 0, whereas the first one has by then run 11/60 s, about 0.18.
    Advance(m, Input(0.0f, -100.0f, false, 0), clock, 10);
    Advance(m, Input(0.0f, -100.0f, false, 2), clock, 1);
    EXPECT_GT(m.flapTimeB, 0.15f) << "no second flap in the same airtime";
    Advance(m, Input(0.0f, 0.0f, true, 0), clock, 2);
    Advance(m, Input(0.0f, -100.0f, false, 0), clock, 1);
    Advance(m, Input(0.0f, -100.0f, false, 2), clock, 1);
    EXPECT_FLOAT_EQ(m.flapTimeB, 0.0f) << "landing re-arms it";
}

TEST(Wings, FlapCurvesEndAt036AndTheLagTrails) {
    // Negative times matter because the lagging angle samples the curve 0.027 s earlier, which is
    // before 0 at the start of a flap.
    for (float t : {-0.1f, 0.0f, 0.36f, 0.5f, 1.0f}) {
        EXPECT_EQ(ri::WingTakeoffFlap(t), 0.0f) << t;
        EXPECT_EQ(ri::WingAirJumpFlap(t), 0.0f) << t;
    }
    EXPECT_FLOAT_EQ(ri::WingTakeoffFlap(0.037f), -20.0f);
    EXPECT_FLOAT_EQ(ri::WingTakeoffFlap(0.123f), 58.0f);
    EXPECT_FLOAT_EQ(ri::WingAirJumpFlap(0.123f), 78.0f);
    EXPECT_GT(ri::WingTakeoffFlap(0.3599f), 0.0f);
    // Airborne from the start, so the airborne weight is 1 throughout.
    ri::WingMotion m;
    double clock = 1.0;
    m.Update(Input(0.0f, -100.0f, false), clock);
    Advance(m, Input(0.0f, -100.0f, false, 2), clock, 1);
    // The flap is now 5/60 s old, about 0.083, and its lagging sample about 0.056. Both lie on the
    // rising part before 0.123, so the lag must be the smaller angle.
    const ri::WingMotionOutput out = Advance(m, Input(0.0f, -100.0f, false, 0), clock, 5);
    EXPECT_FLOAT_EQ(out.flapAngle, std::clamp(ri::WingAirJumpFlap(m.flapTimeB), -30.0f, 90.0f));
    EXPECT_FLOAT_EQ(out.flapLagAngle, std::clamp(ri::WingAirJumpFlap(m.flapTimeB - 0.027f), -30.0f, 90.0f));
    EXPECT_LT(out.flapLagAngle, out.flapAngle);
}

TEST(Wings, AGapOverAQuarterSecondRestarts) {
    ri::WingMotion m;
    double clock = 1.0;
    m.Update(Input(0.0f, -100.0f, false), clock);
    Advance(m, Input(0.0f, -100.0f, false, 2), clock, 3);
    ASSERT_LT(m.flapTimeB, 1.0f);
    // Just over the quarter second, so the running flap is dropped rather than continued.
    clock += 0.26;
    const ri::WingMotionOutput out = m.Update(Input(0.0f, -100.0f, false, 2), clock);
    EXPECT_EQ(m.flapTimeB, 1.0f);
    EXPECT_EQ(out.flapAngle, 0.0f);
    EXPECT_TRUE(m.airFlapUsed) << "the held air jump counts as used after a restart";
    // A copy takes the key change, leaving m at its last clock for the final check.
    ri::WingMotion keyed = m;
    ri::WingMotionInput other = Input(0.0f, 0.0f, true);
    other.key = 5;
    // A step of 0.01 s is far too short to count as a gap, so only the new key can cause this
    // restart.
    keyed.Update(other, clock + 0.01);
    EXPECT_EQ(keyed.out.spread, 0.12f) << "a new key restarts at the targets";
    EXPECT_EQ(m.Update(Input(0.0f, -100.0f, false, 2), clock).flapAngle, out.flapAngle) << "a zero step changes nothing";
}

}  // namespace
