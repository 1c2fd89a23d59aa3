#pragma once
// A soft additive glow on fresh explosions and on every projectile in
// flight, in the colours of the player they belong to: one pre-blurred glow
// sprite per light in world space instead of a screen-wide bloom.
#include "raylib_core/raylib.h"

namespace core {
struct GameState;
struct Position;
}  // namespace core

namespace infra::render_internal {

struct RenderState;

inline constexpr float kExplosionGlowLife = 0.075f;
inline constexpr Color kPlasmaCyan{12, 210, 255, 255};

// pulse in 0..1 breathes the projectile glow; localPlayer and positions are not read.
void DrawBloomPass(const core::GameState& game, int localPlayer, const core::Position* positions,
                   const RenderState& state, float pulse, const Rectangle& view);

}  // namespace infra::render_internal
