/*
 * Draws small tile maps, converts them with ConvertToVector and compares the shapes with outlines,
 * bounds and counts worked out by hand. A tile is 32 units wide, so cell (x, y) starts at point
 * (32x, 32y). Some maps are drawn from text, while the large ones near the limits are built tile
 * by tile or from combs. Conversion either succeeds and swaps the tiles for shapes, or refuses and
 * leaves the map alone, so tests assert its result before they index into the shapes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/game_map.h"
#include "core/tile_to_vector.h"

namespace core {
namespace {

// A small tile map drawn from text: '.' empty, '#' solid, 'N' no-hook, 'D' death,
// 'I' teleport entry 1, 'J' teleport entry 2, 'O' teleport exit, 'S' spawn.
GameMap MapFrom(const std::vector<std::string>& rows) {
    GameMap map;
    // The first row sets the width, so there must be at least one row, and each row needs at least
    // as many characters as the first: the loop below reads rows[y][x] across the full width.
    map.width = static_cast<int32_t>(rows[0].size());
    map.height = static_cast<int32_t>(rows.size());
    map.tiles.assign(static_cast<size_t>(map.width) * map.height, MapTile{});
    for (int y = 0; y < map.height; ++y) {
        for (int x = 0; x < map.width; ++x) {
            TileType type = TileType::Empty;
            uint8_t extra = 0;
            switch (rows[y][x]) {
                case '#': type = TileType::Solid; break;
                case 'N': type = TileType::NoHook; break;
                case 'D': type = TileType::Death; break;
                // The extra byte tells teleports apart: 'I' and 'J' share a type and differ only
                // here, which is what keeps their regions separate.
                case 'I': type = TileType::TeleIn; extra = 1; break;
                case 'J': type = TileType::TeleIn; extra = 2; break;
                case 'O': type = TileType::TeleOut; extra = 1; break;
                case 'S': type = TileType::Spawn; break;
                default: break;
            }
            map.SetTile(x, y, type, extra);
        }
    }
    return map;
}

// Flattens the outline to x, y, x, y, so that one EXPECT_EQ checks values, order and point count
// together.
std::vector<float> Coordinates(const MapShape& shape) {
    std::vector<float> out;
    for (const Vec2& p : shape.points) {
        out.push_back(p.x);
        out.push_back(p.y);
    }
    return out;
}

TEST(ConvertToVector, EmptyGridGivesNoShapesAndKeepsTheTileRectangle) {
    GameMap map = MapFrom({"....", "...."});
    // Read after drawing, so the later comparison covers the conversion alone.
    const uint32_t revision = map.revision;
    ASSERT_TRUE(map.ConvertToVector());
    EXPECT_TRUE(map.vectorMode);
    EXPECT_TRUE(map.shapes.empty());
    EXPECT_TRUE(map.tiles.empty());
    EXPECT_EQ(map.revision, revision);
    // Four columns and two rows of 32 units give 128 by 64, even though the tiles themselves are
    // gone by now.
    EXPECT_EQ(map.PlayableBounds(), (MapBounds{0, 0, 128, 64}));
    EXPECT_FALSE(map.indexDirty);
}

TEST(ConvertToVector, SingleTileBecomesOneBox) {
    GameMap map = MapFrom({"....", "....", "....", "..#.", "...."});
    ASSERT_TRUE(map.ConvertToVector());
    ASSERT_EQ(map.shapes.size(), 1u);
    const MapShape& s = map.shapes[0];
    // Cell (2, 3) spans x 64 to 96 and y 96 to 128. The outline starts at the top left corner and
    // runs along the top edge first.
    EXPECT_EQ(Coordinates(s), (std::vector<float>{64, 96, 96, 96, 96, 128, 64, 128}));
    EXPECT_EQ(s.ringEnds, (std::vector<uint16_t>{4}));
    EXPECT_TRUE(s.isRectangle);
    // Two triangles fanned out from point 0.
    EXPECT_EQ(s.triangles, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_TRUE(map.CheckPoint({80, 112}));
    // Twelve units below the bottom edge at 128.
    EXPECT_FALSE(map.CheckPoint({80, 140}));
}

TEST(ConvertToVector, TracesExactOutlines) {
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        std::vector<float> points;
        // One past the last point of each ring: {4, 8} means points 0 to 3 are the outer ring and
        // 4 to 7 the hole. The hole runs the opposite way round, down its left side first.
        std::vector<uint16_t> ringEnds;
        // Zero when the outline is itself one rectangle; otherwise the number of pieces covering
        // the shape, such as 2 for the L and 4 for the ring.
        size_t rectangles;
    };
    const Case cases[] = {
        {"two tiles side by side", {"##.", "..."}, {0, 0, 64, 0, 64, 32, 0, 32}, {4}, 0},
        {"an L of three tiles", {"#.", "##"}, {0, 0, 32, 0, 32, 32, 64, 32, 64, 64, 0, 64}, {6}, 2},
        {"a ring around an empty centre",
         {"###", "#.#", "###"},
         {0, 0, 96, 0, 96, 96, 0, 96, 32, 32, 32, 64, 64, 64, 64, 32},
         {4, 8},
         4},
        {"teleport entries join", {"III"}, {0, 0, 96, 0, 96, 32, 0, 32}, {4}, 0},
    };
    for (const Case& c : cases) {
        GameMap map = MapFrom(c.rows);
        ASSERT_TRUE(map.ConvertToVector()) << c.name;
        ASSERT_EQ(map.shapes.size(), 1u) << c.name;
        EXPECT_EQ(Coordinates(map.shapes[0]), c.points) << c.name;
        EXPECT_EQ(map.shapes[0].ringEnds, c.ringEnds) << c.name;
        EXPECT_EQ(map.shapes[0].rectangles.size(), c.rectangles) << c.name;
    }
}

TEST(ConvertToVector, SplitsRegionsByTypeExtraAndCornerContact) {
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        // Tiles join only across a shared edge with equal type and extra byte, so "IIJJ" gives two
        // shapes. Teleport exits and spawns never join, so "OOO" gives three.
        size_t shapes;
    };
    const Case cases[] = {
        {"different extra bytes", {"IIJJ"}, 2},
        {"different types", {"##NN"}, 2},
        {"corner contact only", {"#.", ".#"}, 2},
        {"teleport exits stay single", {"OOO"}, 3},
        {"spawns stay single", {"SS", "SS"}, 4},
        {"death is a region", {"DD", "D."}, 1},
    };
    for (const Case& c : cases) {
        GameMap map = MapFrom(c.rows);
        ASSERT_TRUE(map.ConvertToVector()) << c.name;
        EXPECT_EQ(map.shapes.size(), c.shapes) << c.name;
    }
}

TEST(ConvertToVector, OrdersShapesByTopThenLeft) {
    GameMap map = MapFrom({
        "...S",
        "##..",
        "##.O",
        "....",
    });
    ASSERT_TRUE(map.ConvertToVector());
    ASSERT_EQ(map.shapes.size(), 3u);
    // The tops are at 0, 32 and 64. The spawn comes first although the solid block lies further
    // left, because the top decides before the left edge.
    EXPECT_EQ(map.shapes[0].type, static_cast<uint8_t>(TileType::Spawn));
    EXPECT_EQ(map.shapes[1].type, static_cast<uint8_t>(TileType::Solid));
    EXPECT_EQ(map.shapes[2].type, static_cast<uint8_t>(TileType::TeleOut));
    // The shape carries the tile's extra byte in flags, here the 1 that 'O' was drawn with.
    EXPECT_EQ(map.shapes[2].flags, 1);
    EXPECT_EQ(map.shapes[2].bounds, (MapBounds{96, 64, 128, 96}));
}

TEST(ConvertToVector, SecondConversionChangesNothing) {
    GameMap map = MapFrom({"#.#", "###"});
    ASSERT_TRUE(map.ConvertToVector());
    const std::vector<float> before = Coordinates(map.shapes[0]);
    const uint32_t revision = map.revision;
    // The tiles are gone by now, so a repeated call must succeed without tracing again; otherwise
    // it would find nothing and lose the shape.
    EXPECT_TRUE(map.ConvertToVector());
    ASSERT_EQ(map.shapes.size(), 1u);
    EXPECT_EQ(Coordinates(map.shapes[0]), before);
    EXPECT_EQ(map.revision, revision);
}

// A comb: a solid bar with `teeth` one-tile teeth below it, every other column.
void DrawComb(GameMap& map, int top, int teeth, int left = 0) {
    for (int x = 0; x < teeth * 2; ++x) {
        map.SetTile(left + x, top, TileType::Solid, 0);
    }
    for (int t = 0; t < teeth; ++t) {
        map.SetTile(left + t * 2, top + 1, TileType::Solid, 0);
    }
}

TEST(ConvertToVector, OutlineBeyond512PointsFallsBackToRectangles) {
    GameMap map;
    DrawComb(map, 0, 140);  // 4 + 140 * 4 - 2 corners, well beyond 512
    ASSERT_TRUE(map.ConvertToVector());
    ASSERT_GT(map.shapes.size(), 1u);
    for (const MapShape& s : map.shapes) {
        EXPECT_EQ(s.points.size(), 4u);
        EXPECT_TRUE(s.isRectangle);
    }
    // The bar and the teeth: the greedy cover keeps the bar whole.
    EXPECT_EQ(map.shapes.size(), 141u);
    // The last tooth is column 278, x 8896 to 8928. The first point is its centre; the second lies
    // in the gap beside it, still below the bar.
    EXPECT_TRUE(map.CheckPoint({2 * 32 * 139 + 16, 48}));
    EXPECT_FALSE(map.CheckPoint({2 * 32 * 139 + 48, 48}));
}

TEST(ConvertToVector, RefusesMoreShapesThanADocumentHolds) {
    GameMap map;
    // A checkerboard of two blocking types: every tile its own region.
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 100; ++x) {
            map.SetTile(x, y, (x + y) % 2 == 0 ? TileType::Solid : TileType::NoHook, 0);
        }
    }
    const uint32_t revision = map.revision;
    EXPECT_FALSE(map.ConvertToVector());
    EXPECT_FALSE(map.vectorMode) << "a refused conversion leaves the tile map as it was";
    // The full default grid stays, not just the 100 x 100 tiles drawn on it.
    EXPECT_EQ(map.tiles.size(), 250000u);
    EXPECT_TRUE(map.shapes.empty());
    EXPECT_EQ(map.revision, revision);
    EXPECT_TRUE(map.IsSolid(16, 16));

    GameMap fits;
    // Integer division gives 81 rows, so 8,100 single-tile regions, under the cap that the 10,000
    // above exceed.
    for (int y = 0; y < 8192 / 100; ++y) {
        for (int x = 0; x < 100; ++x) {
            fits.SetTile(x, y, (x + y) % 2 == 0 ? TileType::Solid : TileType::NoHook, 0);
        }
    }
    ASSERT_TRUE(fits.ConvertToVector());
    EXPECT_EQ(fits.shapes.size(), 8100u);
}

TEST(ConvertToVector, RefusesMorePointsThanADocumentHolds) {
    // Combs of 16 teeth have 66 outline points each; 993 of them pass 65,536,
    // far below the shape count's own cap. Small outlines reach the total as
    // well as long ones do, and each is triangulated many times faster.
    // Fifteen combs a row, a free column and a free row between neighbours.
    const auto drawCombs = [](GameMap& map, int count) {
        // Bar, teeth and a free row make a pitch of 3 rows; 32 columns of bar and a free one make
        // 33. Comb 16 therefore starts at column 33, row 3. Combs that touched would join into one
        // region and upset the counts.
        for (int comb = 0; comb < count; ++comb) DrawComb(map, (comb / 15) * 3, 16, (comb % 15) * 33);
    };
    // 992 combs give 65,472 points and 993 give 65,538. The last condition proves that the refusal
    // below comes from the points and not from the number of shapes.
    static_assert(992 * 66 <= kMaxMapPoints && 993 * 66 > kMaxMapPoints && 993 < kMaxMapShapes);
    GameMap map;
    drawCombs(map, 993);
    EXPECT_FALSE(map.ConvertToVector());
    EXPECT_FALSE(map.vectorMode);

    GameMap fits;
    drawCombs(fits, 992);
    ASSERT_TRUE(fits.ConvertToVector());
    ASSERT_EQ(fits.shapes.size(), 992u);
    EXPECT_EQ(fits.shapes[0].points.size(), 66u);
}

TEST(MergeRectangles, JoinsRowsThenColumnsUntilStable) {
    // The first two pieces join into a strip 2 wide, and only then does its width match the piece
    // below, so the vertical join depends on the horizontal one having run.
    std::vector<GridRectangle> list = {
        {0, 0, 1, 1, 1}, {1, 0, 1, 1, 1}, {0, 1, 2, 1, 1},  // a 2 x 2 block in three pieces
        {5, 5, 1, 2, 1},                                    // apart
    };
    MergeRectangles(list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].x, 0);
    EXPECT_EQ(list[0].w, 2);
    EXPECT_EQ(list[0].h, 2);
    EXPECT_EQ(list[1].x, 5);
    EXPECT_EQ(list[1].h, 2);
}

}  // namespace
}  // namespace core
