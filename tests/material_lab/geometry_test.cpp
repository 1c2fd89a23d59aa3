/*
 * Checks how a paving input becomes a pixel raster in which each pixel knows its block, its
 * distance to the outer border and its distance to the nearest joint. Most cases build an Input,
 * run it through geometryOf and read single pixels with at(); the others edit a flat raster and
 * call rebuildSurfaceDistances directly. Distances are in grid units, not pixels, so the expected
 * values depend on the pixels per cell. Block -1 marks a pixel without stone, -2 a joint pixel,
 * and 1000 stands for a side that doesn't exist.
 */
#include <gtest/gtest.h>

#include "material_lab/surface.h"
#include "surface_fixtures.h"

namespace material_lab {
namespace {

using detail::Geometry;
using detail::SurfacePixel;
using testing::geometryOf;
using testing::unitBlockInput;

// Coordinates are relative to the window, not to the full raster, and aren't range checked.
SurfacePixel const& at(Geometry const& g, int x, int y) { return g.pixels[static_cast<std::size_t>(y) * g.windowWidth + x]; }

TEST(MaterialLabGeometry, PixelCentresFindTheirGridCells) {
    // Centre 0.5 lies exactly on the inner edge 0.5: it belongs to the column on the right.
    Input input = unitBlockInput(2, 1, 1.0f);
    input.columnEdges = {0.0f, 0.5f, 2.0f};
    Geometry g = geometryOf(input);
    EXPECT_EQ(g.fullWidth, 2);
    EXPECT_EQ(g.fullHeight, 1);
    EXPECT_EQ(at(g, 0, 0).block, 1);
    EXPECT_EQ(at(g, 1, 0).block, 1);

    // Centre 1.5 at the last edge is past the grid.
    input.columnEdges = {0.0f, 0.5f, 1.5f};
    // A grid 1.5 units wide at one pixel per unit still gets 2 pixels, so the width is rounded up
    // and the last centre can fall outside the grid.
    g = geometryOf(input);
    EXPECT_EQ(g.fullWidth, 2);
    EXPECT_EQ(at(g, 0, 0).block, 1);
    EXPECT_EQ(at(g, 1, 0).block, -1);
    EXPECT_EQ(at(g, 1, 0).outerDistance, 1000.0f);
    EXPECT_EQ(at(g, 1, 0).jointDistance, 1000.0f);

    EXPECT_EQ(g.blockBoxes.size(), 2u);
    EXPECT_EQ(g.blockBoxes[1].x, 0.5f);
    EXPECT_EQ(g.blockBoxes[1].width, 1.0f);
}

TEST(MaterialLabGeometry, DistancesWithoutPlanesAreExact) {
    const Geometry pair = geometryOf(unitBlockInput(2, 1, 4.0f));
    EXPECT_EQ(pair.windowWidth, 8);
    EXPECT_EQ(pair.windowHeight, 4);
    // At 4 pixels per cell the first centre is at 0.125, which leaves 1 - 0.125 = 0.875 to the
    // joint at x = 1.
    EXPECT_FLOAT_EQ(at(pair, 0, 0).outerDistance, 0.125f);
    EXPECT_FLOAT_EQ(at(pair, 0, 0).jointDistance, 0.875f);
    // The centre is (0.625, 0.375): the top border is 0.375 away and the joint is 1 - 0.625 =
    // 0.375 away.
    EXPECT_FLOAT_EQ(at(pair, 2, 1).outerDistance, 0.375f);
    EXPECT_FLOAT_EQ(at(pair, 2, 1).jointDistance, 0.375f);
    EXPECT_FLOAT_EQ(at(pair, 5, 3).jointDistance, 0.375f);  // block 1 measures the shared side too

    const Geometry lone = geometryOf(unitBlockInput(1, 1, 4.0f));
    for (SurfacePixel const& p : lone.pixels) EXPECT_EQ(p.jointDistance, 1000.0f);

    const Geometry ring = geometryOf(unitBlockInput(3, 3, 2.0f));
    // The centre (1.25, 1.25) lies in the middle cell, 1 + 3 * 1 = 4. That block has neighbours on
    // its four sides, so it has no outer distance.
    EXPECT_EQ(at(ring, 2, 2).block, 4);
    EXPECT_EQ(at(ring, 2, 2).outerDistance, 1000.0f);
    EXPECT_FLOAT_EQ(at(ring, 2, 2).jointDistance, 0.25f);
}

TEST(MaterialLabGeometry, CoveragePlaneRebuildsDistancesByChamfer) {
    Input input = unitBlockInput(3, 1, 4.0f);
    input.mask.cells[2] = 0;
    // The plane covers all 12 x 4 pixels and removes nothing. Its presence alone switches to
    // distances counted in pixel steps, less half a pixel, here 0.5 / 4 = 0.125.
    input.coveragePlane.assign(12 * 4, 1);
    const Geometry g = geometryOf(input);
    const float half = 0.125f;
    for (int y = 0; y < 4; ++y) {
        for (int x = 8; x < 12; ++x) {
            EXPECT_EQ(at(g, x, y).block, -1);
            EXPECT_FLOAT_EQ(at(g, x, y).outerDistance, half);
        }
        EXPECT_FLOAT_EQ(at(g, 0, y).outerDistance, half);  // the window border counts as one pixel away
        EXPECT_FLOAT_EQ(at(g, 3, y).jointDistance, half);
        EXPECT_FLOAT_EQ(at(g, 4, y).jointDistance, half);
    }
    // Pixel 4 is the first of block 1, three steps of 0.25 from pixel 1. From pixel 6 it is two
    // steps to the empty pixel 8, and also two to the top border.
    EXPECT_FLOAT_EQ(at(g, 1, 1).jointDistance, 0.75f - half);
    EXPECT_FLOAT_EQ(at(g, 6, 1).outerDistance, 0.5f - half);
}

TEST(MaterialLabGeometry, ChamferCountsDiagonalSteps) {
    Geometry g = testing::flatGeometry(3, 3, 1.0f);
    g.pixels[0].block = -1;
    detail::rebuildSurfaceDistances(g);
    // The empty corner is one diagonal step away, nearer than the border at two straight steps.
    // The half pixel also comes off the 1000 below, where no joint exists.
    EXPECT_FLOAT_EQ(at(g, 1, 1).outerDistance, 1.4142135f - 0.5f);
    EXPECT_FLOAT_EQ(at(g, 1, 1).jointDistance, 1000.0f - 0.5f);
}

TEST(MaterialLabGeometry, JointAndCoveragePlanesReclassifyPixels) {
    Input input = unitBlockInput(2, 1, 2.0f);  // 4 x 2 pixels
    input.coveragePlane = {1, 1, 1, 0, 1, 1, 1, 1};
    input.jointPlane = {0, 1, 0, 1, 0, 0, 0, 0};
    const Geometry g = geometryOf(input);
    EXPECT_EQ(at(g, 1, 0).block, -2);
    EXPECT_EQ(at(g, 1, 0).jointDistance, 0.0f);
    EXPECT_EQ(at(g, 3, 0).block, -1);  // uncovered wins over the joint byte
    EXPECT_FLOAT_EQ(at(g, 3, 0).outerDistance, 0.25f);
    EXPECT_FLOAT_EQ(at(g, 0, 0).jointDistance, 0.25f);  // next to the joint pixel
    EXPECT_EQ(at(g, 2, 1).block, 1);

    // Without the coverage plane the joint byte at (3, 0) takes effect, so the same pixel turns
    // from -1 to -2.
    input.coveragePlane.clear();
    const Geometry joints = geometryOf(input);
    EXPECT_EQ(at(joints, 3, 0).block, -2);
    EXPECT_EQ(at(joints, 3, 0).jointDistance, 0.0f);
}

TEST(MaterialLabGeometry, WindowTakesItsPixelsFromTheFullRaster) {
    Input input = unitBlockInput(3, 3, 2.0f);
    const Geometry full = geometryOf(input);
    // No window was set in the input, and the window then spans the whole raster.
    EXPECT_EQ(full.windowX, 0);
    EXPECT_EQ(full.windowWidth, 6);
    input.windowX = 3;
    input.windowY = 4;
    input.windowWidth = 1;
    input.windowHeight = 1;
    const Geometry one = geometryOf(input);
    ASSERT_EQ(one.pixels.size(), 1u);
    EXPECT_EQ(one.fullWidth, 6);
    // Pixel (3, 4) has its centre at (1.75, 2.25), in cell (1, 2), which is block 1 + 2 * 3 = 7.
    EXPECT_EQ(one.pixels[0].block, 7);
    // Compared exactly: cutting a window must not change a pixel's values, or adjoining windows
    // would not match.
    EXPECT_EQ(one.pixels[0].outerDistance, at(full, 3, 4).outerDistance);
    EXPECT_EQ(one.pixels[0].jointDistance, at(full, 3, 4).jointDistance);
    EXPECT_FLOAT_EQ(one.pixels[0].jointDistance, 0.25f);
}

TEST(MaterialLabGeometry, OutlinesMeasureToTheirPolygon) {
    Geometry g = testing::flatGeometry(8, 8, 8.0f);
    g.outlines.resize(1);
    g.outlines[0].polygon = {{0.4375f, 0.4375f}};  // the centre of pixel (3, 3)
    detail::rebuildSurfaceDistances(g);
    // The distance here is zero, but it is reported as 0.001, the smallest value the outline
    // measure gives.
    EXPECT_FLOAT_EQ(at(g, 3, 3).outerDistance, 0.001f);
    EXPECT_FLOAT_EQ(at(g, 4, 3).outerDistance, 0.125f);
    EXPECT_FLOAT_EQ(at(g, 0, 0).outerDistance, 0.0625f);  // the border is nearer than the point

    // Segments measure to their nearest point.
    Geometry square = testing::flatGeometry(8, 8, 8.0f);
    square.outlines.resize(1);
    square.outlines[0].polygon = {{0.25f, 0.25f}, {0.75f, 0.25f}, {0.75f, 0.75f}, {0.25f, 0.75f}};
    detail::rebuildSurfaceDistances(square);
    // The centre 0.4375 is 0.1875 from the sides at 0.25. The nearest corner is about 0.265 away,
    // so measuring to corners alone would fail.
    EXPECT_FLOAT_EQ(at(square, 3, 3).outerDistance, 0.1875f);
    EXPECT_FLOAT_EQ(at(square, 4, 4).outerDistance, 0.1875f);

    // The joint distance takes the polygon's when it is the smaller of the two fields.
    Geometry split = testing::flatGeometry(8, 8, 8.0f);
    for (int y = 0; y < 8; ++y) {
        for (int x = 4; x < 8; ++x) split.pixels[y * 8 + x].block = 1;
    }
    split.outlines.resize(1);
    split.outlines[0].polygon = {{0.4375f, 0.4375f}};
    detail::rebuildSurfaceDistances(split);
    EXPECT_FLOAT_EQ(at(split, 3, 3).jointDistance, 0.001f);
    // The joint was the nearer field, 0.0625 against 0.4375, so the polygon changed that one and
    // left the outer distance alone.
    EXPECT_FLOAT_EQ(at(split, 3, 3).outerDistance, 0.4375f);
    // One diagonal pixel, 0.125 * 1.4142, beats the 0.1875 counted in steps to block 1.
    EXPECT_FLOAT_EQ(at(split, 2, 2).jointDistance, 0.17677669f);
    EXPECT_FLOAT_EQ(at(split, 4, 3).jointDistance, 0.0625f);  // block 1 has no outline
}

}  // namespace
}  // namespace material_lab
