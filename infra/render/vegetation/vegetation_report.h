#pragma once

// What the vegetation cache tells the rest of the client: the one-shot
// preparation report, the fallback that gives the cache up and keeps the map
// drawable, the statistics, the read-only views of its accents, glow and
// moss anchors and of its content signature, and the job body that deforms
// its moving plants on the render workers.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/vec2.h"
#include "infra/render/vegetation/vegetation_stats.h"
#include "infra/render/living/botanical_accent.h"
#include "infra/render/moss_shedding.h"

namespace infra::render_internal {

struct MapVisualRenderState;
struct VegetationCacheState;

// Writes "diagnostics/vegetation-latest.json" under the content cache once per
// state; any failure on the way drops the report silently.
void ReportVegetation(VegetationCacheState& state);

// Gives up the cache of this state: the source layers draw as ordinary decor.
void Fallback(VegetationCacheState& state);

VegetationStats GetVegetationStats(const MapVisualRenderState& visualState);
VegetationStats GetVegetationStats(const VegetationCacheState& state);

// The current state's lists, or one process-wide empty list without a state.
const std::vector<BotanicalAccent>& VegetationAccentsView(const MapVisualRenderState& visualState);
const std::vector<core::Vec2>& VegetationGlowAnchorsView(const MapVisualRenderState& visualState);
const std::vector<VegetationMossAnchor>& VegetationMossAnchorsView(const MapVisualRenderState& visualState);
// 0 without a state.
uint64_t VegetationGenerationSignature(const MapVisualRenderState& visualState);

// Deforms the moving plants of patch jobs [begin, end) at the frame time, each
// into its own output slot; safe to run on several workers at once.
void RunVegetationPatchJobs(VegetationCacheState& state, size_t begin, size_t end, float timeSeconds);

}  // namespace infra::render_internal
