#pragma once
// The motion of a winged robot's wings: how far they spread and tilt with
// the robot's speed, the flap when it takes off or air-jumps, the lagging
// tip that bends them, and how far they fold on the ground.
#include <cstdint>

#include "core/vec2.h"

namespace infra::render_internal {

struct WingMotionInput {
    core::Vec2 velocity{};
    uint8_t grounded = 0;
    uint8_t flags = 0;  // bit 0 jump held, bit 1 air jump
    int32_t key = 0;
};

struct WingMotionOutput {
    float spread = 0.0f;
    float tilt = 0.0f;          // -1..1
    float flapAngle = 0.0f;     // degrees, scaled by the airborne weight
    float flapLagAngle = 0.0f;  // the same 0.027 s late
    float fold = 0.0f;          // 1 on the ground
};

// The flap curves in degrees at t seconds since the flap began: the take-off
// flap and the stronger air-jump flap; both end at 0.36 s.
float WingTakeoffFlap(float t);
float WingAirJumpFlap(float t);

struct WingMotion {
    WingMotionInput last{};
    WingMotionOutput out{};
    double lastClock = 0.0;
    float flapTimeA = 1.0f;  // seconds since each flap began, 1 when idle
    float flapTimeB = 1.0f;
    float takeoffWindow = 0.0f;
    float airborne = 0.0f;
    bool initialized = false;
    bool airFlapUsed = false;

    // Advances to the clock; a new key or a clock that goes back or jumps by
    // more than 0.25 s restarts the model at its targets.
    WingMotionOutput Update(const WingMotionInput& input, double clock);
};

}  // namespace infra::render_internal
