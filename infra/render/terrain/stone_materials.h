#pragma once

// The loaded map's stone plan, rebuilt with every rebuild of its terrain:
// one descriptor per shape, the overrides of marked shape pairs, and a stone
// texture cache that holds exactly the pages the map can show.

#include <cstdint>
#include <set>

#include "application/map_visual.h"
#include "core/game_map.h"
#include "infra/render/terrain/vector_map_state.h"

namespace infra::render_internal {

// Replaces the per-shape descriptors and the overrides of marked pairs with
// those of `map`; returns every distinct page key they have at any level.
// Main thread.
std::set<uint64_t> PrepareStoneDescriptors(VectorMapRenderState& state, const core::GameMap& map,
                                           const application::MapVisual& visual);

// The descriptors, then the cache: made (streaming) with the map's first
// stone, kept to the map's pages, dropped when it has none. Outside an arena
// preparation the kept cache is planned and prepared at once. Main thread.
void PrepareStoneMaterials(VectorMapRenderState& state, const core::GameMap& map,
                           const application::MapVisual& visual);

}  // namespace infra::render_internal
