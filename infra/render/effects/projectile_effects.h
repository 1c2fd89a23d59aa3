#pragma once
// The per-frame turn of the authoritative projectiles and explosions into the
// renderer's effect state: trails laid at 60 Hz, drawn headings turned
// smoothly, explosion instances with their open side, the surface impact
// history, camera shake and the chromatic boost, the trail sparks and the
// debris step, and the shot, impact and explosion sounds. Main thread only.
#include <cstdint>

#include "core/vec2.h"
#include "raylib_core/raylib.h"

namespace core {
struct GameMap;
struct ProjectileSnapshot;
struct GameState;
struct Position;
}  // namespace core

namespace infra::render_internal {

struct RenderState;
struct RocketVisualState;

// Where the effects' sounds go; the game plays them through its sound packs.
struct ProjectileSounds {
    void (*shot)(core::Vec2 position, bool enemy) = nullptr;
    void (*impact)(core::Vec2 position, bool enemy) = nullptr;
    void (*explosion)(core::Vec2 position, bool enemy) = nullptr;
};
// The game's sounds, or none while they are held.
const ProjectileSounds& GameProjectileSounds();
// Holds the game's projectile sounds back, for frames no player hears.
void HoldProjectileSounds(bool held);

inline constexpr float kTrailSampleLife = 0.22f;
inline constexpr float kTrailBehind = 8.45f;  // units behind the projectile a sample is laid
inline constexpr float kExplosionInstanceLife = 1.35f;

// frameStep: the world frame's step; one that is not above 0 counts as 0.
// localPlayer tells the player's own sounds from an enemy's; positions is not read.
void UpdateProjectileEffects(const core::GameState& game, float frameStep, int localPlayer,
                             const core::Position* positions, RenderState& state,
                             const ProjectileSounds& sounds = GameProjectileSounds());

// The point 12 units out of the surface an explosion at `position` touches,
// probed in eight directions, or `position` itself in open air or far out.
core::Vec2 FindExplosionOpenPoint(const core::GameMap& map, core::Vec2 position);

// The owner's grenade colourway; an owner outside 0..15 or a byte above 15 reads as 0.
uint8_t OwnerColorway(const RenderState& state, int32_t owner);

// The accent of a colourway (above 15 reads as 0), opaque.
Color ColorwayAccent(int colorway);

// The direction a projectile is drawn along: its drawn heading when the
// visual state matches its serial and owner, else its flight, else +x.
core::Vec2 ProjectileDirection(const core::ProjectileSnapshot& projectile, const RocketVisualState& visual);

// Forgets every trail, heading, slot memory, explosion and impact.
void ResetProjectileEffects(RenderState& state);
// Particles switched off: the trails and their untaken emission time go.
void ClearProjectileTrails(RenderState& state);

// The projectile pass: the rockets of the game state's projectiles.
void DrawPlasmaProjectiles(RenderState& state, const core::GameState& game, const Rectangle& view, float time);

}  // namespace infra::render_internal
