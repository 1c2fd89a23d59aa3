#include <cmath>

#include "tests/level_liquids/liquid_fixture.h"

namespace {

using namespace liquid_fixture;
using infra::render_internal::Basin;
using infra::render_internal::kLiquidBlood;
using infra::render_internal::kLiquidStep;
using infra::render_internal::kLiquidWater;
using infra::render_internal::PrepareLevelLiquids;

class LevelLiquidMarkers : public LiquidTest {};

TEST_F(LevelLiquidMarkers, MapWithoutMarkersKeepsKeyZeroAndRunsNoStep) {
    const core::GameMap map = Hollow();
    application::MapVisual visual;
    // Markers that do not count: another plane, a hidden layer, a parallax layer, no prefix.
    visual.decor.push_back(Marker("zelmoran-liquid-drip-water-v1", 500, 100));
    visual.decor.back().layer = 1;
    application::DecorLayer hidden;
    hidden.id = 7;
    hidden.plane = application::LayerPlane::Terrain;
    hidden.hiddenInGame = true;
    visual.layers.push_back(hidden);
    visual.decor.push_back(Marker("zelmoran-liquid-drip-water-v1", 500, 100));
    visual.decor.back().layer = 7;
    application::DecorLayer near;
    near.id = 8;
    near.plane = application::LayerPlane::Terrain;
    near.parallax = 1.001f;
    visual.layers.push_back(near);
    visual.decor.push_back(Marker("zelmoran-liquid-drip-water-v1", 500, 100));
    visual.decor.back().layer = 8;
    visual.decor.push_back(Marker("zelmoran-liquidx-drip-water-v1", 500, 100));

    PrepareLevelLiquids(map, visual, 1.0f, nullptr);
    PrepareLevelLiquids(map, visual, 1.5f, nullptr);
    EXPECT_EQ(Scene().contentKey, 0u);
    EXPECT_EQ(Scene().dripCount, 0u);
    EXPECT_EQ(Scene().basinCount, 0u);
    // Returned before the clock: no time was taken in.
    EXPECT_EQ(Scene().lastTime, 0.0f);
    EXPECT_EQ(Scene().accumulator, 0.0);
}

TEST_F(LevelLiquidMarkers, KeyFollowsMarkersAndMapAndRebuildsTheScene) {
    const core::GameMap map = Hollow();
    application::MapVisual first;
    first.decor.push_back(Marker("zelmoran-liquid-drip-water-v1", 500, 100));
    first.decor.push_back(Marker("zelmoran-liquid-unknown-a", 10, 10));
    PrepareLevelLiquids(map, first, 1.0f, nullptr);
    const uint64_t key = Scene().contentKey;
    ASSERT_NE(key, 0u);
    ASSERT_EQ(Scene().dripCount, 1u);
    EXPECT_FLOAT_EQ(Scene().drips[0].timer, 0.15f);
    PrepareLevelLiquids(map, first, 1.05f, nullptr);
    EXPECT_LT(Scene().drips[0].timer, 0.15f);

    // Another name within the prefix creates nothing, yet changes the key and restarts the scene.
    application::MapVisual renamed = first;
    renamed.decor[1].surface.asset = "zelmoran-liquid-unknown-b";
    PrepareLevelLiquids(map, renamed, 1.1f, nullptr);
    EXPECT_NE(Scene().contentKey, key);
    EXPECT_FLOAT_EQ(Scene().drips[0].timer, 0.15f);
    EXPECT_FLOAT_EQ(Scene().lastTime, 1.1f);

    // The same markers over another map give another key.
    const uint64_t renamedKey = Scene().contentKey;
    const core::GameMap floor = Floor();
    PrepareLevelLiquids(floor, renamed, 1.2f, nullptr);
    EXPECT_NE(Scene().contentKey, renamedKey);

    // Time running backwards restarts the scene even with nothing changed.
    PrepareLevelLiquids(floor, renamed, 1.25f, nullptr);
    ASSERT_LT(Scene().drips[0].timer, 0.15f);
    PrepareLevelLiquids(floor, renamed, 0.5f, nullptr);
    EXPECT_FLOAT_EQ(Scene().drips[0].timer, 0.15f);
    EXPECT_FLOAT_EQ(Scene().lastTime, 0.5f);

    // A scene time that is not a number changes nothing.
    PrepareLevelLiquids(floor, renamed, NAN, nullptr);
    EXPECT_FLOAT_EQ(Scene().lastTime, 0.5f);
}

TEST_F(LevelLiquidMarkers, BasinMarkersFindTheirFloorAndLips) {
    const core::GameMap map = Hollow();
    application::MapVisual visual;
    for (int i = 0; i < 4; ++i) visual.decor.push_back(HollowBasin(i == 1 ? "blood" : "water"));
    PrepareLevelLiquids(map, visual, 1.0f, nullptr);
    // Only three basins come from markers, though 12 slots exist.
    ASSERT_EQ(Scene().basinCount, 3u);
    const Basin& basin = Scene().basins[0];
    EXPECT_EQ(Scene().basins[1].fluid, kLiquidBlood);
    EXPECT_EQ(basin.fluid, kLiquidWater);
    EXPECT_FLOAT_EQ(basin.left, -76.0f);
    EXPECT_FLOAT_EQ(basin.columnWidth, 12.0f);
    // Columns: none left of x 0, the wall tops at 150, the hollow's floor at 200.
    EXPECT_FALSE(basin.columns[5].grounded);
    EXPECT_TRUE(basin.columns[6].grounded);
    EXPECT_NEAR(basin.columns[6].floorY, 150.0f, 0.01f);
    EXPECT_NEAR(basin.columns[15].floorY, 200.0f, 0.01f);
    EXPECT_NEAR(basin.columns[89].floorY, 150.0f, 0.01f);
    EXPECT_FALSE(basin.columns[90].grounded);
    // Two lips, at the map's outer edges, found by bisection to within 12 / 256.
    ASSERT_EQ(basin.runoffs.size(), 2u);
    EXPECT_EQ(basin.lips[5], 0);
    EXPECT_EQ(basin.lips[89], 1);
    EXPECT_EQ(basin.lips[40], -1);
    EXPECT_NEAR(basin.runoffs[0].lipX, 0.0f, 12.0f / 256.0f);
    EXPECT_NEAR(basin.runoffs[0].lipY, 150.0f, 0.01f);
    EXPECT_FLOAT_EQ(basin.runoffs[0].direction, -1.0f);
    EXPECT_EQ(basin.runoffs[0].sourceColumn, 6u);
    EXPECT_NEAR(basin.runoffs[1].lipX, 1000.0f, 12.0f / 256.0f);
    EXPECT_FLOAT_EQ(basin.runoffs[1].direction, 1.0f);
}

TEST_F(LevelLiquidMarkers, BasinMarkersOutsideTheirLimitsCreateNothing) {
    struct Case {
        const char* what;
        float x, y, width, height;
        uint64_t basins;
    };
    // The floor's top is y 200; a basin 95 wide or one that reaches only 2 floor columns is dropped.
    const core::GameMap map = VectorMap({Box(0, 200, 1000, 40), Box(-2000, 100, 1990, 200)});
    const Case cases[] = {
        {"96 wide", 500, 190, 96, 40, 1},
        {"95 wide", 500, 190, 95, 40, 0},
        {"2304 wide", 500, 190, 2304, 40, 1},
        {"2305 wide", 500, 190, 2305, 40, 0},
        {"4 high", 500, 198.5f, 96, 4, 1},
        {"3.9 high", 500, 198.5f, 96, 3.9f, 0},
        {"257 high", 500, 190, 96, 257, 0},
        // Columns of 1 unit centred at x 997.5 .. 1002.5: three over the floor, then two.
        {"3 grounded columns", 1045.0f, 190, 96, 40, 1},
        {"2 grounded columns", 1046.0f, 190, 96, 40, 0},
    };
    for (const Case& c : cases) {
        infra::render_internal::ResetLevelLiquids();
        application::MapVisual visual;
        visual.decor.push_back(Marker("zelmoran-liquid-basin-water-v1", c.x, c.y, c.width, c.height));
        PrepareLevelLiquids(map, visual, 1.0f, nullptr);
        EXPECT_EQ(Scene().basinCount, c.basins) << c.what;
    }
}

TEST_F(LevelLiquidMarkers, LevelFilmDrainAndInletMarkersShapeTheBasin) {
    // Two hollows parted by a ridge whose top is y 170.
    const core::GameMap map =
        VectorMap({Box(0, 200, 1000, 40), Box(0, 150, 100, 50), Box(900, 150, 100, 50), Box(480, 170, 40, 30)});
    application::MapVisual visual;
    visual.decor.push_back(HollowBasin());
    visual.decor.push_back(Marker("zelmoran-liquid-level-water-v1", 300, 180));
    // The other fluid's markers leave the water alone.
    visual.decor.push_back(Marker("zelmoran-liquid-level-blood-v1", 700, 160));
    visual.decor.push_back(Marker("zelmoran-liquid-film-water-v1", 700, 190, 16, 4));
    visual.decor.push_back(Marker("zelmoran-liquid-drain-water-v1", 300, 190, 30, 20));
    PrepareLevelLiquids(map, visual, 1.0f, nullptr);
    ASSERT_EQ(Scene().basinCount, 1u);
    const Basin& basin = Scene().basins[0];
    // Columns 15..46 lie over the left hollow (centres 110..482), 47..49 on the ridge.
    EXPECT_EQ(basin.columns[14].depth, 0.0f);
    for (int i = 15; i <= 39; ++i) EXPECT_NEAR(basin.columns[i].depth, 20.0f, 0.01f) << i;
    EXPECT_NEAR(basin.columns[40].depth, 20.0f, 0.01f);
    EXPECT_EQ(basin.columns[47].depth, 0.0f);
    EXPECT_EQ(basin.columns[48].depth, 0.0f);
    // The film in the right hollow: at most its own height.
    EXPECT_NEAR(basin.columns[50].depth, 4.0f, 0.01f);
    EXPECT_NEAR(basin.columns[80].depth, 4.0f, 0.01f);
    // The drain caps the columns whose centre lies within x 285..315 at 10 under the marker.
    EXPECT_NEAR(basin.columns[30].cap, 10.0f, 0.01f);  // centre 290
    EXPECT_NEAR(basin.columns[32].cap, 10.0f, 0.01f);  // centre 314
    EXPECT_TRUE(std::isinf(basin.columns[29].cap));     // centre 278
    EXPECT_TRUE(std::isinf(basin.columns[33].cap));     // centre 326
}

TEST_F(LevelLiquidMarkers, InletsClampTheirRateAndSettleTheBasin) {
    const core::GameMap map = Hollow();
    application::MapVisual visual;
    visual.decor.push_back(HollowBasin());
    for (float p1 : {100.0f, 150.0f, 30.0f, -5.0f}) {
        visual.decor.push_back(Marker("zelmoran-liquid-inlet-water-v1", 500, 190, 16, 16, p1));
    }
    for (int i = 0; i < 6; ++i) visual.decor.push_back(Marker("zelmoran-liquid-inlet-water-v1", 300, 190));
    PrepareLevelLiquids(map, visual, 1.0f, nullptr);
    ASSERT_EQ(Scene().basinCount, 1u);
    const Basin& basin = Scene().basins[0];
    ASSERT_EQ(basin.inlets.size(), 8u);
    EXPECT_FLOAT_EQ(basin.inlets[0].rate, 200.0f / 120.0f / 12.0f);
    EXPECT_FLOAT_EQ(basin.inlets[1].rate, basin.inlets[0].rate);
    EXPECT_FLOAT_EQ(basin.inlets[2].rate, 60.0f / 120.0f / 12.0f);
    EXPECT_EQ(basin.inlets[3].rate, 0.0f);
    EXPECT_EQ(basin.inlets[0].column, 48u);
    // Settled for 359 steps: the inlets' liquid has spread over the hollow.
    float volume = 0.0f;
    for (const auto& column : basin.columns) volume += column.depth * basin.columnWidth;
    const float fed = 359.0f * (2.0f * 200.0f + 60.0f + 6.0f * 2.0f) / 120.0f;
    EXPECT_NEAR(volume, fed, fed * 0.01f);
    // It has run out to both sides of the inlets (columns 31 and 48).
    EXPECT_GT(basin.columns[40].depth, 1.0f);
    EXPECT_GT(basin.columns[55].depth, 1.0f);
    EXPECT_EQ(basin.columns[75].depth, 0.0f);
}

TEST_F(LevelLiquidMarkers, FramesRunFixedStepsWithinTheirLimits) {
    const core::GameMap map = Hollow();
    application::MapVisual visual;
    // Drip 0 waits 0.15 s for its first drop; its timer counts the steps.
    visual.decor.push_back(Marker("zelmoran-liquid-drip-water-v1", 500, 100));
    PrepareLevelLiquids(map, visual, 10.0f, nullptr);
    ASSERT_FLOAT_EQ(Scene().drips[0].timer, 0.15f);
    // A frame of 0.25 s is taken as 0.1 s: 12 steps.
    PrepareLevelLiquids(map, visual, 10.25f, nullptr);
    EXPECT_NEAR(Scene().drips[0].timer, 0.15f - 12.0f * kLiquidStep, 1e-5f);
    EXPECT_NEAR(Scene().accumulator, 0.0, 1e-6);
    // 0.004 s is below one step: nothing runs, the time waits in the accumulator.
    const float timer = Scene().drips[0].timer;
    PrepareLevelLiquids(map, visual, 10.254f, nullptr);
    EXPECT_EQ(Scene().drips[0].timer, timer);
    EXPECT_NEAR(Scene().accumulator, 0.004, 1e-5);
    PrepareLevelLiquids(map, visual, 10.259f, nullptr);
    EXPECT_NEAR(Scene().drips[0].timer, timer - kLiquidStep, 1e-6f);
}

}  // namespace
