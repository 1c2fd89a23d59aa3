/*
 * Keeps one converted copy of the last tile map and converts again only when the key changes. A
 * vector map is returned as it is and drops the copy.
 */
#include "infra/render/world/vector_terrain_cache.h"

namespace infra {

VectorTerrainCache::Key VectorTerrainCache::KeyOf(const core::GameMap& map) {
    return Key{&map, map.tiles.data(), map.tiles.size(), map.revision, map.width, map.height};
}

void VectorTerrainCache::Clear() {
    converted_ = core::GameMap{};
    converted_.tiles.clear();
    converted_.tiles.shrink_to_fit();
    valid_ = false;
    key_ = Key{};
}

const core::GameMap& VectorTerrainCache::Resolve(const core::GameMap& map) {
    if (map.vectorMode) {
        if (valid_ || key_.map != nullptr) Clear();
        return map;
    }
    const Key key = KeyOf(map);
    if (valid_ && key == key_) return converted_;
    // Conversion works in place, so it needs a copy of the caller's const map.
    converted_ = map;
    // A map too large for shapes stays a tile map, which the terrain skips.
    (void)converted_.ConvertToVector();
    valid_ = true;
    key_ = key;
    ++conversions_;
    return converted_;
}

}  // namespace infra
