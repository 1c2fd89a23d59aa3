/*
 * Draws additive glow sprites for the explosions and projectiles near the view. The game state
 * supplies the projectiles, while the render state supplies the explosions, the sprite assets and
 * the owners' colours. Blending is switched on once around both loops and nothing returns in
 * between, so the mode is ended on every path.
 */
#include "infra/render/effects/bloom_pass.h"

#include <algorithm>
#include <cmath>

#include "core/game_state.h"
#include "infra/render/effects/projectile_effects.h"
#include "infra/render/robot/player_renderer.h"
#include "infra/render/state/render_state.h"

namespace infra::render_internal {
namespace {

constexpr float kExplosionGlowRadius = 37.5f;
constexpr float kExplosionGlowAlpha = 65.0f;
constexpr float kExplosionGlowHalf = 450.0f;
constexpr float kProjectileGlowRadius = 22.0f;
constexpr float kProjectileGlowAlpha = 25.0f;
constexpr float kProjectileGlowHalf = 28.0f;

// Edges that only touch count as inside: with half 28, a projectile at x = -28 still passes for a
// view that starts at x = 0.
bool SquareInView(const Rectangle& view, core::Vec2 centre, float half) {
    return centre.x - half + 2.0f * half >= view.x && view.x + view.width >= centre.x - half &&
           centre.y - half + 2.0f * half >= view.y && view.y + view.height >= centre.y - half;
}

Color WithAlpha(Color c, float alpha) {
    // The clamp comes before the cast because converting a float outside the byte's range is
    // undefined.
    c.a = static_cast<unsigned char>(std::clamp(std::trunc(alpha), 0.0f, 255.0f));
    return c;
}

// A CLASSIC owner's projectile glows in the plasma cyan rather than its accent.
Color ProjectileGlowColor(const RenderState& state, int32_t owner) {
    if (owner < 0 || owner >= static_cast<int32_t>(state.loadouts.size())) return kPlasmaCyan;
    const uint8_t colorway = state.loadouts[static_cast<size_t>(owner)].grenadeSkin;
    return colorway == 0 ? kPlasmaCyan : ColorwayAccent(colorway);
}

}  // namespace

void DrawBloomPass(const core::GameState& game, int /*localPlayer*/, const core::Position* /*positions*/,
                   const RenderState& state, float pulse, const Rectangle& view) {
    BeginBlendMode(BLEND_ADDITIVE);
    for (const ExplosionRenderState& e : state.projectileEffects.explosions) {
        if (!e.active || !SquareInView(view, e.position, kExplosionGlowHalf)) continue;
        // Falls from 1 to 0 over 0.075 s and is squared below: at age 0.0375 the fade is 0.5 and
        // the alpha 65 * 0.25, cut to 16.
        const float fade = std::max(0.0f, 1.0f - e.age / kExplosionGlowLife);
        if (!(fade > 0.0f)) continue;
        const Color colour = ColorLerp(ColorwayAccent(e.colorway), WHITE, 0.5f);
        DrawGlowCircle(state.assets, e.position, kExplosionGlowRadius,
                       WithAlpha(colour, kExplosionGlowAlpha * fade * fade));
    }
    for (const core::ProjectileSnapshot& p : game.projectiles) {
        if (!p.active || !SquareInView(view, p.position, kProjectileGlowHalf)) continue;
        DrawGlowCircle(state.assets, p.position, kProjectileGlowRadius,
                       WithAlpha(ProjectileGlowColor(state, p.ownerId), kProjectileGlowAlpha * pulse));
    }
    EndBlendMode();
}

}  // namespace infra::render_internal
