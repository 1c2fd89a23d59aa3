#pragma once

#include <filesystem>

#include "application/map_document.h"
#include "core/tile_type.h"
#include "infra/maps/map_files.h"

namespace zm_test {

// A small tile map with a floor and, when asked, one spawn tile.
inline application::MapDocument SmallTileMap(bool withSpawn) {
    application::MapDocument document;
    document.map.width = 12;
    document.map.height = 8;
    document.map.tiles.assign(12 * 8, core::MapTile{});
    for (int x = 0; x < 12; ++x) document.map.SetTile(x, 7, core::TileType::Solid, 0);
    if (withSpawn) document.map.SetTile(3, 5, core::TileType::Spawn, 0);
    return document;
}

inline bool WriteSmallTileMap(const std::filesystem::path& path, bool withSpawn) {
    return infra::SaveMapToFile(SmallTileMap(withSpawn), path);
}

// A closed room for two: a floor, a wall at each end and two spawn tiles
// five tiles apart, so two robots stand face to face within a shot's reach.
inline application::MapDocument DuelRoomMap() {
    application::MapDocument document;
    document.map.width = 14;
    document.map.height = 8;
    document.map.tiles.assign(14 * 8, core::MapTile{});
    for (int x = 0; x < 14; ++x) {
        document.map.SetTile(x, 0, core::TileType::Solid, 0);
        document.map.SetTile(x, 7, core::TileType::Solid, 0);
    }
    for (int y = 0; y < 8; ++y) {
        document.map.SetTile(0, y, core::TileType::Solid, 0);
        document.map.SetTile(13, y, core::TileType::Solid, 0);
    }
    document.map.SetTile(4, 5, core::TileType::Spawn, 0);
    document.map.SetTile(9, 5, core::TileType::Spawn, 0);
    return document;
}

}  // namespace zm_test
