#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "infra/render/terrain_materials.h"
#include "tests/terrain/terrain_fixtures.h"

namespace {

using infra::terrain_materials::BuildGeometry;
using infra::terrain_materials::Geometry;
using infra::terrain_materials::Vertex;
using terrain_fixtures::Banded;
using terrain_fixtures::Box;
using terrain_fixtures::DocumentOf;
using terrain_fixtures::TriangleArea;

float MaxAlong(const Geometry& g) {
    float most = 0.0f;
    for (const Vertex& v : g.vertices) most = std::max(most, v.edgeAlong);
    return most;
}

TEST(MaterialBands, StartUnderTheRimAndReachTheirDepth) {
    struct Case {
        bool rim;
        float outlineInset;  // where the outline-side line lies
    };
    for (const Case c : {Case{true, 1.5f}, Case{false, 0.0f}}) {
        application::MapDocument doc = DocumentOf({{Box(0, 0, 256, 256), Banded(12.0f, "band")}});
        doc.visual.rimStyle.enabled = c.rim;
        const Geometry g = BuildGeometry(doc.map, doc.visual);
        ASSERT_EQ(g.chunks.size(), 1u);
        ASSERT_EQ(g.vertices.size(), 24u) << c.rim;
        EXPECT_EQ(g.chunks[0].shape, 0);
        for (size_t q = 0; q < 4; ++q) {
            const Vertex* v = &g.vertices[q * 6];
            const core::Vec2 n = v[0].edgeInward;
            // Outline-side vertices sit on the square's corners moved in along both sides.
            for (int k : {0, 1, 3}) {
                for (float coordinate : {v[k].position.x, v[k].position.y}) {
                    EXPECT_FLOAT_EQ(std::min(coordinate, 256.0f - coordinate), c.outlineInset);
                }
            }
            EXPECT_FLOAT_EQ(core::Dot(v[5].position - v[0].position, n), 12.0f);
            for (int k = 0; k < 6; ++k) {
                EXPECT_FLOAT_EQ(v[k].bandWidth, 12.0f);
                EXPECT_EQ(v[k].color, 0x9DB7D0FFu);
                EXPECT_EQ(v[k].shape, 0);
            }
            EXPECT_FLOAT_EQ(v[0].inset, 0.0f);
            EXPECT_FLOAT_EQ(v[2].inset, 12.0f);
            EXPECT_FLOAT_EQ(v[0].miterNormal, -1.0f);
            EXPECT_FLOAT_EQ(v[5].miterNormal, 1.0f);
        }
    }
}

TEST(MaterialBands, ClosedOutlinesCarryWholeRepeats) {
    struct Case {
        float width, height;  // perimeter 250, 130 and 40 with repeat 96
        float along;
    };
    for (const Case c : {Case{100, 25, 288}, Case{40, 25, 96}, Case{10, 10, 96}}) {
        application::MapDocument doc = DocumentOf({{Box(0, 0, c.width, c.height), Banded(2.0f, "band")}});
        doc.visual.rimStyle.enabled = false;
        const Geometry g = BuildGeometry(doc.map, doc.visual);
        ASSERT_FALSE(g.vertices.empty()) << c.width;
        EXPECT_FLOAT_EQ(MaxAlong(g), c.along) << c.width;
    }
}

TEST(MaterialBands, EdgesWithoutABandStillAdvanceTheAlongCoordinate) {
    // The union's loop starts on the plain square (first in map order), runs
    // 256 along its top, then round the banded square to 1024, and back. A
    // perimeter of 1536 is 16 whole repeats, so along is the raw distance.
    const application::MapDocument doc =
        DocumentOf({{Box(0, 0, 256, 256), {}}, {Box(256, 0, 256, 256), Banded(12.0f, "band")}});
    const Geometry g = BuildGeometry(doc.map, doc.visual);
    ASSERT_EQ(g.vertices.size(), 18u);
    float least = 1e9f;
    for (const Vertex& v : g.vertices) {
        least = std::min(least, v.edgeAlong);
        EXPECT_EQ(v.shape, 1);
        EXPECT_GE(v.position.x, 256.0f);
    }
    EXPECT_FLOAT_EQ(least, 256.0f);
    EXPECT_FLOAT_EQ(MaxAlong(g), 1024.0f);
}

TEST(MaterialBands, BuildsNothingWithoutABandToShow) {
    struct Case {
        const char* what;
        application::ShapeAppearance look;
        core::MapShape shape;
    };
    application::ShapeAppearance off = Banded();
    off.material.enabled = false;
    application::ShapeAppearance stone = Banded();
    stone.material.kind = 1;
    application::ShapeAppearance shallow = Banded(0.005f);
    // On a wall 2 thick a band 0.5 deep under a 1.5 rim stops within the rim.
    application::ShapeAppearance covered = Banded(0.5f);
    const core::MapShape square = Box(0, 0, 256, 256);
    for (const Case& c : {Case{"off", off, square}, Case{"stone", stone, square}, Case{"shallow", shallow, square},
                          Case{"covered", covered, Box(0, 0, 200, 2)}}) {
        const application::MapDocument doc = DocumentOf({{c.shape, c.look}});
        const Geometry g = BuildGeometry(doc.map, doc.visual);
        EXPECT_TRUE(g.vertices.empty()) << c.what;
        EXPECT_TRUE(g.chunks.empty()) << c.what;
    }
    // A shape past the appearance list takes the default look: no band.
    application::MapDocument doc = DocumentOf({{square, {}}});
    doc.visual.appearances.clear();
    EXPECT_TRUE(BuildGeometry(doc.map, doc.visual).vertices.empty());
}

TEST(MaterialBands, BatchesSplitByCellAndTextureInKeyOrder) {
    // Same material: the wide box's edges fall in cells 0, 1 and 2.
    const application::MapDocument doc = DocumentOf({{Box(0, 0, 1024, 256), Banded(12.0f, "band")}});
    const Geometry g = BuildGeometry(doc.map, doc.visual);
    ASSERT_EQ(g.chunks.size(), 3u);
    EXPECT_EQ(g.chunks[0].count, 6u);
    EXPECT_EQ(g.chunks[1].count, 12u);
    EXPECT_EQ(g.chunks[2].count, 6u);
    EXPECT_LT(g.chunks[0].bounds.maxX, g.chunks[2].bounds.minX);
    EXPECT_EQ(g.chunks[2].first, 18u);
}

Vertex At(float x, float y, float inset = 0.0f) {
    Vertex v;
    v.position = {x, y};
    v.miter = {1.0f, 1.0f};
    v.miterNormal = 1.0f;
    v.inset = inset;
    v.bandWidth = 4.0f;
    v.color = 0x11223344u;
    v.shape = 3;
    return v;
}

TEST(MaterialBands, ClippingKeepsInsideTrianglesWholeAndCutsCrossingOnes) {
    using infra::terrain_materials::detail::AppendTriangle;
    using infra::terrain_materials::detail::ClipToRegion;
    // One box (cut by its triangulation) and an L (cut by its rectangles).
    core::MapShape box = Box(0, 0, 10, 10);
    ASSERT_TRUE(core::PrepareShape(box));
    core::MapShape ell;
    ell.type = 1;
    ell.points = {{0, 0}, {10, 0}, {10, 5}, {5, 5}, {5, 10}, {0, 10}};
    ASSERT_TRUE(core::PrepareShape(ell));
    ASSERT_FALSE(ell.rectangles.empty());

    const std::array<Vertex, 3> inside{At(1, 1), At(9, 1), At(1, 9)};
    for (const core::MapShape* shape : {&box, &ell}) {
        std::vector<Vertex> out;
        AppendTriangle(out, inside, *shape, true);
        ASSERT_EQ(out.size(), 3u);  // wholly inside: appended as it is, mitres kept
        EXPECT_EQ(out[1].miter, (core::Vec2{1, 1}));
    }

    // Half of this one lies past x = 10.
    const std::array<Vertex, 3> crossing{At(6, 1, 0.0f), At(14, 1, 4.0f), At(6, 4, 0.0f)};
    std::vector<Vertex> out;
    AppendTriangle(out, crossing, box, true);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.size() % 3, 0u);
    EXPECT_NEAR(TriangleArea(out), 12.0f - 3.0f, 1e-4f);  // 8 x 3 / 2, less 4 x 1.5 / 2 beyond
    bool sawCut = false;
    for (const Vertex& v : out) {
        EXPECT_LE(v.position.x, 10.0f + 1e-5f);
        if (v.position.x == 10.0f) {
            sawCut = true;
            EXPECT_EQ(v.miter, (core::Vec2{0, 0}));
            EXPECT_FLOAT_EQ(v.miterNormal, 0.0f);
            EXPECT_EQ(v.color, 0x11223344u);
            EXPECT_EQ(v.shape, 3);
            if (v.position.y == 1.0f) {
                EXPECT_FLOAT_EQ(v.inset, 2.0f);  // halfway along the cut edge
            }
        }
    }
    EXPECT_TRUE(sawCut);
    std::vector<Vertex> whole;
    AppendTriangle(whole, crossing, box, false);
    EXPECT_EQ(whole.size(), 3u);

    // Through the L's notch, cut against both of its rectangles.
    const std::array<Vertex, 3> notch{At(2, 2), At(9, 9), At(2, 9)};
    std::vector<Vertex> cut;
    AppendTriangle(cut, notch, ell, true);
    const float full = 7.0f * 7.0f / 2.0f;
    EXPECT_NEAR(TriangleArea(cut), full - 8.0f, 1e-3f);  // less (5,5)-(9,9)-(5,9) in the notch

    // A region in either winding keeps the same part; a touch is a sliver.
    std::vector<Vertex> clockwise;
    std::vector<Vertex> counter;
    ClipToRegion(clockwise, crossing, {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    ClipToRegion(counter, crossing, {{0, 10}, {10, 10}, {10, 0}, {0, 0}});
    EXPECT_NEAR(TriangleArea(clockwise), TriangleArea(counter), 1e-5f);
    std::vector<Vertex> touch;
    ClipToRegion(touch, {At(10, 0), At(20, 0), At(20, 5)}, {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    EXPECT_TRUE(touch.empty());
}

}  // namespace
