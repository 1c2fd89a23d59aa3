#pragma once
// Explosion bursts: a white-hot flash and up to 128 embers, sparks and motes
// in the owner's colours thrown away from the struck surface. Nothing is kept
// per particle: every quad is a function of the instance's seed, open side
// and age, recomputed each frame.
#include <array>
#include <vector>

#include "core/vec2.h"
#include "infra/render/state/projectile_effects.h"
#include "raylib_core/raylib.h"

namespace infra::render_internal {

struct RenderState;

inline constexpr int kBurstParticles = 128;
inline constexpr int kReducedBurstParticles = 24;  // with particles switched off
inline constexpr float kFlashLife = 0.38f;
inline constexpr float kExplosionCullMargin = 360.0f;

// Shapes of the explosion program, by the integral part of u.
enum ExplosionShape : int { kRoundMote = 0, kDiamondMote = 1, kStarMote = 2, kFlash = 3 };

struct ExplosionQuad {
    int particle = -1;  // -1 for the flash
    int shape = kRoundMote;
    core::Vec2 centre{};
    float width = 0.0f;
    float height = 0.0f;
    float rotation = 0.0f;  // degrees
    Color color{};
};

// Appends the visible quads of one instance for a particle budget of 128 or
// fewer: a reduced burst draws the even subset floor(k * 128 / budget).
void BuildExplosionQuads(const ExplosionRenderState& instance, int budget, const Rectangle& view,
                         std::vector<ExplosionQuad>& out);

// The active instances inside the view grown by 360 units, with the shape
// program, or as plain circles and bars when it did not build.
void DrawExplosionInstances(RenderState& state, const Rectangle& view,
                            const std::array<ExplosionRenderState, kExplosionInstances>& instances);

}  // namespace infra::render_internal
