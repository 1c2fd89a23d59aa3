#pragma once

#include <cstdint>

#include "core/game_state.h"

namespace core {

// The one projectile kind, the grenade.
inline constexpr float kGrenadeLaunchSpeed = 1000.0f;  // units per second along the aim
inline constexpr float kGrenadeGravity = 1400.0f;      // units per second squared, downwards
inline constexpr float kGrenadeLifeTime = 2.0f;        // seconds
inline constexpr float kGrenadeColliderRadius = 5.0f;  // drawn only; contacts use the player radius
inline constexpr float kFireCooldown = 0.5f;           // seconds after every shot
inline constexpr int32_t kMagazineSize = 5;
inline constexpr float kMagazineReloadTime = 1.5f;  // after the last shot

// Where a projectile launched now from `position` with `velocity` is after `t`
// seconds of fixed 0.02 s steps (gravity joins the velocity before each move).
Vec2 GrenadePositionAtTime(Vec2 position, Vec2 velocity, float t);

namespace ecs_internal {

// The first thing a projectile meets on one segment of its flight.
struct ProjectileContact {
    Vec2 point{};
    float t = 1.0f;         // fraction of the tested segment, 0..1
    int32_t playerId = -1;  // the player hit, -1 for terrain
    bool hit = false;
};

// The terrain the segment from `from` to `to` meets first.
ProjectileContact FindTerrainContact(GameMap const& map, Vec2 from, Vec2 to);

// Lets an earlier hit on a living player other than `ownerId` replace `contact`.
// Each robot's own motion during the step counts; among equally early players
// the lower id wins, and an exact tie with terrain keeps the terrain.
void IncludePlayerContacts(GameWorld& world, Vec2 from, Vec2 to, int ownerId, ProjectileContact& contact);

// Reloads magazines and fires for every player that may.
void FireProjectiles(GameWorld& world, GameState& state, float dt);
// Moves every projectile one step and explodes the ones that end.
void UpdateProjectiles(GameWorld& world, GameState& state, float dt);

}  // namespace ecs_internal

}  // namespace core
