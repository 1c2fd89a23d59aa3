#pragma once

#include "core/game_state.h"
#include "core/input.h"

namespace core {

// Advances the match by one fixed step (every caller passes 0.02 s).
// Deterministic: the same state, step and inputs give the same state.
void UpdatePhysics(GameState& state, float dt, InputTable const& inputs);

// Starts a new round at once with every score cleared, whatever the mode:
// the managed referee begins each of its rounds this way.
void ResetMatchRound(GameState& state);

// Places portals on the steps where a portal button goes from released to held.
void UpdatePortalPlacement(GameState& state);

namespace ecs {

// Round clock, fire, projectiles, explosion markers and the win check.
void CombatSystem(GameWorld& world, GameState& state, float dt);

}  // namespace ecs

}  // namespace core
