/*
 * Draws the debris pool in two passes over the same vector, so the particles that need additive
 * blending share one switch of the blend mode. The time left over in the pool becomes the fraction
 * by which DrawParticle eases each particle from its previous state to its current one. What is
 * drawn thus trails the simulation by up to one step, in exchange for smooth motion at frame rates
 * other than 60 Hz.
 */
#include "infra/render/particles/debris_drawing.h"

#include <algorithm>
#include <cmath>

#include "infra/render/particles/debris_pool.h"
#include "infra/render/robot/render_helpers.h"
#include "infra/render/state/render_state.h"

namespace infra::render_internal {
namespace {

constexpr float kCullSizes = 4.0f;
constexpr float kStreakSpeed = 80.0f;
constexpr float kStreakPerSpeed = 0.012f;
constexpr float kMaxStreak = 8.0f;

// Clamped before the cast, since converting an out-of-range float to a byte is undefined.
unsigned char Scaled(unsigned char alpha, float fade) {
    return static_cast<unsigned char>(std::clamp(std::trunc(static_cast<float>(alpha) * fade), 0.0f, 255.0f));
}

void DrawParticle(const DebrisParticle& p, float t, const Rectangle& view) {
    core::Vec2 at = p.position;
    float rotation = p.rotation;
    // A particle that has not been stepped yet has no earlier state to ease from and is drawn
    // where it was spawned.
    if (p.hasPrevious) {
        at = p.previousPosition + (p.position - p.previousPosition) * t;
        rotation = p.previousRotation + (p.rotation - p.previousRotation) * t;
    }
    const float margin = kCullSizes * p.size;
    // Written as a negated overlap test so that a position that is not a number is culled too.
    if (!(view.x <= at.x + margin && view.x + view.width >= at.x - margin && view.y <= at.y + margin &&
          view.y + view.height >= at.y - margin)) {
        return;
    }
    const float fade = p.maxLife > 0.0f ? p.life / p.maxLife : 0.0f;
    const Color color{p.color.r, p.color.g, p.color.b, Scaled(p.color.a, fade)};
    if (!p.rounded) {
        // The origin is half the 2:1 rectangle's extent, so the chip is centred on its position
        // and turns about its middle.
        DrawRectanglePro(Rectangle{at.x, at.y, 2.0f * p.size, p.size}, Vector2{p.size, 0.5f * p.size}, rotation, color);
        return;
    }
    const float speed = std::sqrt(p.velocity.x * p.velocity.x + p.velocity.y * p.velocity.y);
    if (speed > kStreakSpeed) {
        // A speed of 500 gives a streak of 6 units; the cap takes over at about 667. The tail lies
        // against the velocity.
        const float length = std::min(kStreakPerSpeed * speed, kMaxStreak);
        const core::Vec2 tail = at - p.velocity * (length / speed);
        DrawLineEx(V(tail), V(at), 1.5f * p.size, color);
        // The head stays bright whatever the particle's own alpha.
        const Color head{p.color.r, p.color.g, p.color.b, Scaled(255, fade)};
        DrawWorldCircle(V(at), 0.8f * p.size, head);
        return;
    }
    DrawWorldCircle(V(at), p.size, color);
}

}  // namespace

void DrawDebrisParticles(const RenderState& state, const Rectangle& view) {
    // With 0.005 s left over, t is 0.3.
    const float t = state.debrisStepTime / kDebrisStep;
    bool sparks = false;
    for (const DebrisParticle& p : state.debris) {
        if (p.spark) {
            sparks = true;
            continue;
        }
        DrawParticle(p, t, view);
    }
    if (!sparks) return;
    BeginBlendMode(BLEND_ADDITIVE);
    for (const DebrisParticle& p : state.debris) {
        if (p.spark) DrawParticle(p, t, view);
    }
    EndBlendMode();
}

}  // namespace infra::render_internal
