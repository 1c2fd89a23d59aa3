#pragma once

#include <cstdint>

namespace core {

// Terrain kind of a tile or a shape. Stored as a raw byte, so a tile may hold a value
// above Spawn; such values never block, never kill and never become a prepared shape.
enum class TileType : uint8_t {
    Empty = 0,
    Solid = 1,
    NoHook = 2,  // solid, but the hook does not hold
    Death = 3,
    TeleIn = 4,
    TeleOut = 5,
    Spawn = 6,
};

inline constexpr uint8_t kMaxTileType = 6;

// Blocking terrain is always Solid or NoHook, in every query.
inline constexpr bool IsBlockingType(uint8_t type) { return type == 1 || type == 2; }

// One grid cell. `extra` is the teleport number of TeleIn and TeleOut tiles, otherwise 0.
struct MapTile {
    uint8_t type = 0;
    uint8_t extra = 0;
};
static_assert(sizeof(MapTile) == 2);

// The tile as one 16-bit word: type in the low byte, extra in the high byte.
inline constexpr uint16_t TileWord(MapTile tile) {
    return static_cast<uint16_t>(tile.type | (tile.extra << 8));
}
inline constexpr bool operator==(MapTile a, MapTile b) { return TileWord(a) == TileWord(b); }

}  // namespace core
