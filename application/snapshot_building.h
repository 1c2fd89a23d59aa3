#pragma once

#include <cstdint>

#include "application/snapshot_messages.h"
#include "core/game_state.h"

namespace application {

// The authoritative state of the match after `tick`, as every client is
// sent it: the players in the world's order (at most 16), the projectiles
// (at most 64) and the 64 timed markers. The netcode version and stream
// generation stay 0 for the sender to stamp.
MsgSnapshot BuildSnapshot(const core::GameState& state, uint32_t tick);

// A projectile's remaining lifetime in whole steps, rounded up, 0 to 255.
uint8_t LifetimeTicks(float seconds);

}  // namespace application
