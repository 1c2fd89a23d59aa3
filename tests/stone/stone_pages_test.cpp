/*
 * Checks the data a stone bake starts from: the spike depth curve, the request that carries an
 * outline and shared images, the order of boundary segments, and the cutting of a layout into
 * texture pages. The page tests lay out a rectangle, ask PageStone for a page index and level, and
 * compare the pixel rectangle, the world rectangle and the core. A refused page comes back with
 * all fields zero, not as an exception. The tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "application/spike_depth.h"
#include "application/stone_layout.h"
#include "application/stone_records.h"

namespace {

using application::LayoutStone;
using application::PageStone;
using application::StoneLayout;
using application::StonePage;

// Puts the first corner at the origin. The tests rely on one pixel per world unit at level 0, so a
// width of 1025 gives 1025 pixels.
StoneLayout RectLayout(float width, float height, float cell = 32.0f) {
    application::TerrainMaterial material;
    material.cellSize = cell;
    return LayoutStone({{0, 0}, {width, 0}, {width, height}, {0, height}}, material);
}

// Looks at the sizes as well as the positions, because a valid first page also has zeros in x, y,
// worldX, worldY and the lower core corner.
bool Invalid(const StonePage& p) {
    return p.x == 0 && p.y == 0 && p.width == 0 && p.height == 0 && p.worldX == 0 && p.worldY == 0 &&
           p.worldWidth == 0 && p.worldHeight == 0 && p.coreX0 == 0 && p.coreY0 == 0 && p.coreX1 == 0 &&
           p.coreY1 == 0;
}

// Leaves out the world size: between two pages of one level it follows from the pixel size.
bool SamePage(const StonePage& a, const StonePage& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height && a.worldX == b.worldX &&
           a.worldY == b.worldY && a.coreX0 == b.coreX0 && a.coreY0 == b.coreY0 && a.coreX1 == b.coreX1 &&
           a.coreY1 == b.coreY1;
}

TEST(StoneRecords, SpikeDepthProfile) {
    application::TerrainMaterial material;
    EXPECT_FLOAT_EQ(application::SpikeDepth(0.0f, material), 0.08f);
    // Without variation every spike peaks at its middle at full height.
    material.spikeJitter = 0.0f;
    material.spikeSpacing = 20.0f;
    EXPECT_FLOAT_EQ(application::SpikeDepth(10.0f, material), 1.0f);
    // With a spacing of 20 the second spike spans 20 to 40 and peaks at 30. At 35 it is halfway
    // down, so half of the 0.92 range is left above the 0.08 base.
    EXPECT_FLOAT_EQ(application::SpikeDepth(35.0f, material), 0.08f + 0.92f * 0.5f);
    // A spacing below 8 is 8.
    application::TerrainMaterial narrow, eight;
    // Both materials keep their default jitter, so the exact comparison also shows that jitter
    // works from the clamped spacing.
    narrow.spikeSpacing = 4.0f;
    eight.spikeSpacing = 8.0f;
    for (float x : {0.5f, 3.0f, 6.25f, 13.0f, 101.0f}) {
        EXPECT_EQ(application::SpikeDepth(x, narrow), application::SpikeDepth(x, eight)) << x;
    }
}

TEST(StoneRecords, FootprintBindingAndMoves) {
    application::StoneRequest request;
    request.outline = {{0, 0}, {4, 0}, {4, 4}, {10, 10}, {12, 10}, {12, 12}};
    // Each break is the end index of a ring: points 0 to 2 form one triangle and 3 to 5 the other.
    // Binding must clear them, since 6 would lie beyond the four points left.
    request.ringBreaks = {3, 6};
    auto footprint = std::make_shared<application::StoneFootprint>();
    footprint->outline = {{1, 2, 30, 2}};
    footprint->bounds = {1, 2, 30, 40};
    application::ApplyStoneFootprint(request, footprint);
    const std::vector<core::Vec2> rectangle = {{1, 2}, {30, 2}, {30, 40}, {1, 40}};
    EXPECT_TRUE(request.outline == rectangle);
    EXPECT_TRUE(request.ringBreaks.empty());
    EXPECT_EQ(request.footprint, footprint);

    // Unbinding keeps the rectangle the binding made.
    application::ApplyStoneFootprint(request, nullptr);
    EXPECT_EQ(request.footprint, nullptr);
    EXPECT_TRUE(request.outline == rectangle);

    // Fills the members that own memory, so that the checks after the move can tell an emptied
    // member from one that was not set.
    request.ringBreaks = {4};
    request.material.primaryAsset = "a picture name longer than any small-string buffer";
    request.sourceImage = {1, 1, {1, 2, 3, 4}};
    request.sharedSourceImage = std::make_shared<application::StoneImage>();
    request.interiorField = std::make_shared<application::StoneInteriorField>();
    request.footprint = footprint;
    application::StoneRequest moved = std::move(request);
    EXPECT_EQ(moved.outline.size(), 4u);
    // Reading the source after the move is intended. The standard leaves a moved-from string valid
    // but unspecified, so an empty name is a promise of the request itself.
    EXPECT_TRUE(request.outline.empty());
    EXPECT_TRUE(request.ringBreaks.empty());
    EXPECT_TRUE(request.material.primaryAsset.empty());
    EXPECT_TRUE(request.sourceImage.pixels.empty());
    EXPECT_EQ(request.sharedSourceImage, nullptr);
    EXPECT_EQ(request.interiorField, nullptr);
    EXPECT_EQ(request.footprint, nullptr);
}

TEST(StoneRecords, BoundariesOrderLexicographically) {
    // Four of the segments differ from the all-zero one in a single field, so the sorted order
    // shows the rank of the fields: x0, then y0, x1 and y1.
    std::vector<application::StoneBoundary> segments = {
        {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 1}, {0, 0, 1, 0}, {0, 0, 0, 0}};
    std::sort(segments.begin(), segments.end());
    const float expected[][4] = {{0, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}};
    for (size_t i = 0; i < segments.size(); ++i) {
        EXPECT_EQ(segments[i].x0, expected[i][0]) << i;
        EXPECT_EQ(segments[i].y0, expected[i][1]) << i;
        EXPECT_EQ(segments[i].x1, expected[i][2]) << i;
        EXPECT_EQ(segments[i].y1, expected[i][3]) << i;
    }
    // std::sort needs a strict order, in which no element is less than itself.
    EXPECT_FALSE(segments[0] < segments[0]);
}

TEST(StonePages, WholeLayoutPageLimit) {
    const StoneLayout square = RectLayout(1024, 1024);
    ASSERT_EQ(square.pixelWidth, 1024);
    // Index -1 asks for the whole layout as one page, which may be at most 1024 pixels wide at the
    // chosen level.
    const StonePage whole = PageStone(square, -1, 0);
    EXPECT_EQ(whole.x, 0);
    EXPECT_EQ(whole.y, 0);
    EXPECT_EQ(whole.width, 1024);
    EXPECT_EQ(whole.height, 1024);
    EXPECT_EQ(whole.coreX1, 1024.0f);

    const StoneLayout wider = RectLayout(1025, 1024);
    ASSERT_EQ(wider.pixelWidth, 1025);
    EXPECT_TRUE(Invalid(PageStone(wider, -1, 0)));
    // Level 1 halves the raster and rounds up: 1025 becomes 513 pixels, which cover 1026 world
    // units.
    const StonePage half = PageStone(wider, -1, 1);
    EXPECT_EQ(half.width, 513);
    EXPECT_EQ(half.height, 512);
    EXPECT_EQ(half.worldWidth, 1026.0f);
    EXPECT_EQ(half.coreX1, 1025.0f);  // clamped to the layout's extent
}

TEST(StonePages, PaddedPagesOfA2000By600Raster) {
    const StoneLayout layout = RectLayout(2000, 600);
    ASSERT_EQ(layout.pixelWidth, 2000);
    ASSERT_EQ(layout.pixelHeight, 600);
    // The raster has 4 columns and 2 rows of 512-pixel pages, numbered row by row. Page 5 is
    // column 1, row 1: its core starts at 512, its pixels 64 earlier at 448, and its height stops
    // at the raster's edge, 600 - 448 = 152. Positions and sizes are in pixels of the level, cores
    // in world units.
    const struct {
        int page, level;
        int x, y, width, height;
        float coreX0, coreY0, coreX1, coreY1;
    } cases[] = {
        {0, 0, 0, 0, 576, 576, 0, 0, 512, 512},
        {5, 0, 448, 448, 640, 152, 512, 512, 1024, 600},
        {3, 0, 1472, 0, 528, 576, 1536, 0, 2000, 512},
        // At level 1 one page covers 2 x 2 level-0 pages and pads by one cell.
        {0, 1, 0, 0, 544, 300, 0, 0, 1024, 600},
        {2, 1, 480, 0, 520, 300, 1024, 0, 2000, 600},
    };
    for (const auto& c : cases) {
        const StonePage p = PageStone(layout, c.page, c.level);
        SCOPED_TRACE(testing::Message() << "page " << c.page << " level " << c.level);
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.y, c.y);
        EXPECT_EQ(p.width, c.width);
        EXPECT_EQ(p.height, c.height);
        // World units per pixel at this level: 1 at level 0, 2 at level 1.
        const float k = float(1 << c.level);
        EXPECT_EQ(p.worldX, float(c.x) * k);
        EXPECT_EQ(p.worldWidth, float(c.width) * k);
        EXPECT_EQ(p.coreX0, c.coreX0);
        EXPECT_EQ(p.coreY0, c.coreY0);
        EXPECT_EQ(p.coreX1, c.coreX1);
        EXPECT_EQ(p.coreY1, c.coreY1);
    }
    // Indices keep their level-0 numbering. Pages 0, 1, 4 and 5 form one 2 x 2 block and so give
    // the same level-1 page; page 2 starts the next block.
    for (int page : {1, 4, 5}) EXPECT_TRUE(SamePage(PageStone(layout, page, 1), PageStone(layout, 0, 1))) << page;
    EXPECT_FALSE(SamePage(PageStone(layout, 2, 1), PageStone(layout, 0, 1)));
    // Level 0 has pages 0 to 7, and that bound holds at coarser levels too, although fewer
    // distinct pages exist there.
    for (int level = 0; level <= 5; ++level) EXPECT_TRUE(Invalid(PageStone(layout, 8, level))) << level;
    // Page 0 exists, so here the level alone is the reason for refusal.
    EXPECT_TRUE(Invalid(PageStone(layout, 0, 6)));
    EXPECT_TRUE(Invalid(PageStone(layout, 0, -1)));
    EXPECT_TRUE(Invalid(PageStone(layout, -2, 0)));
    EXPECT_TRUE(Invalid(PageStone(StoneLayout{}, -1, 0)));
}

}  // namespace
