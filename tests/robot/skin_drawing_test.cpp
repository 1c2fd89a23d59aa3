// The steps of a skinned robot's frame without a window: which clip plays,
// which frames and how far between them, the smoothed body of winged rigs,
// the wheel's angle and the arms' elbows.
#include <gtest/gtest.h>

#include <cmath>

#include "infra/render/robot/skin_player.h"

namespace {

namespace ri = infra::render_internal;

// Tests the steps that turn a player's state into a skinned robot's drawing, with rigs built in
// memory. The steps feed one another: ChooseSkinClip picks a clip and a time, ChooseSkinFrames
// turns a time into two frames and a fraction, SampleSkinBody blends two frames' stamps, and
// SmoothSkinSample eases a sample from call to call. The wheel angle and the elbow are computed
// beside that chain. Smoothing and the wheel keep state between calls, so the order of calls in
// those tests matters.
ri::SkinStamp Body(int sprite, float x, float rotation = 0.0f) {
    ri::SkinStamp s;
    s.sprite = sprite;
    s.position = {x, 0.0f};
    s.size = 10.0f;
    s.rotation = rotation;
    return s;
}

// Every clip of one frame with its own duration; the signature optional.
ri::SkinRig ClipRig(bool signature) {
    ri::SkinRig rig;
    const float durations[7] = {1.2f, 0.5f, 0.9f, 0.6f, 0.8f, 0.7f, 1.6f};
    for (int k = 0; k < 7; ++k) {
        // The signature is the last clip, so stopping here leaves it without frames, which the
        // choice treats as a clip that the rig lacks.
        if (k == ri::kSkinSignature && !signature) break;
        rig.clips[k].duration = durations[k];
        rig.clips[k].frames.resize(1);
        rig.clips[k].frames[0].stamps = {Body(1, 0.0f)};
    }
    return rig;
}

ri::RenderPlayer Grounded(float vx) {
    ri::RenderPlayer p;
    p.playerId = 2;
    p.grounded = true;
    p.velocity = {vx, 0.0f};
    return p;
}

TEST(SkinDrawing, ClipFollowsMotionEmoteAndVictory) {
    const ri::SkinRig rig = ClipRig(true), plain = ClipRig(false);
    infra::vedav::Animation animation;
    // The run clip is timed by walk phase, not by the clock: 4 pi of phase is one cycle, so phase
    // 1 gives about 0.08 of 0.5 s, or 0.04.
    animation.walkPhase = 1.0;
    struct Case {
        const char* name;
        ri::RenderPlayer player;
        const ri::SkinRig* rig;
        int clip;
        float time;
        bool special;
    };
    ri::RenderPlayer emote = Grounded(0.0f);
    emote.emote = 9;
    emote.emoteStart = 10.0;
    // 2.3 s into an emote of 2.4 s maps to 2.3 / 2.4 of the 1.6 s signature, about 1.53; at 2.4 s
    // the emote is over and idle returns.
    emote.emoteClock = 12.3;
    ri::RenderPlayer emoteOver = emote;
    emoteOver.emoteClock = 12.4;
    // A winner repeats the signature every 1.6 + 0.7 s: 5 s modulo 2.3 s leaves 0.4. Firing takes
    // the robot out of it.
    ri::RenderPlayer winner = Grounded(0.0f);
    winner.isWinner = true;
    ri::RenderPlayer firing = winner;
    firing.fireTimer = 0.3f;
    ri::RenderPlayer rising = Grounded(0.0f);
    rising.grounded = false;
    rising.velocity.y = -100.0f;
    ri::RenderPlayer falling = rising;
    falling.velocity.y = 40.0f;
    const double t = 5.0;
    const std::vector<Case> cases = {
        {"standing", Grounded(0.0f), &rig, ri::kSkinIdle, std::fmod(5.0f, 1.2f), false},
        {"moving at 18", Grounded(-18.0f), &rig, ri::kSkinIdle, std::fmod(5.0f, 1.2f), false},
        {"moving at 18.5", Grounded(18.5f), &rig, ri::kSkinRun, 1.0f / (4.0f * 3.14159265f) * 0.5f, false},
        {"emote 9 after 2.3 s", emote, &rig, ri::kSkinSignature, 2.3f / 2.4f * 1.6f, true},
        {"emote 9 after 2.4 s", emoteOver, &rig, ri::kSkinIdle, std::fmod(5.0f, 1.2f), false},
        {"a winner", winner, &rig, ri::kSkinSignature, std::fmod(5.0f, 1.6f + 0.7f), true},
        {"a winner firing", firing, &rig, ri::kSkinIdle, std::fmod(5.0f, 1.2f), false},
        {"a winner without a signature", winner, &plain, ri::kSkinIdle, std::fmod(5.0f, 1.2f), false},
        {"rising", rising, &rig, ri::kSkinJump, 0.68f, false},
        {"falling", falling, &rig, ri::kSkinJump, 0.84f, false},
    };
    for (const Case& c : cases) {
        const ri::SkinClipChoice choice = ri::ChooseSkinClip(*c.rig, c.player, &animation, t, false);
        EXPECT_EQ(choice.clip, c.clip) << c.name;
        EXPECT_NEAR(choice.time, c.time, 1e-4f) << c.name;
        EXPECT_EQ(choice.special, c.special) << c.name;
    }
    // In the air after an air jump with none left, the double jump plays.
    ri::RenderPlayer air = rising;
    air.airJumps = 0;
    animation.sinceAirJump = 0.3f;
    EXPECT_EQ(ri::ChooseSkinClip(rig, air, &animation, t, false).clip, ri::kSkinDoubleJump);
    EXPECT_NEAR(ri::ChooseSkinClip(rig, air, &animation, t, false).time, 0.89f, 1e-5f);
    animation.sinceAirJump = 10.0f;
    // On the ground a leftover squash plays the end of the jump clip. The time grows as the squash
    // shrinks: 1.14 - 0.065 * ln(0.05) is about 1.335, so the landing moves forward as the body
    // recovers.
    animation.squash = 0.05f;
    EXPECT_EQ(ri::ChooseSkinClip(rig, Grounded(0.0f), &animation, t, false).clip, ri::kSkinJump);
    EXPECT_NEAR(ri::ChooseSkinClip(rig, Grounded(0.0f), &animation, t, false).time, 1.14f - 0.065f * std::log(0.05f), 1e-5f);
}

TEST(SkinDrawing, ShowcaseLoopRunsItsSegmentsInOrder) {
    const ri::SkinRig rig = ClipRig(true);
    // 0.85 idle, 1.6 signature, 0.7 idle, 0.8 aim, 0.7 edge, 0.6 double jump, 1.55 idle: 6.8 s.
    // An idle segment longer than the idle clip holds its last frame rather
    // than starting the clip again.
    struct Case {
        double time;
        int clip;
        float at;
    };
    // The segments start at 0, 0.85, 2.45, 3.15, 3.95, 4.65 and 5.25. Time 4.8 is thus 0.15 into
    // the double jump, 6.7 is 1.45 into the last idle, past its clip's 1.2 s, and 7.75 wraps to
    // 0.95. A negative time counts as the start.
    for (const Case& c : {Case{-1.0, ri::kSkinIdle, 0.0f}, Case{0.5, ri::kSkinIdle, 0.5f}, Case{0.95, ri::kSkinSignature, 0.1f},
                          Case{2.5, ri::kSkinIdle, 0.05f}, Case{3.3, ri::kSkinAim, 0.15f}, Case{4.0, ri::kSkinEdge, 0.05f},
                          Case{4.8, ri::kSkinDoubleJump, 0.15f}, Case{6.7, ri::kSkinIdle, 1.45f},
                          Case{6.8 + 0.95, ri::kSkinSignature, 0.1f}}) {
        const ri::SkinClipChoice choice = ri::ChooseSkinClip(rig, Grounded(0.0f), nullptr, c.time, true);
        EXPECT_EQ(choice.clip, c.clip) << c.time;
        EXPECT_NEAR(choice.time, c.at, 1e-4f) << c.time;
        EXPECT_TRUE(choice.special);
    }
}

TEST(SkinDrawing, FramePairAndFraction) {
    ri::SkinClip clip;
    clip.duration = 1.0f;
    clip.frames.resize(1);
    for (float t : {0.0f, 0.4f, 1.0f, 3.0f}) {
        const ri::SkinFramePair one = ri::ChooseSkinFrames(clip, t);
        EXPECT_EQ(one.first, 0);
        EXPECT_EQ(one.second, 0);
        EXPECT_EQ(one.fraction, 0.0f);
    }
    clip.frames.resize(5);
    // Five frames span the duration with four gaps, so 0.6 * 4 = 2.4 lies between frames 2 and 3
    // at 0.4.
    const ri::SkinFramePair mid = ri::ChooseSkinFrames(clip, 0.6f);
    EXPECT_EQ(mid.first, 2);
    EXPECT_EQ(mid.second, 3);
    EXPECT_NEAR(mid.fraction, 0.4f, 1e-5f);
    // Past the end both indices stay on the last frame, which is what holds a clip still in the
    // showcase's long idle.
    const ri::SkinFramePair end = ri::ChooseSkinFrames(clip, 2.0f);
    EXPECT_EQ(end.first, 4);
    EXPECT_EQ(end.second, 4);
}

TEST(SkinDrawing, BodySamplePairsMatchingStampsOnly) {
    ri::SkinFrame a, b;
    // Sprite 12 is left out before pairing, so the lists compared are 1, 0, 4 and 1, 5, 4. Pairing
    // by raw index would set 4 against nothing.
    a.stamps = {Body(1, 0.0f, 350.0f), Body(12, 5.0f), Body(0, 2.0f), Body(4, 0.0f)};
    b.stamps = {Body(1, 10.0f, 10.0f), Body(5, 4.0f), Body(4, 8.0f)};
    const ri::SkinSample s = ri::SampleSkinBody(a, b, 0.5f);
    ASSERT_EQ(s.count, 3);  // the patch is not a body stamp
    EXPECT_FLOAT_EQ(s.stamps[0].position.x, 5.0f);
    // 350 to 10 degrees is a turn of 20, whose middle is 0; blending the plain numbers would give
    // 180.
    EXPECT_NEAR(std::fmod(s.stamps[0].rotation + 360.0f, 360.0f), 0.0f, 1e-3f) << "the short way round";
    EXPECT_FLOAT_EQ(s.stamps[1].position.x, 2.0f) << "head against shin: frame A's";
    EXPECT_FLOAT_EQ(s.stamps[2].position.x, 4.0f) << "the third body stamps pair up";
}

TEST(SkinDrawing, SmoothingBlendsSmallStepsAndSnapsAfterAGap) {
    ri::SkinRig rig;
    infra::vedav::Animation animation;
    ri::SkinSample first, moved;
    first.count = moved.count = 1;
    first.stamps[0] = Body(1, 0.0f);
    moved.stamps[0] = Body(1, 10.0f);
    ri::SkinSmoothing state;
    EXPECT_TRUE(ri::SmoothSkinSample(state, first, &animation, &rig, 0, 1.0, 1.0f));
    // The call returns true when it takes the new sample as it is and false when it blends from
    // the stored one. Here 0.05 s moves x by 1 - exp(-1.2), about 0.70 of the way to 10.
    EXPECT_FALSE(ri::SmoothSkinSample(state, moved, &animation, &rig, 0, 1.05, 1.0f));
    const float k = 1.0f - std::exp(-24.0f * 0.05f);
    EXPECT_NEAR(state.sample.stamps[0].position.x, 10.0f * k, 1e-3f);
    EXPECT_TRUE(ri::SmoothSkinSample(state, first, &animation, &rig, 0, 1.35, -1.0f)) << "a 0.3 s jump";
    EXPECT_EQ(state.sample.stamps[0].position.x, 0.0f);
    EXPECT_EQ(state.facing, -1.0f);
    EXPECT_TRUE(ri::SmoothSkinSample(state, moved, &animation, &rig, 0, 1.3, 1.0f)) << "the clock went back";
    EXPECT_TRUE(ri::SmoothSkinSample(state, first, &animation, &rig, 7, 1.31, 1.0f)) << "a new key";
    // A flip change takes the new stamp; another sprite keeps the old one.
    ri::SkinSample flipped = first, other = first;
    flipped.stamps[0].flip = true;
    flipped.stamps[0].position.x = 4.0f;
    other.stamps[0].sprite = 0;
    other.stamps[0].position.x = 9.0f;
    // A stamp of another sprite has no match to blend with, so the stored one remains. The changed
    // flip further down keeps the sprite but goes straight to x = 4, with no blending between
    // mirrored poses.
    EXPECT_FALSE(ri::SmoothSkinSample(state, other, &animation, &rig, 7, 1.32, 1.0f));
    EXPECT_EQ(state.sample.stamps[0].sprite, 1);
    EXPECT_FALSE(ri::SmoothSkinSample(state, flipped, &animation, &rig, 7, 1.33, 1.0f));
    EXPECT_EQ(state.sample.stamps[0].position.x, 4.0f);
}

TEST(SkinDrawing, WheelTurnsWithSpeedButNotInSpecialClips) {
    ri::SkinRig rig;
    ri::RenderPlayer player = Grounded(300.0f);
    EXPECT_EQ(ri::SkinWheelAngle(rig, player, nullptr, 1.0, false), 0.0) << "no wheel";
    rig.wheelWidth = 10.0f;
    EXPECT_NEAR(ri::SkinWheelAngle(rig, player, nullptr, 0.5, false), 0.5 * 300.0 * 0.021, 1e-9);
    EXPECT_EQ(ri::SkinWheelAngle(rig, player, nullptr, 0.5, true), 0.0) << "the signature shows it unturned";
    infra::vedav::Animation animation;
    double last = 0.0;
    // Thirty-one calls make thirty steps of 1/60 s. The rotor's spin builds up from rest, so the
    // angle must stay below the 3.15 that full speed would give.
    for (int i = 0; i <= 30; ++i) {
        animation.clock = 2.0 + i / 60.0;
        last = ri::SkinWheelAngle(rig, player, &animation, animation.clock, false);
    }
    // Spin 6.3 rad/s approached at rate 17 over half a second.
    EXPECT_GT(last, 2.0);
    EXPECT_LT(last, 0.5 * 6.3);
    animation.clock += 0.3;  // a gap restarts the rotor
    EXPECT_EQ(ri::SkinWheelAngle(rig, player, &animation, animation.clock, false), 0.0);
}

TEST(SkinDrawing, ElbowBendsAwayFromTheFacing) {
    const core::Vec2 shoulder{0.0f, 0.0f};
    const core::Vec2 right = ri::SkinElbow(shoulder, {0.0f, 12.0f}, 8.0f, 9.0f, 1.0f);
    const core::Vec2 left = ri::SkinElbow(shoulder, {0.0f, 12.0f}, 8.0f, 9.0f, -1.0f);
    // Distances 8 and 9 to shoulder and hand put the elbow near (-6, 5.3) when facing right; the
    // other facing takes the mirrored solution.
    EXPECT_NEAR(std::hypot(right.x, right.y), 8.0f, 1e-4f);
    EXPECT_NEAR(std::hypot(right.x, right.y - 12.0f), 9.0f, 1e-4f);
    EXPECT_LT(right.x, 0.0f);
    EXPECT_NEAR(left.x, -right.x, 1e-5f);
    const core::Vec2 far = ri::SkinElbow(shoulder, {40.0f, 0.0f}, 8.0f, 9.0f, 1.0f);
    EXPECT_NEAR(far.x, 8.0f, 1e-4f) << "out of reach: straight toward the hand";
    // With both points equal there is no direction to normalise; the result need only be finite,
    // in no fixed place.
    const core::Vec2 same = ri::SkinElbow(shoulder, shoulder, 8.0f, 9.0f, 1.0f);
    EXPECT_TRUE(std::isfinite(same.x) && std::isfinite(same.y));
}

}  // namespace
