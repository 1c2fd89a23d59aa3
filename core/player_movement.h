#pragma once

#include "core/alive_players.h"
#include "core/game_state.h"

namespace core {

inline constexpr Vec2 kPlayerBoxSize{28.0f, 28.0f};

// The velocity a player actually travels with: at 550 units/s and above the
// horizontal part is slowed by 1.4 per 2000 units/s beyond it.
Vec2 PlayerDisplacementVelocity(Vec2 velocity);

namespace ecs_internal {

// Solid ground 4 units below either bottom corner (2 units inside the sides);
// the right point is tested first.
bool IsGroundedProbe(GameMap const& map, Vec2 position);

// Separates overlapping live players and gives each touching pair one impulse.
// `alive` is the AlivePlayerEntities list of the world.
void ApplyPlayerContacts(GameWorld& world, GameState& state, AlivePlayerList const& alive);
void ApplyPlayerContacts(GameWorld& world, GameState& state);

}  // namespace ecs_internal

namespace ecs {

// Moves every player by one step: own movement, hooks, hook pull, contacts.
void MovementSystem(GameWorld& world, GameState& state, float dt);

}  // namespace ecs

}  // namespace core
