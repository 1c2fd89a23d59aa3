#pragma once

// Sizes and caps of the snapshot forms, shared by the codec, the fragment
// cutter and the reassembly.

#include <cstddef>
#include <cstdint>

#include "core/map_shape.h"

namespace infra::adapters {

inline constexpr size_t kLegacySnapshotBytes = 1376;
inline constexpr size_t kMaxLegacyPlayers = 8;
// Projectiles and explosions of the legacy form and of compact version 2.
inline constexpr size_t kMaxLegacyEntities = 10;

inline constexpr size_t kMaxSingleCompactBytes = 1300;  // version 2, one packet
inline constexpr size_t kMaxFragmentedV3Bytes = 4096;   // versions 3, 5 and 6
inline constexpr size_t kMaxCompactBytes = 8192;        // versions 7 and 8

inline constexpr size_t kFragmentHeaderBytes = 14;
inline constexpr size_t kFragmentPayloadBytes = 1286;
inline constexpr size_t kMaxFragments = 7;
inline constexpr uint8_t kFragmentFormat = 3;

// Positions and velocities a snapshot may carry. The simulation goes past the
// map's own span (shapes reach 100,000, the death box lies 3,200 beyond, a
// hook flies further still), so the bound is far wider than anything it
// reaches; it is kept only so that squares and grid cells worked out from a
// received value stay finite and in range.
inline constexpr float kMaxCoordinate = 1.0e9f;
static_assert(kMaxCoordinate > 100.0f * core::kMaxShapeCoordinate);

// Compact versions that travel cut into fragments rather than as one packet.
inline constexpr bool IsFragmentedVersion(uint32_t version) {
    return version == 3 || (version >= 5 && version <= 8);
}

}  // namespace infra::adapters
