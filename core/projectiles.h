#pragma once

#include "core/game_state.h"

namespace core::ecs_internal {

// Reloads magazines and fires for every player that may.
void FireProjectiles(GameWorld& world, GameState& state, float dt);
// Moves every projectile one step and explodes the ones that end.
void UpdateProjectiles(GameWorld& world, GameState& state, float dt);

}  // namespace core::ecs_internal
