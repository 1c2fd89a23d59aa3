#include "core/game_map.h"

namespace core {

bool GameMap::SetTile(int x, int y, TileType type, uint8_t extra) {
    if (vectorMode) {
        return false;
    }
    // Unsigned comparison puts negative coordinates outside too.
    if (static_cast<uint32_t>(x) >= static_cast<uint32_t>(width) ||
        static_cast<uint32_t>(y) >= static_cast<uint32_t>(height)) {
        return false;
    }
    const uint8_t typeByte = static_cast<uint8_t>(type);
    // The map files refuse a type above Spawn, so storing one would make a map that
    // saves but never loads again.
    if (typeByte > kMaxTileType) {
        return false;
    }
    const size_t index = static_cast<size_t>(x) + static_cast<size_t>(y) * static_cast<size_t>(width);
    if (index >= tiles.size()) {
        return false;
    }
    MapTile& tile = tiles[index];
    if (tile.type == typeByte && tile.extra == extra) {
        return false;
    }
    tile.type = typeByte;
    tile.extra = extra;
    ++revision;
    return true;
}

}  // namespace core
