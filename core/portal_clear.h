#pragma once

#include "core/components.h"

namespace core {

struct GameState;

// Drops one player's portals, their serial, the remembered buttons and the exit guard.
void ClearPlayerPortals(PlayerStateComponent& state);

// Removes every player's portals; a rope that passes a portal falls back to rest.
void ClearAllPortals(GameState& state);

}  // namespace core
