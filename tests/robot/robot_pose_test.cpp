// The robot's pose from its motion: restarts, cue events, walk phase, look
// direction, the legs' inverse kinematics and the records it leaves alone.
#include <gtest/gtest.h>

#include <cmath>

#include "infra/render/robot/player_animation.h"
#include "infra/render/robot/robot_joints.h"
#include "infra/render/state/render_state.h"

namespace {

using infra::render_internal::PreparePlayerPose;
using infra::render_internal::RenderPlayer;
using infra::vedav::Animation;

// Feeds hand-made RenderPlayer values through PreparePlayerPose and checks the Animation record
// and the pose that come out. The record outlives the call: jumps, landings, shots and hits show
// up as differences between one frame's player and the last, so the event tests call it several
// times on one record and change the player in between. Standing gives the neutral player those
// changes start from. Look direction, the two-bone solver and the accent colour need no record and
// are called directly.
RenderPlayer Standing(core::Vec2 position = {100.0f, 200.0f}) {
    RenderPlayer p;
    p.playerId = 3;
    p.position = position;
    p.grounded = true;
    p.aim = {50.0f, 0.0f};
    return p;
}

TEST(RobotPose, AJumpOfMoreThan256UnitsGivesAFreshRecord) {
    Animation a;
    RenderPlayer p = Standing();
    PreparePlayerPose(p, a, 0.02f);
    // Airborne and falling fast, then landed far away: a teleport, not a landing.
    p.grounded = false;
    p.velocity = {0.0f, 600.0f};
    PreparePlayerPose(p, a, 0.02f);
    p.position = p.position + core::Vec2{300.0f, 0.0f};
    p.grounded = true;
    p.fireTimer = 1.0f;
    PreparePlayerPose(p, a, 0.02f);
    EXPECT_FLOAT_EQ(a.squash, 0.0f);
    EXPECT_FLOAT_EQ(a.pose.fireKick, 0.0f);
    // Three steps of 0.02 were made; without the restart the clock would read 0.06.
    EXPECT_NEAR(a.clock, 0.02, 1e-9) << "the clock restarted before this frame's step";
    EXPECT_FLOAT_EQ(a.sinceFire, 10.0f);
}

TEST(RobotPose, AZeroFrameStepFiresNothingAndAdvancesNothing) {
    Animation a;
    RenderPlayer p = Standing();
    p.velocity = {200.0f, 0.0f};
    PreparePlayerPose(p, a, 0.02f);
    const double phase = a.walkPhase, clock = a.clock;
    // The shot, the health change and the take-off arrive together in a frame of zero length. The
    // record must not take them as seen, or the next step would find no difference and lose all
    // three cues.
    p.fireTimer = 1.0f;
    p.health = 50.0f;
    p.grounded = false;
    p.velocity = {200.0f, -400.0f};
    PreparePlayerPose(p, a, 0.0f);
    EXPECT_EQ(a.walkPhase, phase);
    EXPECT_EQ(a.clock, clock);
    EXPECT_FLOAT_EQ(a.sinceFire, 10.0f);
    EXPECT_FLOAT_EQ(a.sinceHit, 10.0f);
    EXPECT_FLOAT_EQ(a.sinceJump, 10.0f);
    // The next real step still sees the jump, the shot and the hit.
    PreparePlayerPose(p, a, 0.01f);
    // The timers read 0 and not 0.01: the frame that finds an event does not also age it.
    EXPECT_FLOAT_EQ(a.sinceFire, 0.0f);
    EXPECT_FLOAT_EQ(a.sinceHit, 0.0f);
    EXPECT_FLOAT_EQ(a.sinceJump, 0.0f);
    EXPECT_FLOAT_EQ(a.pose.fireKick, 1.0f);
    EXPECT_FLOAT_EQ(a.pose.jumpCue, 1.0f);
}

TEST(RobotPose, ALandingAt325SquashesByHalfThenDecays) {
    Animation a;
    RenderPlayer p = Standing();
    p.grounded = false;
    PreparePlayerPose(p, a, 0.02f);
    p.velocity = {0.0f, 325.0f};
    PreparePlayerPose(p, a, 0.02f);
    p.grounded = true;
    // The landing frame already has zero speed, so the squash has to come from the fall speed of
    // the frame before.
    p.velocity = {};
    PreparePlayerPose(p, a, 0.02f);
    EXPECT_FLOAT_EQ(a.squash, 0.5f);
    PreparePlayerPose(p, a, 0.05f);
    EXPECT_NEAR(a.squash, 0.5f * std::exp(-16.0f * 0.05f), 1e-6f);
    // Y grows downwards, so squash lowers the pelvis: with the clock at 0.11 it sits 2 * 0.225 +
    // 0.25 * sin(0.275), about 0.52, below its rest point.
    EXPECT_NEAR(a.pose.pelvis.y - (p.position.y + 4.0f), 2.0f * a.squash + 0.25f * std::sin(2.5f * a.clock), 1e-4f);
}

TEST(RobotPose, WalkingFasterThan550AdvancesAsAt550) {
    for (float speed : {550.0f, 600.0f, -900.0f}) {
        Animation a;
        RenderPlayer p = Standing();
        p.velocity = {speed, 0.0f};
        PreparePlayerPose(p, a, 0.02f);
        // 550 * 0.02 * 0.045 = 0.495 for all three speeds; walking left at 900 also counts up,
        // since direction does not enter the phase.
        EXPECT_NEAR(a.walkPhase, 550.0 * 0.02f * 0.045, 1e-6) << speed;
    }
    Animation slow;
    RenderPlayer p = Standing();
    p.velocity = {18.0f, 0.0f};
    PreparePlayerPose(p, slow, 0.02f);
    EXPECT_EQ(slow.walkPhase, 0.0) << "18 units per second is standing";
}

TEST(RobotPose, LookDirectionFollowsAimElseMotion) {
    struct Case {
        core::Vec2 aim;
        float vx;
        float x, y;
    };
    // A speed of 0.05 is too small to turn the robot, which then looks right; 0.2 is enough. A
    // real aim overrides motion and is normalised: (-3, 4) has length 5 and gives (-0.6, 0.8).
    const Case cases[] = {
        {{0.0f, 0.0f}, -0.05f, 1.0f, 0.0f},
        {{0.0f, 0.0f}, -0.2f, -1.0f, 0.0f},
        {{0.09f, 0.0f}, -0.2f, -1.0f, 0.0f},  // 0.0081 is no aim
        {{0.0f, -30.0f}, 5.0f, 0.0f, -1.0f},
        {{-3.0f, 4.0f}, 5.0f, -0.6f, 0.8f},
    };
    for (const Case& c : cases) {
        RenderPlayer p;
        p.aim = c.aim;
        p.velocity = {c.vx, 0.0f};
        const core::Vec2 look = infra::render_internal::ResolveLookDirection(p);
        EXPECT_NEAR(look.x, c.x, 1e-6f) << c.aim.x << "," << c.aim.y << " vx " << c.vx;
        EXPECT_NEAR(look.y, c.y, 1e-6f);
    }
}

TEST(RobotPose, SlotsOutsideTheTableAndAbsentPlayersLeaveTheRecordAlone) {
    infra::render_internal::RenderState state;
    state.frameStep = 0.02f;
    RenderPlayer p = Standing();
    p.playerId = 16;
    PreparePlayerPose(p, state);
    for (const Animation& a : state.playerAnimations) EXPECT_FALSE(a.started);
    p.playerId = 5;
    p.alive = false;
    PreparePlayerPose(p, state);
    // Alive is restored first, so hidden is the only reason left to skip the player.
    p.alive = true;
    p.hidden = true;
    PreparePlayerPose(p, state);
    EXPECT_FALSE(state.playerAnimations[5].started);
    EXPECT_FALSE(state.playerAnimations[5].posePrepared);
    // The same slot then starts normally, which shows that the skips above were due to the
    // player's state and not the slot.
    p.hidden = false;
    PreparePlayerPose(p, state);
    EXPECT_TRUE(state.playerAnimations[5].started);
    EXPECT_TRUE(state.playerAnimations[5].posePrepared);
}

TEST(RobotPose, StandingLegsReachTheGroundWithKneesBentForward) {
    for (float aimX : {50.0f, -50.0f}) {
        Animation a;
        RenderPlayer p = Standing();
        p.aim = {aimX, 0.0f};
        PreparePlayerPose(p, a, 0.02f);
        const float f = aimX < 0.0f ? -1.0f : 1.0f;
        const auto& pose = a.pose;
        EXPECT_NEAR(pose.backFoot.x, p.position.x - 4.0f * f, 1e-4f);
        EXPECT_NEAR(pose.frontFoot.y, p.position.y + 10.5f, 1e-4f);
        EXPECT_NEAR(pose.backHip.x, pose.pelvis.x - 2.5f * f, 1e-4f);
        for (auto [hip, knee, foot] : {std::tuple{pose.backHip, pose.backKnee, pose.backFoot},
                                       std::tuple{pose.frontHip, pose.frontKnee, pose.frontFoot}}) {
            EXPECT_NEAR(std::sqrt(core::LengthSquared(knee - hip)), 5.5f, 1e-3f);
            EXPECT_NEAR(std::sqrt(core::LengthSquared(foot - knee)), 6.0f, 1e-3f);
            EXPECT_GT((knee.x - hip.x) * f, 0.0f) << "knee bends towards the facing side";
        }
    }
}

TEST(RobotPose, AFootOnOrNextToItsHipNeverDividesByTheDistance) {
    const core::Vec2 hip{10.0f, 10.0f};
    const core::Vec2 onHip = infra::vedav::SolveTwoBoneJoint(hip, hip, 5.5f, 6.0f, 1.0f);
    EXPECT_EQ(onHip, hip);
    // The distance 0.0005 is under the floor of 0.001 used as divisor, so the knee offset is 5.5 *
    // 0.0005 / 0.001 = 2.75 instead of the full 5.5.
    const core::Vec2 foot = hip + core::Vec2{0.0005f, 0.0f};
    const core::Vec2 near = infra::vedav::SolveTwoBoneJoint(hip, foot, 5.5f, 6.0f, 1.0f);
    EXPECT_NEAR(near.x, hip.x - 5.5f * (foot.x - hip.x) / 0.001f, 1e-4f) << "away from the foot";
    EXPECT_LT(near.x, hip.x - 2.0f);
    EXPECT_NEAR(near.y, hip.y, 1e-6f);
    // Out of reach the leg lies straight.
    const core::Vec2 far = infra::vedav::SolveTwoBoneJoint(hip, hip + core::Vec2{0.0f, 40.0f}, 5.5f, 6.0f, 1.0f);
    // The bones reach 5.5 + 6 = 11.5 at most; for a foot 40 away the knee lies on the straight
    // line, one upper bone from the hip.
    EXPECT_NEAR(far.x, hip.x, 1e-5f);
    EXPECT_NEAR(far.y, hip.y + 5.5f, 1e-5f);
}

TEST(RobotPose, AccentIsTheLocalRedOrOneOfFiveBySlot) {
    RenderPlayer p;
    p.playerId = 7;
    const Color seven = infra::render_internal::VedavPlayerAccent(p);
    EXPECT_EQ(seven.r, 168);
    EXPECT_EQ(seven.g, 230);
    p.playerId = -1;
    EXPECT_EQ(infra::render_internal::VedavPlayerAccent(p).r, 244);
    p.isLocal = true;
    const Color local = infra::render_internal::VedavPlayerAccent(p);
    EXPECT_EQ(local.r, 255);
    EXPECT_EQ(local.g, 107);
    EXPECT_EQ(local.b, 98);
}

}  // namespace
