#pragma once

// Small vector maps and visual layers for the vegetation cache tests.

#include <array>
#include <initializer_list>
#include <string>
#include <vector>

#include "application/map_visual.h"
#include "core/game_map.h"
#include "core/map_shape.h"

namespace vegetation_fixtures {

// A solid block of stone (appearance material kind 1, switched on).
inline core::MapShape Block(float minX, float minY, float maxX, float maxY, uint8_t type = 1) {
    core::MapShape shape;
    shape.type = type;
    shape.points = {{minX, minY}, {maxX, minY}, {maxX, maxY}, {minX, maxY}};
    core::PrepareShape(shape);
    return shape;
}

inline core::GameMap VectorMap(std::initializer_list<std::array<float, 4>> blocks) {
    core::GameMap map;
    map.tiles.clear();
    map.vectorMode = true;
    map.world = true;
    for (const auto& b : blocks) map.shapes.push_back(Block(b[0], b[1], b[2], b[3]));
    map.indexDirty = true;
    return map;
}

inline application::ShapeAppearance Stone() {
    application::ShapeAppearance appearance;
    appearance.material.kind = 1;
    appearance.material.enabled = true;
    return appearance;
}

inline application::MapAsset VegetationAsset(const std::string& id) {
    application::MapAsset asset;
    asset.id = id;
    asset.name = id;
    asset.category = "ZIV5 - Vegetation";
    asset.width = 64;
    asset.height = 64;
    return asset;
}

inline application::MapDecor Decor(const std::string& asset, float x, float y, float w, float h, uint32_t layer = 2) {
    application::MapDecor decor;
    decor.layer = layer;
    decor.surface.asset = asset;
    decor.position = {x, y};
    decor.size = {w, h};
    return decor;
}

// A visual with one appearance of stone per shape and the default layers
// (2 is the terrain decor layer at parallax 1).
inline application::MapVisual StoneVisual(const core::GameMap& map) {
    application::MapVisual visual;
    visual.appearances.assign(map.shapes.size(), Stone());
    return visual;
}

}  // namespace vegetation_fixtures
