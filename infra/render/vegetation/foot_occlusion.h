#pragma once

// Which parts of the baked moss tiles lie over given rectangles (the feet of
// flora plants), as patches of atlas and world rectangles, so that moss can
// be drawn over those feet.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "raylib_core/raylib.h"

namespace infra::render_internal {

struct MapVisualRenderState;

inline constexpr size_t kMaxFootOcclusionRectangles = 4096;
inline constexpr float kMaxFootOcclusionSide = 128.0f;
inline constexpr size_t kMaxFootOcclusionPatches = 32768;

struct VegetationFootOcclusionPatch {
    int32_t atlas = 0;  // into the cache's static atlases
    // Atlas pixels, y from the atlas bottom and a negative height, so it
    // samples a bottom-up render texture upright.
    Rectangle source{};
    Rectangle world{};
};

struct VegetationFootOcclusionPlan {
    uint64_t signature = 0;  // the cache's content signature it was made for, 0 when empty
    std::vector<VegetationFootOcclusionPatch> patches;
};

// Always clears the plan first; false when there is no usable moss cache or a
// rectangle is not finite or not within 0 < side <= 128.
bool PlanVegetationFootOcclusion(const MapVisualRenderState& visualState, const std::vector<Rectangle>& rectangles,
                                 VegetationFootOcclusionPlan& plan);

}  // namespace infra::render_internal
