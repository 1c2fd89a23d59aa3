// Where the launcher lies and where the hands grip it: aim, shot kick,
// facing, the compact override and the gesture's turn about the rear hand.
#include <gtest/gtest.h>

#include <cmath>

#include "application/aura_pulse.h"
#include "infra/render/robot/fitting_room.h"
#include "infra/render/robot/grenade_launcher_renderer.h"
#include "infra/render/robot/player_animation.h"
#include "infra/render/robot/player_renderer.h"

namespace {

using infra::render_internal::RenderPlayer;
using infra::render_internal::ResolveVedavLauncher;
using infra::render_internal::VedavSprites;

// Because y grows downward, a negative angle points up. The result jumps between 180 and -180 for
// a direction to the left, so differences there need wrapping.
float Degrees(core::Vec2 d) { return std::atan2(d.y, d.x) * 57.295776f; }

TEST(RobotDrawingLauncher, AnAimOfZeroPointsRightFromBelowTheBody) {
    RenderPlayer p;
    p.position = {10.0f, 20.0f};
    const VedavSprites plain;  // no atlas: root (0.995, 0.385), height 19.125
    // A zero aim has no direction to normalise and falls back to (1, 0). The pivot is then 40
    // units ahead of the position and 4 below it: (10 + 40, 20 + 4).
    const auto l = ResolveVedavLauncher(p, infra::vedav::Pose{}, plain);
    EXPECT_FLOAT_EQ(l.pivot.x, 50.0f);
    EXPECT_FLOAT_EQ(l.pivot.y, 24.0f);
    EXPECT_EQ(l.direction, (core::Vec2{1.0f, 0.0f}));
    EXPECT_FALSE(l.flipped);
    // Grips are fractions of the 40.5 by 19.125 sprite, measured from the root: the rear one lies
    // 0.745 * 40.5 = 30.17 units behind the pivot, at x = 19.83.
    EXPECT_NEAR(l.rearGrip.x, 50.0f + (0.25f - 0.995f) * 40.5f, 1e-4f);
    EXPECT_NEAR(l.rearGrip.y, 24.0f + (0.86f - 0.385f) * 19.125f, 1e-4f);
    EXPECT_NEAR(l.frontGrip.x, 50.0f + (0.62f - 0.995f) * 40.5f, 1e-4f);
    EXPECT_NEAR(l.frontGrip.y, 24.0f + (0.66f - 0.385f) * 19.125f, 1e-4f);

    infra::render_internal::FittingRoomParts compact;
    compact.compactLauncher = true;
    infra::render_internal::fittingRoomParts = &compact;
    const auto c = ResolveVedavLauncher(p, infra::vedav::Pose{}, plain);
    // The override is a global pointer to a local object, so it is cleared as soon as the launcher
    // is resolved; left set, it would dangle and reach into later tests.
    infra::render_internal::fittingRoomParts = nullptr;
    // The compact size scales the distance as well: 32 / 40.5 = 0.790, which puts the pivot at 10
    // + 31.6 = 41.6.
    EXPECT_NEAR(c.pivot.x, 10.0f + 40.0f * 0.79012346f, 1e-4f);
    EXPECT_NEAR(c.rearGrip.x, c.pivot.x + (0.25f - 0.995f) * 32.0f, 1e-4f);
}

TEST(RobotDrawingLauncher, FacingLeftMirrorsTheAxisNormalAndGrips) {
    RenderPlayer right;
    right.aim = {100.0f, 4.0f};  // level once the 4-unit lift is taken off
    RenderPlayer left = right;
    left.aim = {-100.0f, 4.0f};
    const VedavSprites plain;
    const auto r = ResolveVedavLauncher(right, infra::vedav::Pose{}, plain);
    const auto l = ResolveVedavLauncher(left, infra::vedav::Pose{}, plain);
    EXPECT_TRUE(l.flipped);
    EXPECT_NEAR(l.pivot.x, -r.pivot.x, 1e-4f);
    EXPECT_NEAR(l.normal.y, r.normal.y, 1e-6f);
    // A quarter turn of a left-pointing axis gives a normal that points up. It has to be reversed
    // when flipped, or the hands would hold the launcher from above.
    EXPECT_GT(l.normal.y, 0.0f) << "the grips stay below the axis";
    for (auto [a, b] : {std::pair{r.rearGrip, l.rearGrip}, std::pair{r.frontGrip, l.frontGrip}}) {
        EXPECT_NEAR(b.x, -a.x, 1e-4f);
        EXPECT_NEAR(b.y, a.y, 1e-4f);
    }
}

TEST(RobotDrawingLauncher, AShotTurnsItAtMostThreeDegreesAndBackWithinAFifthOfASecond) {
    for (float aimX : {100.0f, -100.0f}) {
        infra::vedav::Animation a;
        RenderPlayer p;
        p.playerId = 2;
        p.grounded = true;
        p.aim = {aimX, 4.0f};
        // This first frame, with the timer still at 0, lets the next one count as a new shot. It
        // also supplies the unkicked pose from which the rest angle is taken.
        infra::render_internal::PreparePlayerPose(p, a, 0.01f);
        p.fireTimer = 0.6f;
        const float rest = Degrees(ResolveVedavLauncher(p, a.pose, VedavSprites{}).direction);
        float largest = 0.0f, last = 0.0f;
        for (int frame = 0; frame < 25; ++frame) {
            // The timer stays at 0.6 for all 25 frames, so the kick has to fade by its own clock
            // and must not start again while the value holds.
            infra::render_internal::PreparePlayerPose(p, a, 0.01f);
            float turn = Degrees(ResolveVedavLauncher(p, a.pose, VedavSprites{}).direction) - rest;
            // Facing left, the axis rests at 180 degrees, and a kick of 3 upward reads as -177.
            // The raw difference of -357 wraps to 3.
            turn = std::remainder(turn, 360.0f);
            EXPECT_LE(std::fabs(turn), 3.0f + 1e-4f);
            // The sign is kept with the largest turn, because upward is negative facing right and
            // positive facing left.
            if (std::fabs(turn) > std::fabs(largest)) largest = turn;
            last = turn;
        }
        EXPECT_GT(std::fabs(largest), 2.9f);
        EXPECT_LT(largest * (aimX > 0 ? 1.0f : -1.0f), 0.0f) << "kicks upward on both sides";
        EXPECT_NEAR(last, 0.0f, 1e-5f) << "at rest after 0.25 s";
    }
}

TEST(RobotDrawingLauncher, AGestureTurnsItAboutTheRearHandThenMovesIt) {
    RenderPlayer p;
    p.aim = {100.0f, 4.0f};
    const VedavSprites plain;
    infra::vedav::Pose pose;
    const auto rest = ResolveVedavLauncher(p, pose, plain);
    pose.gestureLauncherTurn = -30.0f;
    const auto turned = ResolveVedavLauncher(p, pose, plain);
    // The rear grip is the centre of the turn, so it must stay put while the barrel swings up by
    // 30 degrees.
    EXPECT_NEAR(turned.rearGrip.x, rest.rearGrip.x, 1e-4f);
    EXPECT_NEAR(turned.rearGrip.y, rest.rearGrip.y, 1e-4f);
    EXPECT_NEAR(Degrees(turned.direction), Degrees(rest.direction) - 30.0f, 1e-3f);
    pose.gestureLauncherOffset = {-2.0f, 3.0f};
    const auto moved = ResolveVedavLauncher(p, pose, plain);
    // The offset is added in world axes after the turn, so both points move by exactly (-2, 3).
    // Rotated along with the launcher it would become about (-0.23, 3.60).
    EXPECT_NEAR(moved.rearGrip.x, rest.rearGrip.x - 2.0f, 1e-4f);
    EXPECT_NEAR(moved.pivot.y, turned.pivot.y + 3.0f, 1e-4f);
}

// The aura's pulse and the glow alpha it gives a robot, at a few moments and
// slots, worked out by hand from the two sines: the default aura (0) glows
// from 212, a coloured one from 255, both at 0.84 + 0.16 of the pulse.
TEST(RobotAura, ThePulseAndTheGlowAlphaAtGivenMoments) {
    const struct {
        double time;
        int slot;
        float pulse;
        int defaultAlpha;
        int colouredAlpha;
    } moments[] = {{0.0, 0, 0.81f, 205, 247},
                   {0.5, 1, 0.8549398f, 207, 249},
                   {3.25, 2, 0.7229628f, 202, 243},
                   {-7.0, 15, 0.6251086f, 199, 239}};
    VedavSprites sprites;
    // The paint is worked out from numbers alone, so setting the flag is enough and no window or
    // texture is needed.
    sprites.loaded = true;
    for (const auto& m : moments) {
        SCOPED_TRACE(m.time);
        EXPECT_NEAR(application::AuraPulse(m.time, m.slot), m.pulse, 1e-6f);
        RenderPlayer p;
        p.playerId = m.slot;
        infra::render_internal::VedavAuraPaint paint;
        p.cosmetics.aura = 0;
        ASSERT_TRUE(infra::render_internal::ResolveVedavAuraPaint(p, sprites, m.time, paint));
        EXPECT_EQ(paint.color.a, m.defaultAlpha);
        EXPECT_EQ(paint.color.r, 0);
        // The colour is packed as red, green, blue from the high byte down, and the checks below
        // take it apart again.
        p.cosmetics.aura = 0xFF3050;
        ASSERT_TRUE(infra::render_internal::ResolveVedavAuraPaint(p, sprites, m.time, paint));
        EXPECT_EQ(paint.color.a, m.colouredAlpha);
        EXPECT_EQ(paint.color.r, 0xFF);
        EXPECT_EQ(paint.color.g, 0x30);
        EXPECT_EQ(paint.color.b, 0x50);
    }
}

}  // namespace
