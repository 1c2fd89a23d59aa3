#pragma once

#include "core/game_state.h"

namespace core::ecs_internal {

// One step of one player's grappling hook: throw, flight, attachment and release.
// Writes only `hook`.
void UpdateHook(GameWorld& world, GameState& state, Entity player, float dt, InputState const& input,
                HookComponent& hook);

}  // namespace core::ecs_internal
