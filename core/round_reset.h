#pragma once

#include "core/game_state.h"

namespace core {

// Starts a new round at once with every score cleared, whatever the mode:
// the managed referee begins each of its rounds this way.
void ResetMatchRound(GameState& state);

namespace ecs_internal {

// Restarts the round: every playing robot respawns (two duellists on the
// two points of one spawn pair when the map has them), projectiles and
// timed markers go, and with `clearScores` every score returns to 0.
void ResetRound(GameState& state, bool clearScores);

}  // namespace ecs_internal

}  // namespace core
