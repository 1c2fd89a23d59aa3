/*
 * Checks the planning of shadows for moving vegetation: which live tiles receive them, how the
 * ground triangles are packed into a float table, and how shadow shapes are clipped. AddGround and
 * LiveTile build the input, and PlanLiveShadows writes receiver numbers and page positions into
 * the tiles and fills the pages, the table and the byte count. Several tests run a limit and the
 * next value above it in one loop, with fresh state each time. The last tests cut moving sources
 * into tiles and split polygons along a projection.
 */
#include "infra/render/vegetation/live_shadows.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace infra::render_internal;

// Adds small right triangles with their top edge at y = 100, one every 30 units, as nine floats
// each: x, y and z for three corners. Layer 2 becomes the terrain layer, so tiles must use it to
// receive shadows.
void AddGround(VegetationCacheState& state, size_t triangles) {
    state.terrainLayers = {2};
    for (size_t i = 0; i < triangles; ++i) {
        const float x = 30.0f * static_cast<float>(i);
        state.groundTriangles.insert(state.groundTriangles.end(), {x, 100, 0, x + 1, 100, 0, x, 101, 0});
    }
}

Tile LiveTile(uint32_t layer, Rectangle world) {
    Tile tile;
    tile.layer = layer;
    tile.animated = true;
    tile.world = world;
    // One texel per world unit, so the page sizes expected below follow directly from the tile
    // sizes.
    tile.texelWidth = static_cast<int32_t>(world.width);
    tile.texelHeight = static_cast<int32_t>(world.height);
    return tile;
}

TEST(LiveShadows, AReceiverTakesAtMost64Triangles) {
    for (size_t count : {64u, 65u}) {
        VegetationCacheState state;
        AddGround(state, count);
        std::vector<Tile> tiles;
        // The tile ends at y = 90, 10 units above the ground, and spans 1,990 units. Even the 65th
        // triangle, at x = 1920, lies beneath it.
        tiles.push_back(LiveTile(2, {0, 70, 1990, 20}));
        std::vector<VegetationCacheState::Atlas> pages;
        std::vector<float> plan;
        uint64_t bytes = 0;
        EXPECT_EQ(PlanLiveShadows(state, tiles, pages, plan, bytes), count == 64u) << count;
    }
}

TEST(LiveShadows, TheReceiverPlanListsHeadersThenTriangleRecords) {
    VegetationCacheState state;
    AddGround(state, 3);
    std::vector<Tile> tiles;
    tiles.push_back(LiveTile(2, {0, 70, 10, 20}));     // only the first triangle lies within 19 units
    tiles.push_back(LiveTile(9, {0, 70, 10, 20}));     // not a terrain layer
    tiles.push_back(LiveTile(2, {-500, 70, 10, 20}));  // nothing below
    tiles.push_back(LiveTile(2, {5, 81, 40, 20}));     // all three
    std::vector<VegetationCacheState::Atlas> pages;
    std::vector<float> plan;
    uint64_t bytes = 0;
    ASSERT_TRUE(PlanLiveShadows(state, tiles, pages, plan, bytes));
    // Receivers are numbered without gaps; the two tiles that do not qualify get -1 and use up no
    // number.
    EXPECT_EQ(tiles[0].receiver, 0);
    EXPECT_EQ(tiles[1].receiver, -1);
    EXPECT_EQ(tiles[2].receiver, -1);
    EXPECT_EQ(tiles[3].receiver, 1);
    EXPECT_EQ(tiles[1].liveShadowPage, -1);
    // Two headers of 4 floats, then 1 + 3 triangle records of 12 floats: 56 in all. A triangle
    // reached by both receivers is stored twice.
    ASSERT_EQ(plan.size(), 4u * 2u + 12u * 4u);
    EXPECT_EQ(plan[0], 2.0f);  // first record after the two headers
    EXPECT_EQ(plan[1], 1.0f);
    // Offsets count texels of 4 floats: two headers, plus the three texels of the first receiver's
    // single triangle.
    EXPECT_EQ(plan[4], 2.0f + 3.0f);
    EXPECT_EQ(plan[5], 3.0f);
    // The first record: its box, its vertices, two zeros.
    const std::vector<float> first(plan.begin() + 8, plan.begin() + 20);
    // The box is minimum x and y, then maximum x and y. The z of each corner is not stored.
    EXPECT_EQ(first, (std::vector<float>{0, 100, 1, 101, 0, 100, 1, 100, 0, 101, 0, 0}));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].width, 56);   // 42 and 12 pixels side by side, rounded up to 4
    EXPECT_EQ(pages[0].height, 24);
    EXPECT_EQ(tiles[0].liveShadowPosition.x, 0.0f);  // equal heights keep the tile order
    EXPECT_EQ(tiles[3].liveShadowPosition.x, 12.0f);
    // One byte per page pixel and four per float: 1344 + 224 = 1568.
    EXPECT_EQ(bytes, 56u * 24u + 4u * plan.size());
}

