/*
 * Checks that SplitStonePages cuts a triangle mesh along the borders of a stone layout and returns
 * the geometry of each page touched. Mesh collects input vertices, Layout gives a fixed page grid,
 * and Area measures triangles so that input and output can be compared. The tests cover a triangle
 * within one page, one crossing borders, parts outside the layout, and input that must be refused
 * as a whole.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "application/stone_layout.h"
#include "infra/render/stone/stone_page_split.h"

namespace {

using infra::render_internal::SplitStonePages;
using infra::render_internal::StonePageGeometry;

// 1,300 x 600 world units at one unit a pixel: 3 x 2 pages of 512.
application::StoneLayout Layout() {
    application::TerrainMaterial material;
    material.cellSize = 32.0f;
    // The origin is (100, 50), so columns meet at x = 612 and 1124 and rows at y = 562. Pages are
    // numbered row by row, column plus 3 times row.
    return application::LayoutStone({{100, 50}, {1400, 50}, {1400, 650}, {100, 650}}, material);
}

// Three floats and four colour bytes per vertex, with three vertices in a row forming a triangle.
struct Mesh {
    std::vector<float> positions;
    std::vector<uint8_t> colors;
    void Add(float x, float y, uint8_t shade) {
        // The height of 7 is there to be noticed: pieces come back with 0 in its place.
        positions.insert(positions.end(), {x, y, 7.0f});
        // The channels differ from one another, so a swapped or shifted channel would show.
        colors.insert(colors.end(), {shade, uint8_t(shade + 1), uint8_t(shade + 2), 255});
    }
};

// Takes the index of a triangle's first float and halves the cross product of two edges. Height is
// ignored, and the absolute value makes the winding irrelevant.
double Area(const std::vector<float>& p, size_t v) {
    return std::fabs((p[v + 3] - p[v]) * (p[v + 7] - p[v + 1]) - (p[v + 6] - p[v]) * (p[v + 4] - p[v + 1])) / 2.0;
}

TEST(StonePageSplit, TriangleInsideOnePageComesBackUnchanged) {
    Mesh mesh;
    // x 700 to 900 lies in column 1 and y 100 to 300 in row 0, which makes page 1.
    mesh.Add(700, 100, 10);
    mesh.Add(900, 120, 50);
    mesh.Add(800, 300, 90);
    const auto pieces = SplitStonePages(mesh.positions, mesh.colors, Layout());
    ASSERT_EQ(pieces.size(), 1u);
    const StonePageGeometry& piece = pieces[0];
    EXPECT_EQ(piece.page, 1);
    EXPECT_EQ(piece.positions, (std::vector<float>{700, 100, 0, 900, 120, 0, 800, 300, 0}));
    // Every vertex takes the first input vertex's colour.
    EXPECT_EQ(piece.colors, (std::vector<uint8_t>{10, 11, 12, 255, 10, 11, 12, 255, 10, 11, 12, 255}));
    EXPECT_EQ(piece.bounds, (std::array<float, 4>{700, 100, 900, 300}));
    // Texture coordinates run over the padded page (two cells of 32 each side).
    const application::StonePage page = application::PageStone(Layout(), 1, 0);
    ASSERT_EQ(piece.texcoords.size(), 6u);
    // Coordinates come in pairs, so index 0 is u of the first vertex and index 5 is v of the
    // third. The padded page starts at 548 and is 640 wide, giving u = 152 / 640 = 0.2375.
    EXPECT_FLOAT_EQ(piece.texcoords[0], (700 - page.worldX) / page.worldWidth);
    EXPECT_FLOAT_EQ(piece.texcoords[5], (300 - page.worldY) / page.worldHeight);
    EXPECT_FLOAT_EQ(page.worldX, 100 + 512 - 64);
}

TEST(StonePageSplit, TriangleAcrossBordersIsCutIntoPiecesThatCoverIt) {
    Mesh mesh;
    // Spans pages 0, 1, 3 and 4: the borders are x = 612 and y = 562.
    mesh.Add(300, 300, 1);
    mesh.Add(1000, 350, 2);
    mesh.Add(500, 640, 3);
    const auto pieces = SplitStonePages(mesh.positions, mesh.colors, Layout());
    std::vector<int> pages;
    double area = 0.0;
    bool crossingOnBorder = false;
    for (const StonePageGeometry& piece : pieces) {
        pages.push_back(piece.page);
        // Nine floats make a triangle, so a piece holds whole triangles and no shared vertices.
        ASSERT_EQ(piece.positions.size() % 9, 0u);
        ASSERT_EQ(piece.texcoords.size(), piece.positions.size() / 3 * 2);
        ASSERT_EQ(piece.colors.size(), piece.positions.size() / 3 * 4);
        const application::StonePage page = application::PageStone(Layout(), piece.page, 0);
        for (size_t v = 0; v < piece.positions.size(); v += 3) {
            const float x = piece.positions[v], y = piece.positions[v + 1];
            // Vertices must stay in the page's core; the padding is for texture coordinates and
            // takes no geometry.
            EXPECT_GE(x, page.coreX0);
            EXPECT_LE(x, page.coreX1);
            EXPECT_GE(y, page.coreY0);
            EXPECT_LE(y, page.coreY1);
            // Compared exactly, because neighbouring pieces only meet without a gap if both cut at
            // the border value itself.
            if (x == 612.0f || y == 562.0f) crossingOnBorder = true;
        }
        for (size_t v = 0; v < piece.positions.size(); v += 9) area += Area(piece.positions, v);
    }
    // One piece per page touched, in ascending page order.
    EXPECT_EQ(pages, (std::vector<int>{0, 1, 3, 4}));
    EXPECT_TRUE(crossingOnBorder);
    // The input covers 114,000 square units; a lost or doubled part would change the sum.
    EXPECT_NEAR(area, Area(mesh.positions, 0), 1e-2);
}

TEST(StonePageSplit, PartsOutsideTheLayoutAreDropped) {
    Mesh mesh;
    // Left of the origin: column 0, clipped to nothing.
    mesh.Add(-300, 100, 1);
    mesh.Add(50, 100, 1);
    mesh.Add(0, 300, 1);
    // Half of it left of the origin (x = 100).
    mesh.Add(0, 100, 2);
    mesh.Add(200, 100, 2);
    mesh.Add(200, 300, 2);
    const auto pieces = SplitStonePages(mesh.positions, mesh.colors, Layout());
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].page, 0);
    double area = 0.0;
    for (size_t v = 0; v < pieces[0].positions.size(); v += 9) area += Area(pieces[0].positions, v);
    // The whole triangle covers 20,000. The part left of x = 100 has two sides of 100 and takes
    // away 5,000.
    EXPECT_NEAR(area, 15000.0, 1e-2);
    // Shade 2 shows that the piece comes from the second triangle.
    EXPECT_EQ(pieces[0].colors[0], 2);
}

TEST(StonePageSplit, MalformedInputGivesNothing) {
    Mesh good;
    good.Add(200, 100, 1);
    good.Add(300, 100, 1);
    good.Add(300, 200, 1);
    // The mesh must work unaltered, so that the empty results below are due to the one change made
    // in each case.
    ASSERT_EQ(SplitStonePages(good.positions, good.colors, Layout()).size(), 1u);

    std::vector<float> tenFloats = good.positions;
    tenFloats.push_back(0.0f);
    EXPECT_TRUE(SplitStonePages(tenFloats, good.colors, Layout()).empty());
    // Eleven bytes for three vertices that need twelve.
    std::vector<uint8_t> shortColors(good.colors.begin(), good.colors.end() - 1);
    EXPECT_TRUE(SplitStonePages(good.positions, shortColors, Layout()).empty());
    std::vector<uint8_t> longColors = good.colors;
    // Sixteen bytes describe a fourth vertex that has no position.
    longColors.insert(longColors.end(), 4, 0);
    EXPECT_TRUE(SplitStonePages(good.positions, longColors, Layout()).empty());
    EXPECT_TRUE(SplitStonePages(good.positions, good.colors, application::StoneLayout{}).empty());

    Mesh flat;
    // All three points lie on y = x - 100, so the triangle has no area.
    flat.Add(200, 100, 1);
    flat.Add(300, 200, 1);
    flat.Add(400, 300, 1);
    EXPECT_TRUE(SplitStonePages(flat.positions, flat.colors, Layout()).empty());
}

}  // namespace
