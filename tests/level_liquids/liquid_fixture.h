#pragma once

#include <gtest/gtest.h>

#include <string>

#include "application/map_visual.h"
#include "core/game_map.h"
#include "core/map_shape.h"
#include "infra/render/level_liquids/level_liquid_scene.h"
#include "infra/render/level_liquids/level_liquids.h"

namespace liquid_fixture {

inline constexpr uint32_t kTerrainLayer = 2;  // the default terrain decor layer

inline core::MapShape Box(float x, float y, float w, float h) {
    core::MapShape shape;
    shape.type = 1;
    shape.points = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    return shape;
}

inline core::GameMap VectorMap(std::initializer_list<core::MapShape> boxes) {
    core::GameMap map;
    map.vectorMode = true;
    for (core::MapShape shape : boxes) {
        EXPECT_TRUE(core::PrepareShape(shape));
        map.shapes.push_back(std::move(shape));
    }
    return map;
}

// A stone floor from x 0 to 1000 whose top is y 200, with two walls rising
// to y 150 over x 0..100 and 900..1000: a hollow 800 wide and 50 deep.
inline core::GameMap Hollow() {
    return VectorMap({Box(0, 200, 1000, 40), Box(0, 150, 100, 50), Box(900, 150, 100, 50)});
}

// A flat floor whose top is y 200, from x -2000 to 3000.
inline core::GameMap Floor() { return VectorMap({Box(-2000, 200, 5000, 40)}); }

inline application::MapDecor Marker(const std::string& name, float x, float y, float w = 16, float h = 16,
                                    float p1 = 1, float p2 = 1) {
    application::MapDecor item;
    item.layer = kTerrainLayer;
    item.surface.asset = name;
    item.surface.scale = {p1, p2};
    item.position = {x, y};
    item.size = {w, h};
    return item;
}

// A water basin over the whole hollow: 1152 wide, columns of 12 from x -76, so
// that the columns left of x 0 and right of 1000 have no floor.
inline application::MapDecor HollowBasin(const std::string& fluid = "water") {
    return Marker("zelmoran-liquid-basin-" + fluid + "-v1", 500, 170, 1152, 80);
}

inline const infra::render_internal::LevelLiquidRenderState& Scene() {
    return infra::render_internal::LevelLiquidScene();
}

class LiquidTest : public ::testing::Test {
protected:
    void SetUp() override { infra::render_internal::ResetLevelLiquids(); }
    void TearDown() override { infra::render_internal::ResetLevelLiquids(); }
};

}  // namespace liquid_fixture
