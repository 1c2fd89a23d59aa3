#pragma once

// The daylight map of the terrain, baked once per map on the GPU: how open the
// sky is above every point (terrain under an overhang darkens) and how deep a
// point lies inside its solid run (each platform grades down from its top).
// Two 8-bit channels over a grid that covers the solid shapes with a margin.

#include <cstdint>
#include <memory>

#include "core/game_map.h"
#include "core/vec2.h"
#include "raylib_core/raylib.h"

namespace application {

struct TerrainDaylight {
    core::Vec2 origin{0.0f, 0.0f};     // world position of the centre of texel (0, 0)
    core::Vec2 spacing{16.0f, 16.0f};  // world distance between texel centres
    int32_t columns = 0;               // both 0 without solid terrain
    int32_t rows = 0;
};

}  // namespace application

namespace infra::render_internal {

struct TerrainDaylightGpu {
    struct Impl;
    struct ImplDeleter {
        void operator()(Impl* impl) const;
    };
    TerrainDaylightGpu();
    std::unique_ptr<Impl, ImplDeleter> impl;
    uint64_t bakeCount = 0;  // successful bakes
};

// The grid over the map's solid shapes (kinds 1 and 2); no GPU work.
application::TerrainDaylight TerrainDaylightGrid(const core::GameMap& map);

// Rewrites `daylight` and `output` (a gray-alpha texture owned by the caller:
// exposure in the first channel, platform grade in the second). True when the
// map was baked or has no solid terrain. Main thread; the render state it
// touches is restored on every path.
bool BakeTerrainDaylightGpu(TerrainDaylightGpu& gpu, const core::GameMap& map, application::TerrainDaylight& daylight,
                            Texture& output, float platformExponent);

// GPU bytes of the bake's own targets and vertex buffer (not the output).
uint64_t TerrainDaylightGpuBytes(const TerrainDaylightGpu& gpu);

}  // namespace infra::render_internal
