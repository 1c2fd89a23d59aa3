#pragma once

#include "core/components.h"
#include "core/portal_clear.h"

namespace core {

struct GameState;

// Finds where player `id` would place portal `index` when aiming from
// `position` along `aimOffset`; false leaves `portal` untouched.
bool FindPortalPlacement(GameState const& state, int id, int index, Vec2 position, Vec2 aimOffset, Portal& portal);

}  // namespace core
