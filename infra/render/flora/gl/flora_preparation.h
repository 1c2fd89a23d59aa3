#pragma once

// Grows the map's flora: once per frame it checks the map, its revision and
// the vegetation generation, and when one changed it places the plants again
// from fixed seeds, keeps those whose feet stand on visible moss, elects the
// moss-rooted colonies, and derives the draw lists, glow anchors and seed heads.

#include <vector>

#include "application/map_visual.h"
#include "core/game_map.h"
#include "infra/render/flora/gl/flora_state.h"
#include "infra/render/terrain/vector_map_state.h"

namespace infra::render_internal {

void PrepareFlora(MapVisualRenderState& state, const core::GameMap& map, const application::MapVisual& visual);

// The map grows flora: one of its image assets belongs to the vegetation
// collection or is named as a growth.
bool FloraEnabledFor(const application::MapVisual& visual);

// One anchor per group key (colony members further split by 112-unit cells),
// in ascending key order.
std::vector<FloraGlowAnchor> BuildFloraGlowAnchors(const std::vector<FloraInstance>& plants,
                                                   const FloraCatalog& catalog);

// Recounts the plants and rebuilds the draw lists, glow anchors and seed heads.
void SummarizeFlora(FloraRenderState& flora);

// The world box of a plant's foot, where baked moss is drawn over it.
Rectangle FloraFootRectangle(const FloraInstance& plant);

}  // namespace infra::render_internal
