#pragma once

// The counters and state of a vegetation cache that the preparation report,
// the render statistics and the overlay read. The cache state holds them as
// its base, so reading them is a plain copy.

#include <array>
#include <cstdint>
#include <string>

namespace infra::render_internal {

struct VegetationStats {
    uint32_t supports = 0;
    uint32_t maxSupportsPerTile = 0;
    uint32_t plants = 0;
    uint32_t accentsBuilt = 0;
    float minimumRootCoverage = 0.0f;
    std::array<uint32_t, 8> accentKinds{};
    float cellSize = 0.0f;
    float texelsPerWorldUnit = 0.0f;
    uint32_t staticAtlasCount = 0;
    uint32_t tileCount = 0;
    uint32_t bakedTileCount = 0;
    uint32_t cachedDecorCount = 0;
    int32_t generation = 0;
    uint32_t tilesDrawn = 0;
    uint64_t cacheBytes = 0;
    uint64_t contactScratchBytes = 0;
    uint64_t contactScratchPeakBytes = 0;
    uint64_t liveShadowBytes = 0;
    uint32_t liveShadowTiles = 0;
    uint32_t maxReceiverTriangles = 0;
    uint32_t liveShadowsDrawn = 0;
    uint32_t footProbeCount = 0;
    uint32_t mossAnchorCount = 0;
    uint32_t liveShadowReceiversBaked = 0;
    uint32_t retainedSourceSprites = 0;
    uint32_t liveTileCount = 0;
    uint32_t livePlantsDrawn = 0;
    bool ready = true;
    bool fallback = false;
    std::string error;
};

}  // namespace infra::render_internal
