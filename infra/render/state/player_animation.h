#pragma once
// The jointed pose of the default robot and the per-player record that
// produces it frame by frame: the motion seen last frame, the cue timers, the
// walk phase and the emote gesture's blend state. Sixteen records, one per
// player slot, live in the render state; the code is in infra/render/robot/.
#include <array>
#include <cstdint>

#include "core/vec2.h"

namespace infra::vedav {

inline constexpr int kGestureChannels = 18;

// What the pose reads of a player's simulation view.
struct Motion {
    core::Vec2 position{};
    core::Vec2 velocity{};
    uint8_t grounded = 0;
    uint8_t active = 0;  // alive and not hidden
    uint8_t isWinner = 0;
    uint8_t hooked = 0;  // the hook holds on to something
    int32_t airJumps = 0;
    float fireTimer = 0.0f;
    float health = 0.0f;
};

// "Back" and "front" name the legs away from and towards the facing side.
struct Pose {
    core::Vec2 pelvis{};
    core::Vec2 chest{};  // top of the torso, where the head sits
    core::Vec2 backHip{};
    core::Vec2 frontHip{};
    core::Vec2 backKnee{};
    core::Vec2 frontKnee{};
    core::Vec2 backFoot{};
    core::Vec2 frontFoot{};
    float lean = 0.0f;      // degrees
    float headTilt = 0.0f;  // degrees
    float jumpCue = 0.0f;
    float airJumpCue = 0.0f;
    float fireWave = 0.0f;
    float fireKick = 0.0f;
    float hurt = 0.0f;
    float victoryWave = 0.0f;
    core::Vec2 gestureHand{};
    core::Vec2 gestureLauncherOffset{};
    float gestureWeight = 0.0f;
    float gestureLauncherTurn = 0.0f;  // degrees
};

// The eighteen gesture channels: c0 weight, c1 body spin (degrees), c2 and c3
// the body offsets y and x, c4 lift, c5 and c6 added to (lean, headTilt),
// c7 and c8 head offset, c9 launcher turn, c10 and c11 launcher offset,
// c12 and c13 hand point, c14 to c17 the back and front foot targets, all
// relative to the robot's position.
struct GesturePose {
    std::array<float, kGestureChannels> c{};
};

struct GestureAnimation {
    uint8_t emote = 0;
    double start = 0.0;
    double blendStart = 0.0;
    float facing = 1.0f;
    GesturePose from{};
    GesturePose last{};
};

struct Animation {
    Motion previous{};
    bool started = false;
    double clock = 0.0;
    double walkPhase = 0.0;  // radians, 0..2 pi
    float sinceJump = 10.0f;
    float sinceAirJump = 10.0f;
    float sinceFire = 10.0f;
    float sinceHit = 10.0f;
    float squash = 0.0f;
    GestureAnimation gesture{};
    Pose pose{};
    GesturePose gesturePose{};
    bool posePrepared = false;
};

}  // namespace infra::vedav
