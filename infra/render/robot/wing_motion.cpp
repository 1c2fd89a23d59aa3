/*
 * Turns a robot's speed, ground contact and jump flags into smoothed wing values. Update compares
 * the input with the previous one to start flaps, then eases its outputs toward their targets by
 * the elapsed time, so it relies on a clock that moves forward in small steps.
 */
#include "infra/render/robot/wing_motion.h"

#include <algorithm>
#include <cmath>

namespace infra::render_internal {
namespace {

constexpr float kFlapEnd = 0.36f;
constexpr float kLag = 0.027f;

float Smooth(float x) { return x * x * (3.0f - 2.0f * x); }

// Dips to -20, swings up by rise, then eases from fall to 0. The pieces join only if fall equals
// rise - 20, as with 78 and 58.
float Flap(float t, float rise, float fall) {
    if (t <= 0.0f || t >= kFlapEnd) return 0.0f;
    if (t < 0.037f) return -20.0f * Smooth(t / 0.037f);
    if (t < 0.123f) return rise * Smooth((t - 0.037f) / 0.086f) - 20.0f;
    return fall - fall * Smooth((t - 0.123f) / 0.237f);
}

}  // namespace

float WingTakeoffFlap(float t) { return Flap(t, 78.0f, 58.0f); }
float WingAirJumpFlap(float t) { return Flap(t, 98.0f, 78.0f); }

WingMotionOutput WingMotion::Update(const WingMotionInput& input, double clock) {
    const bool grounded = input.grounded != 0;
    const float run = 0.18f * std::min(std::fabs(input.velocity.x) / 650.0f, 1.0f);
    const float spreadTarget =
        grounded ? run + 0.12f : run + 0.23f + 0.44f * std::clamp((input.velocity.y - 40.0f) / 450.0f, 0.0f, 1.0f);
    const float tiltTarget = std::clamp(input.velocity.x / 540.0f, -1.0f, 1.0f);
    const double step = clock - lastClock;
    if (!initialized || input.key != last.key || step < 0.0 || step > 0.25) {
        initialized = true;
        last = input;
        lastClock = clock;
        flapTimeA = flapTimeB = 1.0f;
        takeoffWindow = 0.0f;
        airFlapUsed = (input.flags & 2u) != 0;
        out.spread = spreadTarget;
        out.tilt = tiltTarget;
        out.flapAngle = out.flapLagAngle = 0.0f;
        airborne = grounded ? 0.0f : 1.0f;
        out.fold = 1.0f - airborne;
        return out;
    }
    // A repeated clock leaves last untouched, so a flag change is still noticed at the next step.
    if (step == 0.0) return out;
    const float dt = static_cast<float>(step);
    flapTimeA = std::min(flapTimeA + dt, 1.0f);
    flapTimeB = std::min(flapTimeB + dt, 1.0f);
    takeoffWindow = std::max(takeoffWindow - dt, 0.0f);
    const uint8_t rising = input.flags & static_cast<uint8_t>(~last.flags);
    const bool jumpHeld = (input.flags & 1u) != 0;
    float rate = 9.0f;
    if (grounded) {
        airFlapUsed = false;
        if (!jumpHeld) {
            takeoffWindow = 0.0f;
        } else if (rising & 1u) {
            // A jump pressed on the ground can still start the flap if the robot leaves it shortly
            // afterwards with jump held.
            takeoffWindow = 0.075f;
        }
    } else {
        // One air flap per flight; touching the ground allows the next.
        if ((rising & 2u) && !airFlapUsed) {
            flapTimeB = 0.0f;
            airFlapUsed = true;
        } else if (last.grounded && input.velocity.y < -30.0f &&
                   ((rising & 1u) || (takeoffWindow > 0.0f && jumpHeld))) {
            flapTimeA = 0.0f;
        }
        takeoffWindow = 0.0f;
        rate = 12.0f;
    }
    last = input;
    lastClock = clock;
    // The exponential makes the easing independent of how the time is divided into steps.
    out.spread = spreadTarget + (out.spread - spreadTarget) * std::exp(-rate * dt);
    out.tilt = tiltTarget + (out.tilt - tiltTarget) * std::exp(-10.0f * dt);
    const float a = grounded ? 0.0f : 1.0f;
    airborne = a + (airborne - a) * std::exp(-26.0f * dt);
    // Overlapping flaps add up, so the sum is limited to 90; the airborne weight fades a flap out
    // on landing.
    out.flapAngle = std::clamp(WingTakeoffFlap(flapTimeA) + WingAirJumpFlap(flapTimeB), -30.0f, 90.0f) * airborne;
    out.flapLagAngle =
        std::clamp(WingTakeoffFlap(flapTimeA - kLag) + WingAirJumpFlap(flapTimeB - kLag), -30.0f, 90.0f) * airborne;
    out.fold = 1.0f - airborne;
    return out;
}

}  // namespace infra::render_internal
