#pragma once

// Which stone pages of the loaded map are wanted at which level of detail:
// the whole arena's plan against the stone texture budget, and the stone
// descriptor a shape is drawn with.

#include <cstdint>
#include <set>
#include <string>

#include "infra/render/stone_cache/stone_texture_cache.h"
#include "infra/render/terrain/vector_map_state.h"
#include "raylib_core/raylib.h"

namespace infra::render_internal {

inline constexpr uint64_t kStoneArenaBudget = 268'435'456;  // 256 MiB

struct StoneResidencyPlan {
    int32_t level = 0;
    uint64_t plannedBytes = 0;
    std::set<uint64_t> pageKeys;  // distinct keys to keep resident at `level`
    std::string message;          // empty on success
};

// The descriptor to draw `shape` with: the first set override whose partner
// it is, else its own. `shape` must index the per-shape descriptors.
const StoneDescriptor& TerrainStoneDescriptor(const VectorMapRenderState& state, int shape);

// The finest level 0..5 at which every page of the per-shape descriptors and
// the overrides fits `budget` bytes, with that level's page keys.
StoneResidencyPlan PlanStoneResidency(const VectorMapRenderState& state, uint64_t budget);

// Opens the arena preparation of the map's stone pages: the plan's pages at
// the plan's level become the cache's session, in preparation mode (a cache
// is made unless the plan is empty and fine). A failed plan's message is the
// session's text.
void BeginStonePreparation(VectorMapRenderState& state);

// The level 0..5 the terrain in `view` (world units) is drawn at: the cache's
// fixed level when it has one, else the zoom's, coarsened while the visible
// distinct pages exceed 30 MiB or 24 pages. `transform`, when given, maps the
// pieces' bounds before the visibility test.
int StoneLevelForView(const VectorMapRenderState& state, Rectangle view, float zoom, const Matrix* transform);

// The textures of level-0 page `page` of `shape` for drawing, at the cache's
// fixed level or else `viewLevel`, from `visual`'s stone cache (the map's own
// when null). Outside a preparation a missing admitted page is requested; the
// placeholder stands in until it is resident. All zero for invalid arguments.
StoneTextures TerrainStoneTextures(VectorMapRenderState& state, int shape, int page, int viewLevel,
                                   MapVisualRenderState* visual);

}  // namespace infra::render_internal
