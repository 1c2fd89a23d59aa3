#pragma once

#include "core/game_state.h"

namespace core {

inline constexpr float kExplosionRadius = 150.0f;  // every living robot inside is pushed
inline constexpr float kLethalRadius = 75.0f;      // every other robot inside is defeated
inline constexpr float kExplosionPush = 800.0f;    // units per second at the centre, 0 at the edge
inline constexpr float kExplosionMarkerTime = 0.3f;

namespace ecs_internal {

// Applies one explosion of a projectile of `ownerId`. `stepFraction` is the
// part of the current step already elapsed when it goes off (0..1), so robots
// are judged where they were at that moment. `serial`, `launchVelocity`,
// `velocity` and `age` describe the projectile for the shooter's boost
// counters and the magazine refund; only their vertical parts matter.
void Explode(GameWorld& world, GameState& state, Vec2 position, int ownerId, Vec2 shooterVelocity,
             float stepFraction, unsigned serial, Vec2 launchVelocity, Vec2 velocity, float age);

}  // namespace ecs_internal

}  // namespace core
