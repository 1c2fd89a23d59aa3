/*
 * Checks where two surface textures meet, first as seam edges and then as the bands drawn along
 * them. Where shapes overlap, the surface with the greater name lies on top, and a fully
 * transparent one does not count. A seam exists only where the top surfaces on its two sides
 * differ, and it is recorded once for each owner, in opposite directions. The later tests follow
 * those seams into triangle clipping and into the full band geometry.
 */
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "infra/render/terrain_materials.h"
#include "infra/render/texture_junctions.h"
#include "tests/terrain/terrain_fixtures.h"

namespace {

using infra::map_rims::Edge;
using infra::map_rims::NeighborIndex;
using infra::terrain_materials::TextureJunctions;
using infra::terrain_materials::Vertex;
using terrain_fixtures::Banded;
using terrain_fixtures::Box;
using terrain_fixtures::DocumentOf;
using terrain_fixtures::Surfaced;
using terrain_fixtures::TriangleArea;

// The result is keyed by shape index, and a shape without a seam has no entry, so callers ask
// count() before at().
std::map<int32_t, std::vector<Edge>> JunctionsOf(const application::MapDocument& doc) {
    return TextureJunctions(doc.map, doc.visual, NeighborIndex(doc.map));
}

TEST(TextureJunctions, SeamsGoToTheWinnersOfBothSides) {
    struct Case {
        const char* what;
        std::string outer;  // the large shape's surface
        std::string inner;  // the shape inside it
        float innerOpacity;
        size_t outerPieces;
        size_t innerPieces;
    };
    // With "a" outside and "b" inside, each of the small square's four sides is a seam with two
    // owners. With the names swapped the large surface covers the small one, and the same surface
    // lies on both sides of the outline.
    for (const Case& c : {Case{"inner on top", "a", "b", 1.0f, 4, 4}, Case{"outer on top", "b", "a", 1.0f, 0, 0},
                          Case{"equal names", "a", "a", 1.0f, 0, 0},
                          Case{"inner shows nothing", "a", "b", 0.0f, 0, 0}}) {
        const application::MapDocument doc = DocumentOf(
            {{Box(0, 0, 256, 256), Surfaced(c.outer)}, {Box(64, 64, 64, 64), Surfaced(c.inner, c.innerOpacity)}});
        const auto junctions = JunctionsOf(doc);
        const size_t outer = junctions.count(0) ? junctions.at(0).size() : 0;
        const size_t inner = junctions.count(1) ? junctions.at(1).size() : 0;
        EXPECT_EQ(outer, c.outerPieces) << c.what;
        EXPECT_EQ(inner, c.innerPieces) << c.what;
        // The cases without a seam have no pairs to compare, and at() would throw for them.
        if (inner == 0) continue;
        // The same seams, reversed, each owner on its own +n side.
        for (size_t k = 0; k < inner; ++k) {
            const Edge& mine = junctions.at(1)[k];
            const Edge& theirs = junctions.at(0)[k];
            EXPECT_EQ(mine.a, theirs.b);
            EXPECT_EQ(mine.b, theirs.a);
            EXPECT_EQ(mine.shape, 1);
            EXPECT_EQ(theirs.shape, 0);
            const core::Vec2 d = mine.b - mine.a;
            const core::Vec2 mid = (mine.a + mine.b) * 0.5f;
            // Steps one unit from the middle of the piece along its normal, which must land in the
            // small square if the edge runs the right way round.
            EXPECT_TRUE(doc.map.shapes[1].Contains(mid + core::Normalize({-d.y, d.x})));
        }
    }

    // A lone shape has only open air outside: no seam.
    EXPECT_TRUE(JunctionsOf(DocumentOf({{Box(0, 0, 64, 64), Surfaced("a")}})).empty());
}

TEST(TextureJunctions, CoincidentOutlinesRecordEachPieceOncePerOwner) {
    // Two identical squares inside a third: the top one wins its probes
    // on both visits, and the duplicate filter keeps one piece per owner.
    const application::MapDocument doc = DocumentOf({{Box(0, 0, 256, 256), Surfaced("a")},
                                                     {Box(64, 64, 64, 64), Surfaced("b")},
                                                     {Box(64, 64, 64, 64), Surfaced("c")}});
    const auto junctions = JunctionsOf(doc);
    // Only shapes 0 and 2 own pieces. Shape 1 has the same outline but lies under "c", so it wins
    // neither side and gets no entry.
    ASSERT_EQ(junctions.size(), 2u);
    EXPECT_EQ(junctions.at(0).size(), 4u);
    EXPECT_EQ(junctions.at(2).size(), 4u);
    for (const Edge& e : junctions.at(2)) {
        EXPECT_EQ(e.shape, 2);
        // Here the flag is false, while the seam further down comes out true with a box made with
        // 2 as its last argument.
        EXPECT_FALSE(e.unhookable);
    }

    // A seam on touching shapes is cut where their outlines part.
    const application::MapDocument side =
        DocumentOf({{Box(0, 0, 256, 256), Surfaced("a")}, {Box(256, 64, 64, 64, 2), Surfaced("b")}});
    const auto touching = JunctionsOf(side);
    ASSERT_EQ(touching.count(1), 1u);
    // The large square's right side runs from y = 0 to 256, but the small one touches it from 64
    // to 128, so one piece of 64 units is left. Beyond it there is open air.
    ASSERT_EQ(touching.at(1).size(), 1u);
    const Edge& seam = touching.at(1)[0];
    EXPECT_TRUE(seam.unhookable);
    // The piece runs toward -y, which puts its normal at +x, into shape 1 that owns it.
    EXPECT_EQ(seam.a, (core::Vec2{256, 128}));
    EXPECT_EQ(seam.b, (core::Vec2{256, 64}));
}

Vertex SeamVertexAt(float x, float y) {
    Vertex v;
    v.position = {x, y};
    v.shape = 0;
    return v;
}

TEST(TextureJunctions, BandTrianglesYieldToNeighboursOnTop) {
    using infra::terrain_materials::detail::AppendJunctionTriangle;
    struct Case {
        std::string neighbour;
        float opacity;
        float area;
    };
    // The triangle reaches past the owner at x < 0 (always cut) and into the
    // neighbour at x > 50 (cut only when the neighbour's name is greater).
    const std::array<Vertex, 3> triangle{SeamVertexAt(-10, 10), SeamVertexAt(90, 10), SeamVertexAt(-10, 110)};
    // The slanted side is x + y = 100, so after the cut at x = 0 both legs are 90 long and the
    // area is 4050.
    const float owned = 90.0f * 90.0f / 2.0f;  // (0,10)-(90,10)-(0,100)
    // A 50 x 50 half square over a strip 50 wide and 40 high: 1250 + 2000 = 3250.
    const float ownedLeft = 50.0f * 50.0f / 2.0f + 50.0f * 40.0f;  // x in 0..50
    // The owner is "b". Only a visible "c" takes area from it: "a" sorts lower, an equal name does
    // not cut, and at opacity 0 even "c" leaves the whole 4050.
    for (const Case& c : {Case{"c", 1.0f, ownedLeft}, Case{"a", 1.0f, owned}, Case{"b", 1.0f, owned},
                          Case{"c", 0.0f, owned}}) {
        const application::MapDocument doc = DocumentOf(
            {{Box(0, 0, 100, 100), Surfaced("b")}, {Box(50, 0, 100, 100), Surfaced(c.neighbour, c.opacity)}});
        std::vector<Vertex> out;
        AppendJunctionTriangle(out, triangle, doc.map, doc.visual, NeighborIndex(doc.map), 0);
        // Summed area also catches overlapping pieces, which the position checks below would let
        // through.
        EXPECT_NEAR(TriangleArea(out), c.area, 0.01f) << c.neighbour << " " << c.opacity;
        for (const Vertex& v : out) {
            EXPECT_GE(v.position.x, -1e-4f);
            EXPECT_LE(v.position.y, 100.0f + 1e-4f);
            // An exact float comparison works because the case holds a copy of this very value.
            if (c.area == ownedLeft) {
                EXPECT_LE(v.position.x, 50.0f + 1e-4f);
            }
        }
    }
}

TEST(TextureJunctions, SeamBandsGrowOnEachSideFromTheSeamItself) {
    struct Case {
        std::string inner;
        bool seam;
    };
    for (const Case& c : {Case{"b", true}, Case{"a", false}}) {
        const application::MapDocument doc = DocumentOf(
            {{Box(0, 0, 256, 256), Banded(12.0f, "", "a")}, {Box(64, 64, 64, 64), Banded(12.0f, "", c.inner)}});
        const infra::terrain_materials::Geometry g = infra::terrain_materials::BuildGeometry(doc.map, doc.visual);
        const core::MapShape& inner = doc.map.shapes[1];
        size_t innerVertices = 0;
        size_t outerAroundSeam = 0;
        for (const Vertex& v : g.vertices) {
            // The window takes in the seam at 64 to 128 and 12 units of band around it, 52 to 140.
            // The large square's own outer bands, at 0 to 12 and 244 to 256, stay outside it.
            const bool nearSeam = v.position.x > 40 && v.position.x < 150 && v.position.y > 40 && v.position.y < 150;
            if (v.shape == 1) {
                ++innerVertices;
                EXPECT_TRUE(inner.Contains(v.position));
                EXPECT_EQ(v.miter, (core::Vec2{0, 0}));  // seam bands are not feathered
                EXPECT_LE(v.bandWidth, 12.0f);           // no rim part on a seam
            } else if (nearSeam) {
                ++outerAroundSeam;
                // The large shape's band stays off the smaller one on top of it.
                const bool strictlyInside = v.position.x > 64.001f && v.position.x < 127.999f &&
                                            v.position.y > 64.001f && v.position.y < 127.999f;
                // Vertices on the seam itself are allowed, hence the margin of 0.001.
                EXPECT_FALSE(strictlyInside);
            }
        }
        // With equal names the small square's outline separates nothing, so neither shape may have
        // band vertices there.
        EXPECT_EQ(innerVertices > 0, c.seam) << c.inner;
        EXPECT_EQ(outerAroundSeam > 0, c.seam) << c.inner;
    }
}

}  // namespace
