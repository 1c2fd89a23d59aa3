#pragma once

// Linked stone shapes are generated as one region, so every member must be
// able to lay out stone over the region's box and must agree with the first
// member on everything that shapes the stones.

#include "application/map_visual.h"
#include "core/game_map.h"

namespace application {

bool StoneGenerationLayoutsValid(const core::GameMap& map, const MapVisual& visual);

}  // namespace application
