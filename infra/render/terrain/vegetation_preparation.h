#pragma once

// Keeps the vegetation cache of the loaded map current and bakes one budgeted
// step of it, every frame while a window is open: the same containers keep it
// at once, the same content in new containers keeps it too, and anything else
// plans a new generation.

#include "application/map_visual.h"
#include "core/game_map.h"
#include "infra/render/living/living_rules.h"
#include "infra/render/terrain/vector_map_state.h"
#include "infra/render/vegetation/vegetation_rules.h"

namespace infra::render_internal {

void PrepareVegetationCache(MapVisualRenderState& state, const core::GameMap& map,
                            const application::MapVisual& visual);
// With rules of the caller's own instead of the process-wide ones.
void PrepareVegetationCache(MapVisualRenderState& state, const core::GameMap& map,
                            const application::MapVisual& visual, const VegetationRules& rules,
                            const LivingWorldRules& living);

}  // namespace infra::render_internal
