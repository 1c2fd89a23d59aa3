#pragma once

#include <cstdint>

#include "core/game_state.h"

namespace core {

// A 64-bit FNV-1a hash over every simulated field of the state in a fixed
// order: the map, the match status and tables, the spawn cache, the random
// state and every component storage in its storage order (handles included).
// Floats are hashed by their bits, so two states agree only bit for bit.
uint64_t DigestGameState(GameState const& state);

}  // namespace core
