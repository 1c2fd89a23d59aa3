#pragma once
// Where the map's teleporters and death surfaces glow, found by one scan per
// map change, and what that scan was made from.
#include <cstdint>

#include "core/vec2.h"

namespace infra::render_internal {

struct PortalMarker {
    core::Vec2 position{};  // the centre of the tile or shape
    uint8_t kind = 0;       // core::TileType: 4 teleport entry, 5 teleport exit
};

struct DeathSurfaceMarker {
    core::Vec2 position{};
};

// The map's address, its tile or shape storage, revision, size and mode; the
// empty key matches no map, so the first scan always runs.
struct SpecialTileCacheKey {
    const void* map = nullptr;
    const void* storage = nullptr;
    uint32_t revision = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool vector = false;
    bool valid = false;

    bool operator==(const SpecialTileCacheKey&) const = default;
};

}  // namespace infra::render_internal
