/*
 * Derives a robot's pose for the current frame from its player state and a small per-player
 * record. Each prepared frame advances the record's timers, compares the new motion with the
 * previous one to detect landings, jumps, shots and hits, and then builds the pose from those
 * timers. The pose is rebuilt from scratch, body first, then feet, then knees, and the gesture is
 * laid over it last. What carries over between frames is the record: clock, walk phase, squash,
 * cue timers, previous motion and gesture.
 */
#include "infra/render/robot/player_animation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "infra/render/robot/robot_gestures.h"
#include "infra/render/robot/robot_joints.h"
#include "infra/render/state/render_state.h"

namespace infra::render_internal {
namespace {

// Cue timers stop here, in seconds. It must stay above the longest cue, so that a capped timer
// means the cue is over.
constexpr float kCueCap = 10.0f;
constexpr float kThigh = 5.5f;
constexpr float kShin = 6.0f;
constexpr float kTeleportSquared = 65536.0f;  // a jump of 256 units restarts the record
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Storing the current motion as the previous one keeps the first comparison from seeing a false
// landing, shot or hit, and the capped timers start with all cues finished.
void Restart(vedav::Animation& a, const vedav::Motion& m) {
    a.previous = m;
    a.clock = 0.0;
    a.walkPhase = 0.0;
    a.sinceJump = a.sinceAirJump = a.sinceFire = a.sinceHit = kCueCap;
    a.squash = 0.0f;
    a.started = true;
}

// Fades linearly from 1 at the event to 0 at length seconds: 0.11 s into a 0.22 s cue gives 0.5.
// The length must not be zero.
float Cue(float since, float length) { return std::max(0.0f, 1.0f - since / length); }

}  // namespace

vedav::Motion VedavMotion(const RenderPlayer& player) {
    vedav::Motion m;
    m.position = player.position;
    m.velocity = player.velocity;
    m.grounded = player.grounded ? 1 : 0;
    m.active = player.alive && !player.hidden ? 1 : 0;
    m.isWinner = player.isWinner ? 1 : 0;
    m.hooked = player.hookState == 2 ? 1 : 0;
    m.airJumps = player.airJumps;
    m.fireTimer = player.fireTimer;
    m.health = player.health;
    return m;
}

core::Vec2 ResolveLookDirection(const RenderPlayer& player) {
    // An aim shorter than 0.1 is treated as none; the direction of travel then decides, and a
    // robot standing still looks right.
    if (core::LengthSquared(player.aim) > 0.01f) return core::Normalize(player.aim);
    return player.velocity.x < -0.1f ? core::Vec2{-1.0f, 0.0f} : core::Vec2{1.0f, 0.0f};
}

Color VedavPlayerAccent(const RenderPlayer& player) {
    static constexpr std::array<Color, 5> kOthers{{{244, 199, 111, 255},
                                                   {125, 180, 255, 255},
                                                   {168, 230, 206, 255},
                                                   {221, 157, 235, 255},
                                                   {242, 170, 114, 255}}};
    if (player.isLocal) return Color{255, 107, 98, 255};
    // Ids wrap around the five colours, so 7 takes the third; negative ids count as 0, which keeps
    // the index in range.
    return kOthers[static_cast<size_t>(std::max(player.playerId, 0) % 5)];
}

void PreparePlayerPose(const RenderPlayer& player, RenderState& state) {
    if (player.playerId < 0 || player.playerId >= static_cast<int>(state.playerAnimations.size())) return;
    PreparePlayerPose(player, state.playerAnimations[static_cast<size_t>(player.playerId)], state.frameStep);
}

void PreparePlayerPose(const RenderPlayer& player, vedav::Animation& a, float frameStep) {
    // Returns before touching the record, so a dead or hidden player keeps the old timers and the
    // last pose.
    if (player.playerId < 0 || player.playerId > 15 || !player.alive || player.hidden) return;
    // The cap keeps a long stall from advancing the animation by more than 0.1 s at once.
    const float dt = frameStep > 0.0f ? std::min(frameStep, 0.1f) : 0.0f;  // NaN counts as 0
    const vedav::Motion m = VedavMotion(player);
    if (!a.started || (!a.previous.active && m.active) ||
        core::LengthSquared(m.position - a.previous.position) > kTeleportSquared) {
        Restart(a, m);
    }

    a.clock += dt;
    // Timers advance before the events below are detected, so a cue that starts in this frame is
    // drawn at full strength.
    for (float* timer : {&a.sinceJump, &a.sinceAirJump, &a.sinceFire, &a.sinceHit}) *timer = std::min(*timer + dt, kCueCap);
    // Exponential decay makes the fade independent of the frame rate: about a fifth of the squash
    // is left after 0.1 s.
    a.squash *= std::exp(-16.0f * dt);

    const float vx = m.velocity.x, vy = m.velocity.y;
    // With a zero step the previous motion is also left alone, so a change arriving in such a
    // frame is still noticed in the next one that has time.
    if (dt > 0.0f && m.active) {
        const vedav::Motion& p = a.previous;
        // Uses the fall speed from before the contact: 325 units per second gives a squash of 0.5,
        // and 650 or more gives 1.
        if (!p.grounded && m.grounded) a.squash = std::clamp(p.velocity.y / 650.0f, 0.0f, 1.0f);
        if (!p.grounded && !m.grounded && m.airJumps < p.airJumps) a.sinceAirJump = 0.0f;
        // y grows downwards, so this asks for real upward speed; walking off a ledge starts no
        // jump cue.
        if (p.grounded && !m.grounded && vy < -30.0f) a.sinceJump = 0.0f;
        // A shot shows as the timer jumping up; its normal countdown never satisfies this.
        if (m.fireTimer > 0.25f && m.fireTimer > p.fireTimer + 0.12f) a.sinceFire = 0.0f;
        if (m.health < p.health - 0.01f) a.sinceHit = 0.0f;
        if (m.grounded && std::fabs(vx) > 18.0f) {
            // At 200 units per second the phase gains 9 radians a second, a full stride in about
            // 0.7 s. Wrapping at two pi is invisible because the phase is read through sine and
            // cosine.
            a.walkPhase = std::fmod(a.walkPhase + std::min(std::fabs(vx), 550.0f) * dt * 0.045, kTwoPi);
        }
        a.previous = m;
    }

    const float f = player.aim.x < 0.0f ? -1.0f : 1.0f;
    // Blends from standing to running between speeds 18 and 218, so 118 gives 0.5; in the air it
    // is 0.
    const float run = m.grounded ? std::clamp((std::fabs(vx) - 18.0f) / 200.0f, 0.0f, 1.0f) : 0.0f;
    const float idle = 1.0f - run;
    float lean = std::clamp(vx / 500.0f, -1.0f, 1.0f) * 8.0f;
    if (m.hooked && !m.grounded) lean *= 1.5f;
    const float airJumpCue = Cue(a.sinceAirJump, 0.22f);
    const float hurt = Cue(a.sinceHit, 0.18f);
    const float clock = static_cast<float>(a.clock);

    vedav::Pose& pose = a.pose;
    // Clears what the gesture wrote into the pose last frame, which would otherwise add up.
    pose = vedav::Pose{};
    pose.lean = lean;
    pose.headTilt = std::clamp(player.aim.y / 100.0f, -1.0f, 1.0f) * 5.0f * f + 0.45f * lean;
    if (player.isWinner) pose.headTilt += 5.0f * std::sin(5.0f * clock);
    pose.jumpCue = Cue(a.sinceJump, 0.12f);
    pose.airJumpCue = airJumpCue;
    pose.fireKick = Cue(a.sinceFire, 0.075f);
    // Half a sine over 0.2 s, peaking 0.1 s after the shot, so the kick swells and settles instead
    // of starting at its peak.
    pose.fireWave = a.sinceFire < 0.2f ? std::sin(a.sinceFire / 0.2f * std::numbers::pi_v<float>) : 0.0f;
    pose.hurt = hurt;
    pose.victoryWave = player.isWinner ? 0.7f + 0.3f * std::sin(5.0f * clock) : 0.0f;

    const float x = m.position.x, y = m.position.y;
    const float phase = static_cast<float>(a.walkPhase);
    const float bob = 0.25f * std::sin(2.5f * clock) * idle - std::fabs(std::sin(phase)) * run;
    // A hit pushes the body against its facing, the chest half as far again as the pelvis.
    const float shift = hurt * f;
    pose.pelvis = {x + 0.1f * lean - shift, y + 4.0f + bob + 2.0f * a.squash};
    pose.chest = {x + 0.12f * lean - 1.5f * shift, y - 10.5f + bob + 2.0f * a.squash - airJumpCue};
    pose.backHip = {pose.pelvis.x - 2.5f * f, pose.pelvis.y + 1.0f};
    pose.frontHip = {pose.pelvis.x + 2.5f * f, pose.pelvis.y + 1.0f};

    const float ground = y + 10.5f;
    if (m.grounded) {
        const float d = vx < 0.0f ? -1.0f : 1.0f;
        const auto foot = [&](float side, float footPhase) {
            // The foot swings along the direction of travel, not the facing, so running backwards
            // looks right. It is lifted while the cosine is positive, which is when the sine
            // carries it forward, and slides back on the ground in the other half.
            return core::Vec2{x + 4.0f * side * f + run * 5.5f * d * std::sin(footPhase),
                              ground - std::max(std::cos(footPhase), 0.0f) * run * 3.5f};
        };
        pose.backFoot = foot(-1.0f, phase);
        // Half a cycle apart, so one foot is lifted while the other is on the ground.
        pose.frontFoot = foot(1.0f, phase + std::numbers::pi_v<float>);
    } else {
        const float spread = 2.0f + 2.0f * airJumpCue;
        pose.backFoot = {x - 4.0f * f - f * spread, ground - (vy < 0.0f ? 2.0f : 3.0f) - 2.0f * airJumpCue};
        pose.frontFoot = {x + 4.0f * f + f * spread, ground - (vy < 0.0f ? 4.0f : 1.0f) - 2.0f * airJumpCue};
    }
    // Knees need the final hips and feet, so they are solved after both.
    pose.backKnee = vedav::SolveTwoBoneJoint(pose.backHip, pose.backFoot, kThigh, kShin, f);
    pose.frontKnee = vedav::SolveTwoBoneJoint(pose.frontHip, pose.frontFoot, kThigh, kShin, f);

    a.gesturePose = vedav::BlendGesture(a.gesture, player.emote, player.emoteStart, player.emoteClock,
                                        ResolveLookDirection(player).x);
    // Applied once the base pose is complete, since it modifies that pose.
    vedav::ApplyGesture(pose, m, a.gesturePose);
    a.posePrepared = true;
}

}  // namespace infra::render_internal
