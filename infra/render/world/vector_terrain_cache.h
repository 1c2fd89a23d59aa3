#pragma once

// The vector conversion of a tile map, made once and again only when the map
// changes (any tile change raises its revision), so that the terrain is
// prepared and drawn from shapes in either mode. One per render state.

#include <cstdint>

#include "core/game_map.h"

namespace infra {

class VectorTerrainCache {
public:
    // The map itself in vector mode (dropping any held conversion), else its
    // cached conversion. A conversion that fails leaves the copy a tile map.
    const core::GameMap& Resolve(const core::GameMap& map);

    // Forgets the conversion: a new arena whose map reuses the old storage,
    // size and revision must not be drawn from the old one.
    void Clear();

    bool valid() const { return valid_; }
    uint64_t conversions() const { return conversions_; }

private:
    struct Key {
        const core::GameMap* map = nullptr;
        const void* tiles = nullptr;
        uint64_t tileCount = 0;
        uint32_t revision = 0;
        int32_t width = 0;
        int32_t height = 0;
        bool operator==(const Key&) const = default;
    };
    static Key KeyOf(const core::GameMap& map);

    core::GameMap converted_;
    bool valid_ = false;
    Key key_{};
    uint64_t conversions_ = 0;
};

}  // namespace infra
