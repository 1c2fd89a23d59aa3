#pragma once

#include "core/game_state.h"

namespace core {

inline constexpr float kRoundResetDelay = 5.0f;

namespace ecs_internal {

// Decides the round when a duel limit is reached or a zCatch player holds
// every other active player. Training never ends a round.
void CheckRoundWinCondition(GameWorld& world, GameState& state);

}  // namespace ecs_internal

}  // namespace core