TEST(LiveShadows, ALongReceiverPlanIsPaddedToWholeRowsOf2048Texels) {
    for (size_t receivers : {10u, 11u}) {
        VegetationCacheState state;
        AddGround(state, 64);
        std::vector<Tile> tiles;
        // Identical tiles still get their own header and their own copy of the 64 triangles, which
        // makes the table grow quickly.
        for (size_t i = 0; i < receivers; ++i) tiles.push_back(LiveTile(2, {0, 70, 1990, 20}));
        std::vector<VegetationCacheState::Atlas> pages;
        std::vector<float> plan;
        uint64_t bytes = 0;
        ASSERT_TRUE(PlanLiveShadows(state, tiles, pages, plan, bytes)) << receivers;
        // One header texel per receiver and three per triangle: 1930 texels fit one row, 2123 do not.
        const size_t texels = receivers + receivers * 64 * 3;
        // Ten receivers keep their exact size of 7,720 floats. Eleven spill into a second row, and
        // the table is filled up to 16,384.
        EXPECT_EQ(plan.size(), texels <= 2047 ? texels * 4 : 2u * 2048u * 4u) << receivers;
        // Zero in both cases: the end of a triangle record when unpadded, the padding otherwise.
        EXPECT_EQ(plan.back(), 0.0f);
    }
}

TEST(LiveShadows, AllLiveShadowDataStaysWithin4MiB) {
    for (size_t count : {2u, 3u}) {
        VegetationCacheState state;
        AddGround(state, 1);
        std::vector<Tile> tiles;
        for (size_t i = 0; i < count; ++i) tiles.push_back(LiveTile(2, {0, 70, 2000, 800}));
        std::vector<VegetationCacheState::Atlas> pages;
        std::vector<float> plan;
        uint64_t bytes = 0;
        // Two 2002 x 802 rectangles share a page of 3.3 MB; a third needs a second page.
        EXPECT_EQ(PlanLiveShadows(state, tiles, pages, plan, bytes), count == 2u) << count;
        // The pages are filled in even when the plan is refused, so the second page can still be
        // counted.
        EXPECT_EQ(pages.size(), count == 2u ? 1u : 2u);
    }
}

TEST(LiveShadows, WithoutContactShadowsNothingIsPlanned) {
    VegetationCacheState state;
    AddGround(state, 3);
    state.rules.contact.contactShadows = false;
    std::vector<Tile> tiles;
    tiles.push_back(LiveTile(2, {0, 60, 10, 20}));
    std::vector<VegetationCacheState::Atlas> pages;
    std::vector<float> plan;
    // Starts at 7 so that the zero below has to be written by the call.
    uint64_t bytes = 7;
    // Having nothing to plan counts as success, not as a failed attempt.
    ASSERT_TRUE(PlanLiveShadows(state, tiles, pages, plan, bytes));
    EXPECT_EQ(bytes, 0u);
    EXPECT_EQ(tiles[0].receiver, -1);
    EXPECT_TRUE(pages.empty());
}

