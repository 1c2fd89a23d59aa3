#pragma once

// The accent root filter: botanical accents stay only where the moss shader
// grows dense moss over stone at their root, turned away from their wall or
// ceiling and buried a little in the cushion. The moss is drawn on the GPU
// into the probe grid; the read-back image is judged on the CPU.

#include <cstddef>
#include <vector>

#include "infra/render/vegetation/shape_point_index.h"
#include "raylib_core/raylib.h"

namespace application {
struct MapVisual;
}

namespace infra::render_internal {

struct BotanicalAccent;
struct VegetationCacheState;
struct VegetationRules;

// The accents rooted in moss, in list order; false when the GPU could not
// measure them (the cache then falls back).
bool FilterAccentRoots(VegetationCacheState& state, const core::GameMap& map, const application::MapVisual& visual);

// Judges accents [first, first + count) of `accents` from the read-back grid of
// their pass (accent first + j in cell j), appending the survivors, adjusted,
// to `kept` and lowering `minimumCoverage` to theirs.
// Only RGBA8 pixels inside the image are read; an accent whose cell is not
// there is dropped.
void EvaluateAccentRoots(const Image& grid, const std::vector<BotanicalAccent>& accents, size_t first, size_t count,
                         const ShapePointIndex& index, const core::GameMap& map, const application::MapVisual& visual,
                         const VegetationRules& rules, std::vector<BotanicalAccent>& kept, float& minimumCoverage);

}  // namespace infra::render_internal
