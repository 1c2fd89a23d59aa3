/*
 * Advances the particles held in the render state and guards the limit on their number.
 * StepDebrisPool saves up frame time and spends it in whole steps, so the motion does not depend
 * on the frame rate. Each step moves all particles first and then removes the expired ones. The
 * remainder stays in debrisStepTime, which the drawing code reads to ease between steps.
 */
#include "infra/render/particles/debris_pool.h"

#include <algorithm>
#include <cmath>

#include "core/game_map.h"
#include "infra/render/state/render_state.h"

namespace infra::render_internal {
namespace {

// Three steps' worth: after a long stall the pool slows down instead of catching up.
constexpr float kMaxTakenPerFrame = 0.05f;
constexpr float kStepSlack = 0.000001f;
// 1 / (1/60) in single precision: the velocity of a step that moved that far.
constexpr float kStepRate = 59.999996f;
constexpr float kContactDifference = 0.01f;
constexpr float kWallSpinFactor = -0.72f;
constexpr float kFloorSpinFactor = 0.78f;
constexpr float kFloorLifeFactor = 0.96f;
constexpr float kFloorFriction = 0.82f;
constexpr float kRestingSpeed = 30.0f;

void StepParticle(DebrisParticle& p, const core::GameMap& map) {
    // Saved before anything changes, because drawing eases from this state to the new one.
    p.previousPosition = p.position;
    p.previousRotation = p.rotation;
    p.hasPrevious = true;
    p.life -= kDebrisStep;
    p.rotation += p.spin / 60.0f;
    // The velocity is updated before the move. At a gravity scale of 1 each step adds 420 / 60 = 7
    // units per second.
    p.velocity.y += p.gravityScale * kDebrisGravity / 60.0f;
    const core::Vec2 step{p.velocity.x / 60.0f, p.velocity.y / 60.0f};
    if (p.spark) {
        core::Vec2 hit{};
        core::Vec2 before{};
        if (map.IntersectLine(p.position, p.position + step, &hit, &before) != 0) {
            // The spark stays short of the terrain and is erased at the end of this same step.
            p.life = 0.0f;
        } else {
            p.position = p.position + step;
        }
        return;
    }
    core::Vec2 moved = step;
    map.MovePoint(&p.position, &moved, p.elasticity);
    // MovePoint may alter the movement, so the velocity is taken back from it. A difference from
    // the intended step on one axis is then read as a contact on that axis.
    p.velocity = {moved.x * kStepRate, moved.y * kStepRate};
    if (std::fabs(moved.x - step.x) > kContactDifference) p.spin *= kWallSpinFactor;
    // Holds for ceilings as well as floors. Each such contact also shortens the life, and a slow
    // rebound is cut to zero so that the piece settles.
    if (std::fabs(moved.y - step.y) > kContactDifference) {
        p.velocity.x *= kFloorFriction;
        p.spin *= kFloorSpinFactor;
        p.life *= kFloorLifeFactor;
        if (std::fabs(p.velocity.y) < kRestingSpeed) p.velocity.y = 0.0f;
    }
}

}  // namespace

bool AppendDebris(RenderState& state, const DebrisParticle& particle) {
    if (state.debris.size() >= kDebrisLimit) return false;
    state.debris.push_back(particle);
    return true;
}

size_t DebrisRoom(const RenderState& state) {
    return state.debris.size() >= kDebrisLimit ? 0 : kDebrisLimit - state.debris.size();
}

void ClearDebrisPool(RenderState& state) {
    state.debris.clear();
    state.debrisStepTime = 0.0f;
}

void StepDebrisPool(RenderState& state, float frameStep, const core::GameMap& map) {
    // A step that is not a number or runs backwards adds nothing.
    const float taken = frameStep > 0.0f ? std::min(frameStep, kMaxTakenPerFrame) : 0.0f;
    state.debrisStepTime += taken;
    // The slack lets a sum that rounding left just short of 1/60 count as a full step. A frame of
    // 0.04 s from empty runs two steps and keeps about 0.0067 s.
    while (state.debrisStepTime + kStepSlack >= kDebrisStep) {
        for (DebrisParticle& p : state.debris) StepParticle(p, map);
        // A life that is not a number goes too: it would never run out and hold its room for good.
        std::erase_if(state.debris, [](const DebrisParticle& p) { return !(p.life > 0.0f); });
        state.debrisStepTime -= kDebrisStep;
        // The slack can leave a tiny negative rest, which would make the drawing ease backwards.
        if (state.debrisStepTime <= 0.0f) {
            state.debrisStepTime = 0.0f;
            break;
        }
    }
}

}  // namespace infra::render_internal
