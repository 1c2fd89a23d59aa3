#pragma once

// Writes the server's authoritative state of one tick into a match state.

#include "application/snapshot_messages.h"
#include "core/game_state.h"

namespace application {

// Afterwards the world holds exactly the snapshot's players (plus any player
// with a negative id) and its active projectiles; players already there are
// updated in place, so what the snapshot does not carry (equipment, counters,
// the map, the match settings) keeps its value. Applying the same snapshot
// again changes nothing. The decoders have checked the ranges.
void ApplySnapshot(core::GameState& state, const MsgSnapshot& snapshot);

}  // namespace application
