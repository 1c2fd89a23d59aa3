#pragma once
// Projectiles in flight as small metal rockets with a living exhaust plume in
// their owner's colours: one 112 x 80 quad per projectile whose look the
// rocket program computes per pixel from data packed into the quad's colour,
// drawn as hulls and then as additive plumes, each pass over the part of the
// quad where it paints; a few triangles without it.
#include <array>
#include <cstdint>
#include <string>

#include "core/match_records.h"
#include "infra/render/state/projectile_effects.h"
#include "raylib_core/raylib.h"

namespace core {
struct GameState;
struct Position;
}  // namespace core

namespace infra::render_internal {

struct RenderState;

inline constexpr float kRocketQuadWidth = 112.0f;
inline constexpr float kRocketQuadHeight = 80.0f;
inline constexpr float kRocketCullMargin = 70.0f;

// The fitting room's look of one projectile slot: its colourway and how many
// units of the rocket have left the muzzle (56 or more: all of it).
struct PlasmaInstanceStyle {
    uint8_t skin = 0;
    float emergence = 56.0f;
};

using ProjectileTable = std::array<core::ProjectileSnapshot, core::kMaxProjectileSnapshots>;

// The quad's colour as the rocket program reads it: red the plume's phase
// from the identifier, green and blue the body-local forward and sideways
// speeds, alpha the heading.
Color EncodeRocketQuad(uint32_t identifier, core::Vec2 velocity, core::Vec2 direction);

// styles: 64 per-slot looks of the fitting room, or null in play (the
// owner's grenade colourway).
void DrawPlasmaInstances(RenderState& state, const ProjectileTable& projectiles,
                         const std::array<RocketVisualState, kProjectileSlots>& visuals, const Rectangle& view,
                         float time, const PlasmaInstanceStyle* styles);

// The world pass of the projectiles; localPlayer and positions are not read.
void DrawProjectilePass(const core::GameState& game, int localPlayer, const core::Position* positions,
                        RenderState& state, float time, const Rectangle& view);

// The rocket program's text, with its palette marker; and the text of one of
// its two passes alone (0 the hulls, 1 the plumes), which reads no "u_pass".
const char* RocketProgramSource();
std::string RocketPassProgramSource(int pass);

}  // namespace infra::render_internal
