#pragma once

// Small vector maps with moss supports for the placement tests.

#include <array>
#include <initializer_list>
#include <vector>

#include "core/game_map.h"
#include "core/map_shape.h"
#include "infra/render/flora/flora_placement.h"

namespace flora_fixtures {

inline core::MapShape Block(float minX, float minY, float maxX, float maxY) {
    core::MapShape shape;
    shape.type = 1;
    shape.points = {{minX, minY}, {maxX, minY}, {maxX, maxY}, {minX, maxY}};
    core::PrepareShape(shape);
    return shape;
}

// A vector map of solid blocks, each given as (min x, min y, max x, max y).
inline core::GameMap VectorMap(std::initializer_list<std::array<float, 4>> blocks) {
    core::GameMap map;
    map.tiles.clear();
    map.vectorMode = true;
    for (const auto& b : blocks) map.shapes.push_back(Block(b[0], b[1], b[2], b[3]));
    map.indexDirty = true;
    return map;
}

// A small arena: a long floor, a raised ledge, a pillar with two steep walls and
// a thick slab for moss patches.
inline core::GameMap Arena() {
    return VectorMap({{0, 1000, 6000, 1400}, {800, 700, 1400, 760}, {2500, 400, 2600, 1000},
                      {3500, 880, 5500, 1000}});
}

// Moss supports: steep strips down both faces of the pillar and flat patches
// buried in the slab.
inline std::vector<infra::render_internal::FloraSupport> ArenaSupports() {
    std::vector<infra::render_internal::FloraSupport> supports;
    for (int i = 0; i < 60; ++i) {
        const float y = 420.0f + 9.5f * static_cast<float>(i);
        supports.push_back({{2500.0f, y}, {2500.0f, y + 12.0f}});
        supports.push_back({{2600.0f, y}, {2600.0f, y + 12.0f}});
    }
    for (int i = 0; i < 400; ++i) {
        const float x = 3600.0f + 4.5f * static_cast<float>(i);
        supports.push_back({{x, 960.0f}, {x + 16.0f, 960.0f}});
    }
    return supports;
}

}  // namespace flora_fixtures
