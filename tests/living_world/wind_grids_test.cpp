#include <gtest/gtest.h>

#include <vector>

#include "application/wind.h"
#include "infra/render/living/wind_grids.h"

namespace {

using infra::render_internal::BuildWindPatchMesh;
using infra::render_internal::SubmitGrid;
using infra::render_internal::WindGrid;
using infra::render_internal::WindGridQuads;
using infra::render_internal::WindMeshMode;
using infra::render_internal::WindPatchMesh;
using infra::render_internal::WindPatchShape;
using infra::render_internal::WindRect;

constexpr WindRect kSource{0.0f, 0.0f, 32.0f, 64.0f};
constexpr WindRect kPatch{100.0f, 200.0f, 32.0f, 64.0f};

// An upright plant standing on the patch's bottom edge and reaching three
// quarters of its height, a third of that reach stiff: rows 6 and 7 are still,
// rows 0 and 1 take the whole motion, rows 2 to 5 are the smooth onset.
application::WindBinding UprightPatch() {
    application::WindBinding b;
    b.anchor = {116.0f, 264.0f};
    b.axis = {0.0f, -1.0f};
    b.reach = 48.0f;
    b.amplitude = 4.0f;
    b.stiffness = 0.34f;
    return b;
}

struct Quad {
    float v0;
    float v1;
    bool operator==(const Quad& o) const { return v0 == o.v0 && v1 == o.v1; }
};

// The quads of a one-column mesh by their texture v span.
std::vector<Quad> Rows(const WindPatchMesh& mesh) {
    std::vector<Quad> out;
    for (uint32_t q = 0; q + 4 <= mesh.vertexCount; q += 4) {
        out.push_back({mesh.vertices[q * 4 + 1], mesh.vertices[(q + 1) * 4 + 1]});
    }
    return out;
}

TEST(WindGrids, AnUprightPatchMergesItsStillAndItsWholeParts) {
    application::WindSettings on;
    application::WindSettings off;
    off.enabled = false;
    WindPatchMesh windy;
    WindPatchMesh calm;
    BuildWindPatchMesh(on, 32, 64, kSource, kPatch, UprightPatch(), 1.7f, windy, WindMeshMode::Merged);
    BuildWindPatchMesh(off, 32, 64, kSource, kPatch, UprightPatch(), 1.7f, calm, WindMeshMode::Merged);
    const std::vector<Quad> want = {{0.0f, 0.25f}, {0.25f, 0.375f}, {0.375f, 0.5f}, {0.5f, 0.625f}, {0.625f, 0.75f}, {0.75f, 1.0f}};
    EXPECT_EQ(Rows(windy), want);
    EXPECT_EQ(Rows(calm), want);
    EXPECT_FALSE(windy.overflowed);

    // A merged quad stands exactly where its cells would: compare with the full mesh's corners.
    WindPatchMesh full;
    BuildWindPatchMesh(on, 32, 64, kSource, kPatch, UprightPatch(), 1.7f, full, WindMeshMode::Full);
    ASSERT_EQ(full.vertexCount, 32u);
    EXPECT_EQ(windy.vertices[2], full.vertices[2]);                  // top-left x
    EXPECT_EQ(windy.vertices[4 + 3], full.vertices[16 + 4 + 3]);     // bottom-left y, the bottom of row 1
    EXPECT_NE(full.vertices[2], kPatch.x);                             // and the wind did move the top
    for (uint32_t i = 0; i < full.vertexCount; ++i) {
        if (full.vertices[i * 4 + 1] < 0.75f) continue;
        EXPECT_EQ(full.vertices[i * 4 + 2], i % 4 < 2 ? kPatch.x : kPatch.x + kPatch.width);
    }
}

TEST(WindGrids, FullModeEmitsEveryCellEvenWithoutWind) {
    application::WindSettings off;
    off.enabled = false;
    WindPatchMesh mesh;
    BuildWindPatchMesh(off, 32, 64, kSource, kPatch, UprightPatch(), 0.0f, mesh, WindMeshMode::Full);
    EXPECT_EQ(mesh.vertexCount, 32u);
    application::WindBinding slanted = UprightPatch();
    slanted.axis = {0.6f, -0.8f};
    BuildWindPatchMesh(off, 32, 64, kSource, kPatch, slanted, 0.0f, mesh, WindMeshMode::Full);
    EXPECT_EQ(mesh.vertexCount, 128u);  // 4 x 8 cells fill the mesh exactly
    EXPECT_FALSE(mesh.overflowed);
}

TEST(WindGrids, TheAxisChoosesColumnsAndRows) {
    const struct {
        core::Vec2 axis;
        int columns;
        int rows;
    } cases[] = {{{0.0f, -1.0f}, 1, 8}, {{0.6f, -0.8f}, 4, 8}, {{1.0f, 0.0f}, 4, 1}};
    for (const auto& c : cases) {
        application::WindBinding b;
        b.axis = c.axis;
        int columns = 0;
        int rows = 0;
        WindPatchShape(b, columns, rows);
        EXPECT_EQ(columns, c.columns);
        EXPECT_EQ(rows, c.rows);
    }
}

TEST(WindGrids, ANegativeSourceWidthMirrorsTheTexture) {
    application::WindSettings off;
    off.enabled = false;
    WindPatchMesh mesh;
    BuildWindPatchMesh(off, 64, 64, {32.0f, 0.0f, -32.0f, 64.0f}, kPatch, UprightPatch(), 0.0f, mesh, WindMeshMode::Full);
    ASSERT_GE(mesh.vertexCount, 4u);
    // The rectangle spans u 0.5 to 1: the left corner samples its right edge, the right corner its left edge.
    EXPECT_FLOAT_EQ(mesh.vertices[0], 1.0f);
    EXPECT_FLOAT_EQ(mesh.vertices[8], 0.5f);
}

TEST(WindGrids, MergingGrowsRightThenDownAndSkipsDisabledCells) {
    WindGrid grid;
    grid.columnKnots = 4;
    grid.rowKnots = 3;
    for (int i = 0; i < 4; ++i) grid.xs[i] = static_cast<float>(i) / 3.0f;
    for (int j = 0; j < 3; ++j) grid.ys[j] = static_cast<float>(j) / 2.0f;
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 4; ++i) grid.keys[i + 19 * j] = {grid.xs[i] * 2.0f, grid.ys[j]};
    }
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 3; ++c) grid.enabled[c + 18 * r] = 1;
    }
    WindGridQuads quads;
    SubmitGrid(grid, WindMeshMode::Merged, quads);
    ASSERT_EQ(quads.count, 1u);
    EXPECT_EQ(quads.quads[0].x1, 3);
    EXPECT_EQ(quads.quads[0].y1, 2);

    grid.enabled[1 + 18 * 1] = 0;  // a hole in the lower row stops the growth down
    SubmitGrid(grid, WindMeshMode::Merged, quads);
    ASSERT_EQ(quads.count, 3u);
    EXPECT_EQ(quads.quads[0].x1, 3);
    EXPECT_EQ(quads.quads[0].y1, 1);
    SubmitGrid(grid, WindMeshMode::Full, quads);
    EXPECT_EQ(quads.count, 5u);

    grid.enabled[1 + 18 * 1] = 1;
    grid.keys[2 + 19 * 1].x += 0.01f;  // a bent knot in the middle
    SubmitGrid(grid, WindMeshMode::Merged, quads);
    EXPECT_GT(quads.count, 1u);
}

