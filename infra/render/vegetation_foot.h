#pragma once

// The records of the vegetation foot probe: the feet handed to the GPU moss
// measurement and what it saw under each. Plain data, so the CPU planners
// that make probes need no drawing library.

#include <cstddef>
#include <cstdint>

namespace infra::render_internal {

inline constexpr size_t kMaxFootProbes = 4096;
inline constexpr float kMaxFootHalfSize = 64.0f;

struct VegetationFootProbe {
    float x = 0.0f;  // centre, world units
    float y = 0.0f;
    float halfWidth = 0.0f;  // above 0 and at most 64
    float halfHeight = 0.0f;
    // Only the moss supports whose layer (their leading seed word in a
    // cache) equals it count; 0 takes the cache's first support's.
    uint32_t layer = 0;
};

struct VegetationFootSample {
    uint32_t centreAlpha = 0;    // 0..255 when the centre lies on solid stone, else 0
    float meanMoss = 0.0f;       // 0..1 over the sample points on solid stone, 0 without
    float stoneFraction = 0.0f;  // sample points on solid stone / 49
    uint32_t centreColour = 0;   // RGBA, red in the lowest byte; 0 off stone
    uint32_t layer = 0;          // the layer actually used
};

struct VegetationFootProbeStats {
    uint32_t probes = 0;
    uint32_t batches = 0;
    uint64_t generationSignature = 0;  // the cache's content signature; 0 without a usable cache
};

}  // namespace infra::render_internal
