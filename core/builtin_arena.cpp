/*
 * Paints a fixed arena of 100 by 50 tiles, centred in a default-constructed GameMap, and installs
 * it in a new GameState. Every rectangle goes through one fill helper that works in arena
 * coordinates, so moving the origin moves the whole layout.
 */
#include "core/game_state.h"

namespace core {

namespace {

// Columns and rows are relative to the arena's origin.
void Fill(GameMap& map, int ox, int oy, int column0, int column1, int row0, int row1, TileType type,
          uint8_t extra = 0) {
    // Both ends of each range are included, so 52 to 58 paints seven tiles. Nothing is clipped
    // here: callers must stay inside the grid.
    for (int row = row0; row <= row1; ++row) {
        for (int column = column0; column <= column1; ++column) {
            MapTile& tile = map.tiles[static_cast<size_t>(ox + column) + static_cast<size_t>(oy + row) * map.width];
            tile.type = static_cast<uint8_t>(type);
            tile.extra = extra;
        }
    }
}

// Written straight into the grid so the revision stays at 1.
void BuildArena(GameMap& map) {
    // A map 120 wide gives ox = 10. The map has to be at least 100 by 50 for all the fills to land
    // inside it.
    const int ox = (map.width - 100) / 2;
    const int oy = (map.height - 50) / 2;
    auto solidRow = [&](int row, int c0, int c1) { Fill(map, ox, oy, c0, c1, row, row, TileType::Solid); };
    auto solidColumn = [&](int column, int r0, int r1) {
        Fill(map, ox, oy, column, column, r0, r1, TileType::Solid);
    };

    solidRow(0, 0, 99);
    solidRow(48, 0, 99);
    solidRow(49, 0, 99);
    solidColumn(0, 1, 47);
    solidColumn(99, 1, 47);

    solidRow(10, 40, 55);
    solidRow(14, 15, 25);
    solidRow(15, 65, 78);
    solidColumn(65, 16, 28);
    solidRow(20, 50, 51);
    solidRow(20, 59, 60);
    solidRow(24, 26, 40);
    solidColumn(25, 25, 30);
    solidRow(26, 70, 85);
    solidRow(27, 5, 15);
    Fill(map, ox, oy, 45, 47, 28, 30, TileType::Solid);
    solidRow(34, 35, 48);
    solidRow(35, 75, 90);
    solidRow(37, 10, 22);
    solidRow(38, 55, 65);
    solidRow(45, 5, 20);
    solidRow(45, 30, 50);
    solidRow(45, 60, 75);
    solidRow(45, 82, 95);

    // Fills the gap between the solid tiles at columns 50-51 and 59-60, making one ledge from 50
    // to 60.
    Fill(map, ox, oy, 52, 58, 20, 20, TileType::NoHook);
    Fill(map, ox, oy, 25, 25, 20, 24, TileType::NoHook);

    Fill(map, ox, oy, 2, 4, 46, 46, TileType::Death);

    Fill(map, ox, oy, 8, 8, 44, 44, TileType::TeleIn, 1);
    Fill(map, ox, oy, 72, 72, 19, 19, TileType::TeleOut, 1);

    // Each pair is column, then row; {55, 19} sits directly above the NoHook stretch in row 20.
    const int spawns[][2] = {{55, 19}, {20, 26}, {35, 33}, {12, 44}, {42, 44}, {80, 44}};
    for (auto const& spawn : spawns) {
        Fill(map, ox, oy, spawn[0], spawn[0], spawn[1], spawn[1], TileType::Spawn);
    }
}

}  // namespace

GameState CreateGameState() {
    GameState state;
    GameMap arena;
    BuildArena(arena);
    InstallMap(state, std::move(arena));
    return state;
}

}  // namespace core