TEST(LiveShadows, AMovingSourceIsCutIntoPiecesThatFitTheScratch) {
    VegetationCacheState state;
    state.rules.contact.outlineEnabled = false;
    state.rules.contact.contactShadows = false;
    state.rules.texelsPerWorldUnit = 2.0f;  // pieces of floor(254 / 2) - 2 = 125 units
    MossCapsule near;
    near.seed = 2;
    near.a = near.b = {10, 10};
    near.point = true;
    MossCapsule other = near;
    // Same place but another layer, so it must not show up among the supports of a layer 2 tile.
    other.seed = 3;
    state.mossSupports = {near, other};
    std::vector<Tile> tiles;
    bool valid = true;
    AddMovingSource(tiles, valid, state, {0, 0, 300, 100}, 2, 5, false, {}, false);
    ASSERT_TRUE(valid);
    // 300 units are cut into 125, 125 and 50. The height of 100 fits one piece and is not cut.
    ASSERT_EQ(tiles.size(), 3u);
    EXPECT_EQ(tiles[0].world.width, 125.0f);
    EXPECT_EQ(tiles[2].world.width, 50.0f);
    EXPECT_EQ(tiles[0].supports, (std::vector<uint32_t>{0}));
    // The last piece starts at x = 250, far from the support at x = 10.
    EXPECT_TRUE(tiles[2].supports.empty());
    EXPECT_EQ(tiles[1].decor, (std::vector<uint64_t>{5}));

    // A 97th support reaching one piece fails the attempt.
    state.mossSupports.assign(97, near);
    tiles.clear();
    // The flag is still true from the first call, so a false below comes from this one. The 20 x
    // 20 source fits one piece, which all 97 supports reach.
    AddMovingSource(tiles, valid, state, {0, 0, 20, 20}, 2, 5, false, {}, false);
    EXPECT_FALSE(valid);
}

// Half the cross product of two edges; the absolute value makes the winding irrelevant.
float TriangleArea(const VegetationShadowVertex& a, const VegetationShadowVertex& b, const VegetationShadowVertex& c) {
    return std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2.0f;
}

TEST(LiveShadows, ClippingKeepsOneSideOfTheLine) {
    const std::vector<VegetationShadowVertex> square = {{0, 0, 0, 0}, {10, 0, 1, 0}, {10, 10, 1, 1}, {0, 10, 0, 1}};
    // The distance along this projection is y + 5, so the square runs from 5 to 15. A cut at 0
    // leaves it whole on one side and empty on the other.
    const VegetationShadowProjection down{{0, -5}, {0, 1}};
    const auto whole = ClipShadowPolygon(square, down, 0.0f, true);
    ASSERT_EQ(whole.size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(whole[i].x, square[i].x);
    EXPECT_TRUE(ClipShadowPolygon(square, down, 0.0f, false).empty());
    EXPECT_TRUE(ClipShadowPolygon({}, down, 0.0f, true).empty());

    const auto half = ClipShadowPolygon(square, down, 10.0f, false);  // y <= 5
    ASSERT_EQ(half.size(), 4u);
    for (const VegetationShadowVertex& v : half) {
        EXPECT_LE(v.y, 5.0f);
        EXPECT_FLOAT_EQ(v.v, v.y / 10.0f);  // texture coordinates follow the cut
    }
}

TEST(LiveShadows, TheThreeBandsOfAQuadAddUpToItsArea) {
    const VegetationShadowVertex quad[4] = {{0, 0, 0, 0}, {12, 2, 1, 0}, {14, 20, 1, 1}, {-2, 18, 0, 1}};
    // The direction has length 1, so the distances are in world units. The corners lie between
    // -7.6 and 16.8, far enough apart for the quad to reach all three bands.
    const VegetationShadowProjection projection{{6, 5}, {0.6f, 0.8f}};
    const auto triangles = VegetationShadowTriangles(quad, projection, 7.0f);
    float total = 0.0f;
    int bands[3] = {0, 0, 0};
    for (const VegetationShadowTriangle& t : triangles) {
        total += TriangleArea(t.vertices[0], t.vertices[1], t.vertices[2]);
        ++bands[t.band];
    }
    // The quad is convex, so one diagonal splits it cleanly: 106 + 146 = 252. Bands that
    // overlapped would push the total above this, and gaps would pull it below.
    const float quadArea = TriangleArea(quad[0], quad[1], quad[2]) + TriangleArea(quad[0], quad[2], quad[3]);
    EXPECT_NEAR(total, quadArea, 1e-3f);
    EXPECT_GT(bands[0], 0);
    EXPECT_GT(bands[1], 0);
    EXPECT_GT(bands[2], 0);
}

}  // namespace
