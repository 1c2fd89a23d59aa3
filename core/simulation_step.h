#pragma once

#include "core/game_state.h"
#include "core/input.h"
#include "core/round_reset.h"

namespace core {

// The one fixed step of the match, in seconds.
inline constexpr float kSimulationStepSeconds = 0.02f;

// Advances the match by one fixed step (every caller passes kSimulationStepSeconds).
// Deterministic: the same state, step and inputs give the same state.
void UpdatePhysics(GameState& state, float dt, InputTable const& inputs);

// Places portals on the steps where a portal button goes from released to held.
void UpdatePortalPlacement(GameState& state);

namespace ecs {

// Round clock, fire, projectiles, explosion markers and the win check.
void CombatSystem(GameWorld& world, GameState& state, float dt);

}  // namespace ecs

}  // namespace core
