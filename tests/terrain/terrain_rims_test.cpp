/*
 * Checks the rim builder from its single steps, offsetting a path and limiting its inset, up to
 * whole meshes with a backing band and a rim band. The side of an edge that counts as inside is
 * +n, where n is (-d.y, d.x) for the direction d, and the expected positions and colours rest on
 * that. In the box maps each exposed edge gives one quad of six vertices per band, so vertex
 * counts can be read as edge counts: 24 vertices are four edges.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "infra/maps/rims/rim_geometry.h"
#include "tests/terrain/terrain_fixtures.h"

namespace {

using infra::map_rims::BuildGeometry;
using infra::map_rims::Edge;
using RimGeometry = infra::map_rims::Geometry;
using infra::map_rims::InsetLimits;
using infra::map_rims::NeighborIndex;
using infra::map_rims::OffsetPath;
using infra::map_rims::Path;
using terrain_fixtures::Box;
using terrain_fixtures::DocumentOf;

application::TerrainRimStyle Style(float width) {
    application::TerrainRimStyle style;
    style.width = width;
    return style;
}

// Joins the vertices of one band in chunk order. A chunk's first and count are a range of the
// shared vertex list, so a band spread over several cells comes back as one run of whole quads.
std::vector<infra::map_rims::Vertex> BandOf(const RimGeometry& g, bool rimBand) {
    std::vector<infra::map_rims::Vertex> out;
    for (const auto& chunk : g.chunks) {
        if (chunk.rimBand != rimBand) continue;
        out.insert(out.end(), g.vertices.begin() + chunk.first, g.vertices.begin() + chunk.first + chunk.count);
    }
    return out;
}

TEST(TerrainRims, OffsetsMitreRightAnglesAndFallBackOnHairpins) {
    // An open L: (0,0) -> (10,0) -> (10,10); n points to +y, then to -x.
    const std::vector<Edge> corner{{{0, 0}, {10, 0}, false, 0}, {{10, 0}, {10, 10}, false, 0}};
    const Path open{{0, 1}, false};
    const std::vector<core::Vec2> offset = OffsetPath(open, corner, 2.0f);
    ASSERT_EQ(offset.size(), 3u);  // k edges give k + 1 points on an open path
    EXPECT_FLOAT_EQ(offset[0].x, 0.0f);
    EXPECT_FLOAT_EQ(offset[0].y, 2.0f);
    // The mitre point sits distance x sqrt(2) along the bisector.
    EXPECT_FLOAT_EQ(offset[1].x, 8.0f);
    EXPECT_FLOAT_EQ(offset[1].y, 2.0f);
    EXPECT_FLOAT_EQ(std::hypot(offset[1].x - 10.0f, offset[1].y), 2.0f * std::sqrt(2.0f));
    EXPECT_FLOAT_EQ(offset[2].x, 8.0f);
    EXPECT_FLOAT_EQ(offset[2].y, 10.0f);
    // Distance 0 must return the corner itself, with no drift from the mitre arithmetic.
    const std::vector<core::Vec2> same = OffsetPath(open, corner, 0.0f);
    EXPECT_EQ(same[1], (core::Vec2{10, 0}));

    // Turning back on itself: the plain normal of the second edge.
    const std::vector<Edge> hairpin{{{0, 0}, {10, 0}, false, 0}, {{10, 0}, {0, 0.5f}, false, 0}};
    const std::vector<core::Vec2> back = OffsetPath(open, hairpin, 1.0f);
    const core::Vec2 d{-10.0f, 0.5f};
    const float len = std::hypot(d.x, d.y);
    // The two normals nearly cancel here, and a true mitre at distance 1 would reach about 40
    // units away. The fallback stays 1 unit from the corner, at about (9.95, -1.0).
    EXPECT_FLOAT_EQ(back[1].x, 10.0f - d.y / len);
    EXPECT_FLOAT_EQ(back[1].y, d.x / len);
}

TEST(TerrainRims, LoneSquareGivesBothBandsOnTheInsideWithTheUndersideShaded) {
    // One box of four open sides: 4 edges x 6 vertices = 24 for each band, with the rim's range
    // starting where the backing's ends.
    const application::MapDocument doc = DocumentOf({{Box(0, 0, 256, 256), {}}});
    application::TerrainRimStyle style = Style(1.5f);
    style.brightness = 1.0f;
    style.minimumShade = 0.5f;
    style.solidColor = 0x7AAA9410u;  // its alpha is ignored
    const RimGeometry g = BuildGeometry(doc.map, style, {});
    ASSERT_EQ(g.chunks.size(), 2u);
    EXPECT_FALSE(g.chunks[0].rimBand);  // backing band first
    EXPECT_TRUE(g.chunks[1].rimBand);
    EXPECT_EQ(g.chunks[0].first, 0u);
    EXPECT_EQ(g.chunks[0].count, 24u);
    EXPECT_EQ(g.chunks[1].first, 24u);
    EXPECT_EQ(g.chunks[1].count, 24u);
    EXPECT_EQ(g.chunks[0].bounds, (core::MapBounds{0, 0, 256, 256}));

    for (bool rimBand : {false, true}) {
        const float depth = rimBand ? 1.5f : 4.0f;
        const std::vector<infra::map_rims::Vertex> band = BandOf(g, rimBand);
        ASSERT_EQ(band.size(), 24u);
        for (size_t q = 0; q < 4; ++q) {
            const auto* v = &band[q * 6];
            // The first two vertices of a quad run along the outline, so their difference gives
            // the edge's direction and, turned, its inward normal.
            const core::Vec2 d = v[1].position - v[0].position;
            const core::Vec2 n = core::Normalize({-d.y, d.x});
            // Inner vertices on the outline, outer ones `depth` toward +n.
            for (int k : {0, 1, 3}) {
                EXPECT_FLOAT_EQ(v[k].inset, 0.0f);
                EXPECT_FLOAT_EQ(v[k].bandWidth, depth);
                EXPECT_TRUE(doc.map.shapes[0].Contains(v[k].position));
            }
            for (int k : {2, 4, 5}) {
                EXPECT_FLOAT_EQ(v[k].inset, depth);
                EXPECT_FLOAT_EQ(v[k].miterNormal, 1.0f);
            }
            // Vertex 5 lies straight across the band from vertex 0. Their mitres are opposite, so
            // the two sides can be pushed apart along one line.
            EXPECT_FLOAT_EQ(core::Dot(v[5].position - v[0].position, n), depth);
            EXPECT_EQ(v[0].miter, (v[5].miter * -1.0f));
            uint32_t expected = infra::map_rims::kRimBackingColor;
            // An edge running toward -x has its inside at -y and so faces +y outside. At a minimum
            // shade of 0.5 each channel is halved, 0x7A to 0x3D, 0xAA to 0x55 and 0x94 to 0x4A,
            // while alpha becomes 0xFF in both colours.
            if (rimBand) expected = d.x < 0.0f ? 0x3D554AFFu : 0x7AAA94FFu;  // outside facing +y
            for (int k = 0; k < 6; ++k) EXPECT_EQ(v[k].color, expected) << q;
        }
    }
}

TEST(TerrainRims, BackingDepthFollowsTheRimWidth) {
    const application::MapDocument doc = DocumentOf({{Box(0, 0, 256, 256), {}}});
    struct Case {
        float width;
        float depth;
    };
    // Width 2 gives a deeper backing of 4.5, while 1 stays at 4. A width that is not a number must
    // also give 4, because a NaN depth would spread into each vertex position.
    for (const Case c : {Case{1.0f, 4.0f}, Case{2.0f, 4.5f}, Case{std::numeric_limits<float>::quiet_NaN(), 4.0f}}) {
        const std::vector<infra::map_rims::Vertex> backing = BandOf(BuildGeometry(doc.map, Style(c.width), {}), false);
        ASSERT_EQ(backing.size(), 24u) << c.width;
        for (const auto& v : backing) EXPECT_FLOAT_EQ(v.bandWidth, c.depth) << c.width;
    }
    application::TerrainRimStyle off;
    off.enabled = false;
    const RimGeometry none = BuildGeometry(doc.map, off, {});
    EXPECT_TRUE(none.vertices.empty());
    EXPECT_TRUE(none.chunks.empty());
}

TEST(TerrainRims, ThinWallHoldsBandsToHalfItsThickness) {
    const application::MapDocument doc = DocumentOf({{Box(0, 0, 200, 2), {}}});
    const std::vector<Edge> edges = infra::map_rims::ExposedEdges(doc.map, false);
    const std::vector<Path> paths = infra::map_rims::ConnectedPaths(edges);
    ASSERT_EQ(paths.size(), 1u);
    const NeighborIndex index(doc.map);
    // Half of the 2-unit thickness is 1, and 1 over the asked depth of 4 gives 0.25. Without the
    // limit, bands from the two long sides would cross and come out of the far side.
    for (float f : InsetLimits(paths[0], edges, index, 4.0f)) EXPECT_FLOAT_EQ(f, 0.25f);
    // A broad face leaves the limit at 1.
    const application::MapDocument wide = DocumentOf({{Box(0, 0, 200, 200), {}}});
    const std::vector<Edge> wideEdges = infra::map_rims::ExposedEdges(wide.map, false);
    for (float f : InsetLimits(infra::map_rims::ConnectedPaths(wideEdges)[0], wideEdges, NeighborIndex(wide.map), 4.0f)) {
        EXPECT_FLOAT_EQ(f, 1.0f);
    }

    const RimGeometry g = BuildGeometry(doc.map, Style(1.5f), {});
    for (const auto& v : BandOf(g, false)) EXPECT_FLOAT_EQ(v.bandWidth, 1.0f);
    // The rim is scaled by the same 0.25 that the backing depth gave, 1.5 x 0.25 = 0.375, although
    // 1.5 is itself deeper than half the wall. Both bands thus keep their proportion.
    for (const auto& v : BandOf(g, true)) EXPECT_FLOAT_EQ(v.bandWidth, 0.375f);
}

TEST(TerrainRims, ExcludedShapesLoseTheirRimsButStillBuryTheirNeighbours) {
    const application::MapDocument doc = DocumentOf({{Box(0, 0, 256, 256), {}}, {Box(256, 0, 256, 256), {}}});
    const RimGeometry both = BuildGeometry(doc.map, Style(1.5f), {});
    EXPECT_EQ(BandOf(both, true).size(), 36u);  // six exposed edges around the union

    // The set names shapes by index, so 1 is the right-hand square. It still covers the side at x
    // = 256, which would otherwise open up and make 24 vertices of the 18.
    const RimGeometry kept = BuildGeometry(doc.map, Style(1.5f), {1});
    const std::vector<infra::map_rims::Vertex> rim = BandOf(kept, true);
    EXPECT_EQ(rim.size(), 18u);  // the first square's three open sides, none on the shared one
    for (const auto& v : rim) EXPECT_LE(v.position.x, 256.0f);
    for (const auto& v : BandOf(kept, false)) EXPECT_LE(v.position.x, 256.0f);
}

TEST(TerrainRims, ChunksFollowTheCellsOfTheirEdges) {
    // Edge midpoints at x = 0, 512 (top and bottom) and 1024: cells 0, 1 and 2.
    const application::MapDocument doc = DocumentOf({{Box(0, 0, 1024, 256), {}}});
    const RimGeometry g = BuildGeometry(doc.map, Style(1.5f), {});
    ASSERT_EQ(g.chunks.size(), 6u);
    // Backing chunks come first, then rim chunks, each in cell order. The middle cell holds the
    // top and the bottom edge, hence 12. A long edge belongs whole to the cell of its midpoint and
    // is not cut at cell borders.
    const std::vector<uint32_t> counts{6, 12, 6, 6, 12, 6};
    uint32_t first = 0;
    for (size_t i = 0; i < g.chunks.size(); ++i) {
        EXPECT_EQ(g.chunks[i].rimBand, i >= 3);
        // The ranges must follow one another without gaps, so the running sum ends at the size of
        // the vertex list.
        EXPECT_EQ(g.chunks[i].first, first);
        EXPECT_EQ(g.chunks[i].count, counts[i]) << i;
        first += g.chunks[i].count;
    }
    EXPECT_EQ(first, g.vertices.size());
    // Bounds enclose the vertices the chunk really has, including the band's depth, and not the
    // cell: 0 + 4 on the left and 1024 - 4 on the right.
    EXPECT_EQ(g.chunks[0].bounds.maxX, 4.0f);     // the left side, 4 deep
    EXPECT_EQ(g.chunks[2].bounds.minX, 1020.0f);  // the right side
}

}  // namespace
