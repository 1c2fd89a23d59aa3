#pragma once

// The depth profile of the spikes along a spike-faced outline: one spike per
// spacing, its tip and height nudged per spike by a seeded hash so that a
// row of spikes does not look stamped. The fill geometry sizes its texture
// from the same tips, so both go through the helpers below.

#include <cstdint>

#include "application/map_visual.h"

namespace application {

// Spikes are never closer together than this, whatever the material says.
inline constexpr float kMinSpikeSpacing = 8.0f;
inline constexpr uint32_t kSpikeTipSalt = 2027808446u;
inline constexpr uint32_t kSpikeHeightSalt = 1013904223u;

// The hash input of spike `segment` (an integral value, any magnitude),
// wrapped to 32 bits as the integer arithmetic would.
uint32_t SpikeSegmentBase(double segment, uint32_t seed);
// A hash of z as a fraction 0..1 (its low 16 bits over 65535).
float SpikeHash(uint32_t z);

// The relative depth, 0.08 at a spike's foot to its height (at most 1) at
// its tip, `x` world units along the outline.
float SpikeDepth(float x, const TerrainMaterial& material);

}  // namespace application
