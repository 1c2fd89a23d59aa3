#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/game_map.h"

namespace core {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A 10 x 10 tile map: a solid left column, a no-hook tile at (5, 5), death at (7, 2).
GameMap SmallTileMap() {
    GameMap map;
    map.width = 10;
    map.height = 10;
    map.tiles.assign(100, MapTile{});
    for (int y = 0; y < 10; ++y) {
        map.SetTile(0, y, TileType::Solid, 0);
    }
    map.SetTile(5, 5, TileType::NoHook, 0);
    map.SetTile(7, 2, TileType::Death, 0);
    map.SetTile(9, 0, TileType::Spawn, 0);
    return map;
}

MapShape Box(float minX, float minY, float maxX, float maxY, uint8_t type) {
    MapShape s;
    s.type = type;
    s.points = {{minX, minY}, {maxX, minY}, {maxX, maxY}, {minX, maxY}};
    EXPECT_TRUE(PrepareShape(s));
    return s;
}

TEST(TileTypeAt, RepeatsBorderTilesThenReadsDeath) {
    const GameMap map = SmallTileMap();
    struct Case {
        int x, y;
        uint8_t type;
    };
    const Case cases[] = {
        {-1, 5, 1},     // column 0 repeats to the left
        {-100, 5, 1},   //
        {-101, 5, 3},   // beyond the repeated band
        {5, 5, 2},      //
        {9, 0, 6},      //
        {109, 0, 6},    // width + 99 repeats tile (9, 0)
        {110, 0, 3},    // width + 100 is death
        {9, -100, 6},   //
        {9, -101, 3},   //
        {3, 109, 0},    //
        {3, 110, 3},    //
    };
    for (const Case& c : cases) {
        EXPECT_EQ(map.TileTypeAt(c.x, c.y), c.type) << c.x << "," << c.y;
    }
}

TEST(TileMapPointQueries, FloorCoordinatesAndUnrepresentableOnesAreDeath) {
    const GameMap map = SmallTileMap();
    EXPECT_TRUE(map.IsSolid(-0.5f, 10.0f)) << "column -1 reads as column 0";
    EXPECT_TRUE(map.IsSolid(31.99f, 10.0f));
    EXPECT_FALSE(map.IsSolid(32.0f, 10.0f));
    EXPECT_TRUE(map.CheckPoint({170.0f, 170.0f}));
    EXPECT_TRUE(map.IsDeath({240.0f, 70.0f}));
    EXPECT_EQ(map.TypeAtPoint({300.0f, 10.0f}), 6);
    const Vec2 unrepresentable[] = {{kNaN, 10}, {10, kNaN}, {kInf, 10}, {-kInf, 10}, {7e10f, 10}, {10, -7e10f}};
    for (const Vec2& p : unrepresentable) {
        EXPECT_TRUE(map.IsDeath(p)) << p.x << "," << p.y;
        EXPECT_FALSE(map.IsSolid(p.x, p.y)) << p.x << "," << p.y;
        EXPECT_EQ(map.TypeAtPoint(p), 3);
    }
}

// World coordinates floor to tiles on both sides of zero; the repeated border band ends
// exactly at -3200 and at (width + 100) * 32, so an off-by-one floor shows as death there.
TEST(TileMapPointQueries, CoordinatesFloorToTilesAtEveryBorder) {
    const GameMap map = SmallTileMap();
    const float belowMinus3200 = std::nextafter(-3200.0f, -kInf);
    struct Case {
        float x, y;
        uint8_t type;
    };
    const Case cases[] = {
        {-0.0f, 10.0f, 1},           // tile 0
        {-0.001f, 10.0f, 1},         // tile -1, column 0 repeated
        {-32.0f, 10.0f, 1},          // exactly tile -1
        {-3200.0f, 10.0f, 1},        // tile -100, the last repeated column
        {belowMinus3200, 10.0f, 3},  // tile -101
        {-3168.5f, 10.0f, 1},        //
        {310.0f, 3519.99f, 0},       // row 109 repeats row 9, whose column 9 is empty
        {310.0f, -3200.0f, 6},       // row -100 repeats row 0: the spawn at (9, 0)
        {310.0f, belowMinus3200, 3}, // row -101
        {3519.99f, 10.0f, 6},        // column 109 repeats column 9
        {3520.0f, 10.0f, 3},         // column 110
        {176.0f, 160.0f, 2},         // the no-hook tile (5, 5) from its top-left corner
        {176.0f, std::nextafter(160.0f, 0.0f), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(map.TypeAtPoint({c.x, c.y}), c.type) << c.x << "," << c.y;
        EXPECT_EQ(map.IsSolid(c.x, c.y), IsBlockingType(c.type)) << c.x << "," << c.y;
    }
}

TEST(TileMapTestBox, ShrinksByHalfAUnitAndTestsOnlyCorners) {
    const GameMap map = SmallTileMap();
    // 28 x 28 box: corners at centre +-13.5.
    EXPECT_FALSE(map.TestBox({45.5f, 100.0f}, {28, 28})) << "left edge at 32.0 is free";
    EXPECT_TRUE(map.TestBox({45.4f, 100.0f}, {28, 28}));
    // Only corners: a box wider than the no-hook tile, centred on it, with all four
    // corners outside it, is free.
    EXPECT_FALSE(map.TestBox({176.0f, 176.0f}, {80, 80}));
    EXPECT_TRUE(map.TestBox({176.0f, 176.0f}, {28, 28}));
}

TEST(TileMapIntersectLine, ReportsFirstBlockedSampleAndTheOneBefore) {
    const GameMap map = SmallTileMap();
    Vec2 hit{-1, -1};
    Vec2 before{-1, -1};
    EXPECT_EQ(map.IntersectLine({100, 16}, {10, 16}, &hit, &before), 1);
    EXPECT_LT(hit.x, 32.0f);
    EXPECT_GE(hit.x, 31.0f);
    EXPECT_GE(before.x, 32.0f);
    EXPECT_FLOAT_EQ(hit.y, 16.0f);

    // From inside a wall: both outputs are the start.
    EXPECT_EQ(map.IntersectLine({10, 16}, {100, 16}, &hit, &before), 1);
    EXPECT_EQ(hit, (Vec2{10, 16}));
    EXPECT_EQ(before, (Vec2{10, 16}));

    // Free, zero-length: both outputs are `to`.
    EXPECT_EQ(map.IntersectLine({100, 16}, {100, 16}, &hit, &before), 0);
    EXPECT_EQ(hit, (Vec2{100, 16}));
    EXPECT_EQ(before, (Vec2{100, 16}));

    EXPECT_EQ(map.IntersectLineHook({176, 100}, {176, 300}, &hit, &before), 2);
    EXPECT_EQ(map.IntersectLine({100, 16}, {100, 16}, nullptr, nullptr), 0);
}

TEST(TileMapIntersectLine, HostileSegmentsStayBoundedAndExact) {
    const GameMap map = SmallTileMap();
    Vec2 hit{};
    Vec2 before{};
    // About 1e9 samples without the clipping; the first blocked one is still found where
    // the full walk would find it: within the left column of the grid.
    EXPECT_EQ(map.IntersectLine({-1.0e9f, 16.0f}, {1.0e9f, 16.0f}, &hit, &before), 1);
    EXPECT_LT(hit.x, -3100.0f) << "the repeated border column blocks first";
    EXPECT_GE(hit.x, -3300.0f);
    // Far away from the grid entirely: no hit, both outputs are `to`.
    EXPECT_EQ(map.IntersectLine({-1.0e9f, 1.0e8f}, {1.0e9f, 1.0e8f}, &hit, &before), 0);
    EXPECT_EQ(hit, (Vec2{1.0e9f, 1.0e8f}));
    // Too long or NaN: no hit.
    EXPECT_EQ(map.IntersectLine({-3e9f, 16.0f}, {3e9f, 16.0f}, &hit, &before), 0);
    EXPECT_EQ(map.IntersectLine({kNaN, 16.0f}, {100.0f, 16.0f}, &hit, &before), 0);
}

TEST(TileMapIntersectLine, ClippedWalkMatchesTheFullWalk) {
    // Just above the clipping threshold, from a far start, the clipped walk must report
    // the very sample the full walk would: compare with walking the same samples by hand.
    const GameMap map = SmallTileMap();
    const Vec2 from{-70000.0f, 16.5f};
    const Vec2 to{100.0f, 16.5f};
    Vec2 hit{};
    Vec2 before{};
    ASSERT_EQ(map.IntersectLine(from, to, &hit, &before), 1);
    const Vec2 d = to - from;
    const int n = static_cast<int>(std::sqrt(d.x * d.x + d.y * d.y));
    Vec2 expected{};
    for (int i = 0; i <= n + 1; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(n + 1);
        const Vec2 s{t * d.x + from.x, t * d.y + from.y};
        if (map.IsSolid(s.x, s.y)) {
            expected = s;
            break;
        }
    }
    EXPECT_EQ(hit, expected);
}

TEST(TileMapBounds, PlayableAndDeathBoxes) {
    const GameMap map = SmallTileMap();
    EXPECT_EQ(map.PlayableBounds(), (MapBounds{0, 0, 320, 320}));
    EXPECT_EQ(map.DeathBounds(), (MapBounds{-3200, -3200, 3520, 3520}));
}

TEST(VectorMapBounds, WorldAndTileSizedMaps) {
    GameMap world;
    world.tiles.clear();
    world.world = true;
    ASSERT_TRUE(world.ConvertToVector());
    EXPECT_EQ(world.PlayableBounds(), (MapBounds{-512, -512, 512, 512}));
    EXPECT_EQ(world.DeathBounds(), (MapBounds{-3712, -3712, 3712, 3712}));
    world.shapes.push_back(Box(-40, 10, 100, 50, 1));
    world.indexDirty = true;
    EXPECT_EQ(world.PlayableBounds(), (MapBounds{-40, 10, 100, 50}));
    EXPECT_EQ(world.DeathBounds(), (MapBounds{-64 - 3200, 0 - 3200, 128 + 3200, 64 + 3200}));

    GameMap map;
    map.width = 10;
    map.height = 10;
    map.tiles.clear();
    ASSERT_TRUE(map.ConvertToVector());
    map.shapes.push_back(Box(-5000, 0, 100, 50, 1));
    map.shapes.push_back(Box(200, 300, 400, 500, 2));
    map.indexDirty = true;
    EXPECT_EQ(map.PlayableBounds(), (MapBounds{0, 0, 400, 500})) << "the far-reaching shape is cut back";
    EXPECT_EQ(map.shapeBounds.minX, -5000.0f);
    EXPECT_EQ(map.DeathBounds(), (MapBounds{-3200, -3200, 416 + 3200, 512 + 3200}));

    // Decor and death shapes do not count.
    GameMap decor;
    decor.tiles.clear();
    ASSERT_TRUE(decor.ConvertToVector());
    decor.shapes.push_back(Box(0, 0, 10, 10, 0));
    decor.shapes.push_back(Box(0, 0, 10, 10, 3));
    decor.indexDirty = true;
    decor.PrepareShapeIndex();
    EXPECT_FALSE(decor.hasShapeBounds);
}

TEST(VectorMapTypeAtPoint, DeathBorderIsHalfOpenAndLaterShapesWin) {
    GameMap map;
    map.width = 10;
    map.height = 10;
    map.tiles.clear();
    ASSERT_TRUE(map.ConvertToVector());
    map.shapes.push_back(Box(-3300, 0, 32, 32, 0));  // decor only: never found
    map.shapes.push_back(Box(0, 0, 64, 64, 1));
    map.shapes.push_back(Box(32, 32, 96, 96, 4));
    map.indexDirty = true;
    const MapBounds death = map.DeathBounds();
    EXPECT_EQ(map.TypeAtPoint({death.maxX, 10}), 3);
    EXPECT_EQ(map.TypeAtPoint({death.minX, 10}), 0) << "the lower edge is decided by the shapes";
    EXPECT_EQ(map.TypeAtPoint({kNaN, 10}), 3);
    EXPECT_EQ(map.TypeAtPoint({48, 48}), 4) << "the later overlapping shape wins";
    EXPECT_EQ(map.TypeAtPoint({16, 16}), 1);
    EXPECT_EQ(map.TypeAtPoint({200, 200}), 0);
    EXPECT_EQ(map.TileTypeAt(1, 1), 4) << "vector maps answer tiles from their centres";
    EXPECT_TRUE(map.CheckPoint({64, 10})) << "the outline blocks";
    EXPECT_FALSE(map.CheckPoint({64.01f, 10}));
    EXPECT_FALSE(map.SetTile(0, 0, TileType::Solid, 0));
}

}  // namespace
}  // namespace core
