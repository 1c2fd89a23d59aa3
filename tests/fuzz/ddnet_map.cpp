// Feeds hostile bytes to the outside map import; the sanitizers watch every
// read, and an accepted file must give a tile map this game can hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "infra/adapters/map_tools/ddnet_map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    core::GameMap map;
    std::string error;
    if (!infra::adapters::ddnet::ImportDdnetMapBytes(std::vector<uint8_t>(data, data + size), map, error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    if (map.width < 1 || map.height < 1 || map.width > core::kMaxMapSize || map.height > core::kMaxMapSize) std::abort();
    if (map.tiles.size() != static_cast<size_t>(map.width) * static_cast<size_t>(map.height)) std::abort();
    for (const core::MapTile& tile : map.tiles) {
        if (tile.type > core::kMaxTileType) std::abort();
    }
    return 0;
}
