#pragma once

// The vegetation foot probe: how much of the moss a vegetation cache grows
// lies under given plant feet, measured on the GPU with the moss shader's
// probe variant so that plants stand on the moss a player sees.

#include <cstdint>
#include <vector>

#include "infra/render/vegetation/shape_point_index.h"
#include "infra/render/vegetation_foot.h"
#include "raylib_core/raylib.h"

namespace application {
struct MapVisual;
}

namespace infra::render_internal {

struct MapVisualRenderState;

inline constexpr size_t kFootProbeBatch = 2048;

// True when every probe was measured (also for none). False when the probe
// cannot run: too many probes, no window, no usable cache or moss, a map
// changed since the cache was planned, or a GPU failure.
bool ProbeVegetationFeet(const MapVisualRenderState& visualState, const core::GameMap& map,
                         const application::MapVisual& visual, const std::vector<VegetationFootProbe>& probes,
                         std::vector<VegetationFootSample>& samples, VegetationFootProbeStats* stats);

// Whether a probe has a finite centre within 100,000 units and half sizes in (0, 64].
bool ValidFootProbe(const VegetationFootProbe& probe);

// Measures probes [first, first + count) from the read-back grid of their
// batch (probe first + j in cell j) into their samples; invalid probes and
// cells outside the image keep their samples.
void MeasureFootProbes(const Image& grid, const std::vector<VegetationFootProbe>& probes, size_t first, size_t count,
                       const ShapePointIndex& index, const core::GameMap& map, const application::MapVisual& visual,
                       std::vector<VegetationFootSample>& samples);

}  // namespace infra::render_internal
