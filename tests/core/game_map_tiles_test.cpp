/*
 * Pins the default tile grid and the rules of SetTile: it returns true and raises the revision by
 * one only when a cell really changes, and otherwise leaves the map alone.
 */
#include <gtest/gtest.h>

#include "core/game_map.h"

namespace core {
namespace {

TEST(GameMapTiles, DefaultMapIsAnEmptyTileGrid) {
    GameMap map;
    EXPECT_EQ(map.width, 500);
    EXPECT_EQ(map.height, 500);
    EXPECT_EQ(map.revision, 1u);
    EXPECT_FALSE(map.vectorMode);
    EXPECT_EQ(map.tiles.size(), 250000u);
}

TEST(GameMapTiles, SetTileCountsOnlyRealChanges) {
    GameMap map;
    EXPECT_TRUE(map.SetTile(3, 4, TileType::TeleIn, 7));
    EXPECT_EQ(map.revision, 2u);
    // Cells are stored row by row, so (3, 4) is at 3 + 4 * 500 = 2003.
    EXPECT_EQ(map.tiles[3 + 4 * 500].type, 4);
    EXPECT_EQ(map.tiles[3 + 4 * 500].extra, 7);
    // Same type and extra: refused, revision unchanged.
    EXPECT_FALSE(map.SetTile(3, 4, TileType::TeleIn, 7));
    EXPECT_EQ(map.revision, 2u);
    // A different extra byte alone is a change.
    EXPECT_TRUE(map.SetTile(3, 4, TileType::TeleIn, 8));
    EXPECT_EQ(map.revision, 3u);
}

TEST(GameMapTiles, SetTileRefusesOutsideGridTypesAboveSpawnAndVectorMaps) {
    struct Case {
        int x;
        int y;
        uint8_t type;
    };
    // 500 is the first index past the grid, and 7 the first type value above Spawn.
    const Case refused[] = {{-1, 0, 1}, {0, -1, 1}, {500, 0, 1}, {0, 500, 1}, {0, 0, 7}, {0, 0, 255}};
    for (const Case& c : refused) {
        GameMap map;
        EXPECT_FALSE(map.SetTile(c.x, c.y, static_cast<TileType>(c.type), 0)) << c.x << "," << c.y;
        EXPECT_EQ(map.revision, 1u);
        EXPECT_EQ(map.tiles[0].type, 0);
    }
    GameMap map;
    // The grid is still full size here, so the flag alone causes the refusal.
    map.vectorMode = true;
    EXPECT_FALSE(map.SetTile(0, 0, TileType::Solid, 0));
    EXPECT_EQ(map.revision, 1u);
}

}  // namespace
}  // namespace core
