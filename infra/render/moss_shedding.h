#pragma once

// The places where passing players may shed moss: points along and beside
// every moss capsule, of which the GPU probe keeps those that really show
// moss. Plain CPU data; the probe itself belongs to the vegetation cache.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "infra/render/moss_supports.h"
#include "infra/render/vegetation_foot.h"

namespace infra::render_internal {

inline constexpr size_t kMossSheddingCandidates = 32768;
inline constexpr size_t kMossSheddingProbes = 4096;

// A place that sheds moss fragments, with the colour the probe saw there.
struct VegetationMossAnchor {
    float x = 0.0f;
    float y = 0.0f;
    uint32_t colour = 0;  // the sample's centre colour, unchanged
    uint32_t hash = 0;
};

struct MossSheddingProbes {
    std::vector<VegetationFootProbe> probes;
    std::vector<uint32_t> hashes;  // one per probe
};

// For each capsule (known by its seed) its mid-point, then up to 24 steps
// along it with a point on each side 6 units off: one candidate per capsule
// and 4-unit cell, at most 32768 in all. The 4096 kept as probes are the
// smallest by kind (mid-points first), then by their cell's hash.
MossSheddingProbes BuildMossSheddingProbes(const std::vector<MossCapsule>& capsules);

// The probes whose sample shows moss at its centre (coverage 200 or more)
// and around it (mean 0.3 or more). None when the samples do not match the
// probes one for one.
std::vector<VegetationMossAnchor> KeepMossAnchors(const MossSheddingProbes& probes,
                                                  const std::vector<VegetationFootSample>& samples);

}  // namespace infra::render_internal