// Keys that run linearly across three cells, as large as a displacement key
// in world units: the slope of the first cell must be the quotient of its key
// difference and its width, or the far knots miss the tolerance and the row
// falls apart into single cells.
TEST(WindGrids, LinearKeysOfWorldSizeMergeIntoOneQuad) {
    struct Case {
        float slope;
        float base;
    };
    for (const Case& k : {Case{44.0114403f, 1.80880737f}, Case{53.4987297f, -5.30378342f},
                          Case{26.8003826f, 2.82813263f}, Case{22.5831318f, 4.75904465f}}) {
        WindGrid grid;
        grid.columnKnots = 4;
        grid.rowKnots = 2;
        for (int i = 0; i < 4; ++i) grid.xs[i] = static_cast<float>(i) / 3.0f;
        grid.ys[0] = 0.0f;
        grid.ys[1] = 1.0f;
        for (int j = 0; j < 2; ++j) {
            for (int i = 0; i < 4; ++i) grid.keys[i + 19 * j] = {k.base + k.slope * grid.xs[i], 0.0f};
        }
        for (int c = 0; c < 3; ++c) grid.enabled[c] = 1;
        WindGridQuads quads;
        SubmitGrid(grid, WindMeshMode::Merged, quads);
        ASSERT_EQ(quads.count, 1u) << "slope " << k.slope;
        EXPECT_EQ(quads.quads[0].x1, 3);
    }
}

}  // namespace

namespace {

using infra::render_internal::BuildGrid;
using infra::render_internal::WindPatchGrid;

// A region's edges cut the grid: added in order, an edge already on a knot
// is not doubled, and an affine position function merges back to one quad
// per side of the cuts only where the keys say so.
TEST(WindGrids, ARegionCutsTheGridAtItsEdges) {
    const WindRect region{0.3f, 0.25f, 0.25f, 0.5f};
    WindPatchGrid out;
    const auto rest = [](float x, float y) { return core::Vec2{10.0f + 40.0f * x, 20.0f + 80.0f * y}; };
    // Keys: still outside the region, moving (never affine) inside it.
    const auto key = [&](float x, float y) {
        const bool inside = x > region.x && x < region.x + region.width && y > region.y && y < region.y + region.height;
        return inside ? core::Vec2{x * x + y * y, x * y} : core::Vec2{};
    };
    BuildGrid(64, 64, {0.0f, 0.0f, 64.0f, 64.0f}, 4, 2, &region, WindMeshMode::Full, rest, key, out);
    const std::vector<float> xs(out.grid.xs, out.grid.xs + out.grid.columnKnots);
    const std::vector<float> ys(out.grid.ys, out.grid.ys + out.grid.rowKnots);
    EXPECT_EQ(xs, (std::vector<float>{0.0f, 0.25f, 0.3f, 0.5f, 0.55f, 0.75f, 1.0f}));
    EXPECT_EQ(ys, (std::vector<float>{0.0f, 0.25f, 0.5f, 0.75f, 1.0f}));
    EXPECT_EQ(out.quads.count, 6u * 4u);
    EXPECT_FLOAT_EQ(out.grid.positions[2 + 19 * 1].x, 10.0f + 40.0f * 0.3f);
    // Mirrored source: u runs from the right edge down.
    BuildGrid(64, 64, {0.0f, 0.0f, -64.0f, 64.0f}, 4, 2, &region, WindMeshMode::Merged, rest, key, out);
    EXPECT_FLOAT_EQ(out.ua, 1.0f);
    EXPECT_FLOAT_EQ(out.ub, 0.0f);
    // Only the knot (0.5, 0.5) lies strictly inside: its four cells stay
    // single, the still rest merges into the top row, the two side blocks
    // and the strip below the region.
    EXPECT_EQ(out.quads.count, 8u);
}

}  // namespace
