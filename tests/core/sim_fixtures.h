#pragma once

#include <initializer_list>

#include "core/game_state.h"
#include "core/map_shape.h"

namespace simtest {

// The step the stepping tests advance the simulation by.
inline constexpr float kDt = 0.02f;

// A small tile map: a solid floor on row `floorRow`, everything else empty.
inline constexpr int kFloorRow = 20;
inline constexpr float kStandingY = kFloorRow * 32.0f - 14.0f;  // box bottom flush with the floor

inline core::GameMap FloorMap(int width = 60, int height = 30) {
    core::GameMap map;
    map.width = width;
    map.height = height;
    map.tiles.assign(static_cast<size_t>(width) * height, core::MapTile{});
    for (int x = 0; x < width; ++x) {
        map.tiles[static_cast<size_t>(x + kFloorRow * width)].type = 1;
    }
    return map;
}

inline core::GameState FloorState() {
    core::GameState state;
    core::InstallMap(state, FloorMap());
    return state;
}

inline void SetTile(core::GameMap& map, int x, int y, core::TileType type, uint8_t extra = 0) {
    map.tiles[static_cast<size_t>(x + y * map.width)] = core::MapTile{static_cast<uint8_t>(type), extra};
}

inline core::MapShape Box(float minX, float minY, float maxX, float maxY, uint8_t type, uint8_t flags = 0) {
    core::MapShape shape;
    shape.type = type;
    shape.flags = flags;
    shape.points = {{minX, minY}, {maxX, minY}, {maxX, maxY}, {minX, maxY}};
    core::PrepareShape(shape);
    return shape;
}

// A vector map with a floor and one 32-unit spawn square per flag, laid out left to right.
inline core::GameMap DuelMap(std::initializer_list<uint8_t> spawnFlags) {
    core::GameMap map;
    map.tiles.clear();
    map.vectorMode = true;
    map.shapes.push_back(Box(0.0f, 600.0f, 2000.0f, 640.0f, 1));
    float x = 100.0f;
    for (uint8_t flags : spawnFlags) {
        map.shapes.push_back(Box(x, 500.0f, x + 32.0f, 532.0f, 6, flags));
        x += 300.0f;
    }
    map.indexDirty = true;
    return map;
}

inline core::Vec2 DuelSpawnCentre(int index) { return {100.0f + 300.0f * index + 16.0f, 516.0f}; }

}  // namespace simtest
