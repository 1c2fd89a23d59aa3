#pragma once

// Which stone pages of the loaded map are wanted at which level of detail:
// the whole arena's plan against the stone texture budget, and the stone
// descriptor a shape is drawn with.

#include <cstdint>
#include <set>
#include <string>

#include "infra/render/terrain/vector_map_state.h"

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

}  // namespace infra::render_internal
