#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "infra/maps/rims/exposed_edges.h"
#include "infra/maps/rims/neighbor_index.h"
#include "tests/maps/map_fixtures.h"

namespace {

using infra::map_rims::ConnectedPaths;
using infra::map_rims::Edge;
using infra::map_rims::ExposedEdges;
using infra::map_rims::NeighborIndex;
using infra::map_rims::Path;
using map_fixtures::Box;

core::GameMap MapOf(std::vector<core::MapShape> shapes) {
    application::MapDocument doc = map_fixtures::VectorDocument();
    for (core::MapShape& s : shapes) EXPECT_TRUE(doc.AddShape(s, {}));
    return doc.map;
}

std::vector<int> Found(const NeighborIndex& index, const core::GameMap& map, core::MapBounds box,
                       int skip = -1) {
    std::vector<const core::MapShape*> out;
    if (!index.Nodes().empty()) index.Query(0, box, skip, out);
    std::vector<int> ids;
    for (const core::MapShape* s : out) ids.push_back(static_cast<int>(s - map.shapes.data()));
    std::sort(ids.begin(), ids.end());
    return ids;
}

TEST(NeighborIndex, FindsSolidShapesByTheirBounds) {
    const core::GameMap none = MapOf({Box(0, 0, 32, 32, 3), Box(0, 0, 32, 32, 6)});
    EXPECT_TRUE(NeighborIndex(none).Nodes().empty());

    const core::GameMap one = MapOf({Box(0, 0, 32, 32)});
    const NeighborIndex single(one);
    ASSERT_EQ(single.Nodes().size(), 1u);
    EXPECT_EQ(single.Nodes()[0].shape, 0);
    EXPECT_EQ(Found(single, one, {10, 10, 12, 12}), std::vector<int>{0});
    EXPECT_TRUE(Found(single, one, {10, 10, 12, 12}, 0).empty());

    // Death (3) and spawn (6) shapes overlap the box but are never reported;
    // touching on an edge or a corner counts; identical bounds give two leaves.
    const core::GameMap map = MapOf({Box(0, 0, 32, 32), Box(0, 0, 32, 32, 3), Box(64, 0, 32, 32, 2),
                                     Box(64, 0, 32, 32), Box(200, 200, 32, 32, 6)});
    const NeighborIndex index(map);
    EXPECT_EQ(index.SolidShapes().size(), 3u);
    EXPECT_EQ(index.Nodes().size(), 5u);
    EXPECT_EQ(Found(index, map, {-50, -50, 500, 500}), (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(Found(index, map, {32, 32, 40, 40}), std::vector<int>{0});      // corner
    EXPECT_EQ(Found(index, map, {40, 10, 64, 12}), (std::vector<int>{2, 3}));  // edge
    EXPECT_TRUE(Found(index, map, {33, 0, 63, 32}).empty());
    const float nan = std::nanf("");
    EXPECT_TRUE(Found(index, map, {nan, 0, 500, 500}).empty());
}

TEST(NeighborIndex, SplitsTheLongerAxisAndSquareBoxesAlongY) {
    // Wide: split along x at the middle of three, so the leftmost shape is
    // the left leaf and the other two share the right subtree.
    const core::GameMap wide = MapOf({Box(300, 0, 32, 32), Box(0, 0, 32, 32), Box(150, 0, 32, 32)});
    const NeighborIndex w(wide);
    ASSERT_EQ(w.Nodes().size(), 5u);
    EXPECT_EQ(w.Nodes()[static_cast<size_t>(w.Nodes()[0].left)].shape, 1);
    const auto& right = w.Nodes()[static_cast<size_t>(w.Nodes()[0].right)];
    EXPECT_EQ(right.shape, -1);
    EXPECT_EQ(right.bounds.minX, 150.0f);
    EXPECT_EQ(right.bounds.maxX, 332.0f);
    // Square union: split along y, so the top shape lands on the left.
    const core::GameMap square = MapOf({Box(100, 100, 32, 32), Box(0, 0, 32, 32)});
    const NeighborIndex s(square);
    ASSERT_EQ(s.Nodes().size(), 3u);
    EXPECT_EQ(s.Nodes()[1].shape, 1);
    EXPECT_EQ(s.Nodes()[2].shape, 0);
}

std::vector<std::pair<core::Vec2, core::Vec2>> Segments(const std::vector<Edge>& edges) {
    std::vector<std::pair<core::Vec2, core::Vec2>> out;
    for (const Edge& e : edges) out.push_back({e.a, e.b});
    return out;
}

bool Chained(const std::vector<Edge>& edges, const Path& path) {
    for (size_t k = 1; k < path.edges.size(); ++k) {
        const Edge& prev = edges[static_cast<size_t>(path.edges[k - 1])];
        const Edge& next = edges[static_cast<size_t>(path.edges[k])];
        if (prev.b.x != next.a.x || prev.b.y != next.a.y) return false;
    }
    return true;
}

TEST(ExposedEdges, ALoneSquareIsOneClosedPathInOutlineOrder) {
    const core::GameMap map = MapOf({Box(0, 0, 32, 32, 2)});
    const std::vector<Edge> edges = ExposedEdges(map, false);
    ASSERT_EQ(edges.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(edges[i].unhookable);
        EXPECT_EQ(edges[i].shape, 0);
        EXPECT_EQ(edges[i].a.x, map.shapes[0].points[i].x);
        EXPECT_EQ(edges[i].a.y, map.shapes[0].points[i].y);
    }
    const std::vector<Path> paths = ConnectedPaths(edges);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_TRUE(paths[0].closed);
    EXPECT_EQ(paths[0].edges, (std::vector<int32_t>{0, 1, 2, 3}));
    // The outside (the -n side) of every edge is open air.
    for (const Edge& e : edges) {
        const core::Vec2 d{e.b.x - e.a.x, e.b.y - e.a.y};
        const float len = std::sqrt(d.x * d.x + d.y * d.y);
        const core::Vec2 outside{(e.a.x + e.b.x) / 2 + d.y / len, (e.a.y + e.b.y) / 2 - d.x / len};
        EXPECT_FALSE(map.shapes[0].Contains(outside));
    }
}

TEST(ExposedEdges, SharedAndOverlappingStretchesAreBuried) {
    // Two squares sharing a whole side: the six outer sides form one loop.
    const core::GameMap shared = MapOf({Box(0, 0, 32, 32), Box(32, 0, 32, 32)});
    const std::vector<Edge> sharedEdges = ExposedEdges(shared, false);
    EXPECT_EQ(sharedEdges.size(), 6u);
    for (const Edge& e : sharedEdges) EXPECT_FALSE(e.a.x == 32 && e.b.x == 32);
    std::vector<Path> paths = ConnectedPaths(sharedEdges);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_TRUE(paths[0].closed);
    EXPECT_EQ(paths[0].edges.size(), 6u);
    EXPECT_TRUE(Chained(sharedEdges, paths[0]));

    // Overlapping squares: each outline is cut where it enters the other.
    const core::GameMap overlap = MapOf({Box(0, 0, 32, 32), Box(16, 16, 32, 32)});
    const std::vector<Edge> cut = ExposedEdges(overlap, false);
    EXPECT_EQ(cut.size(), 8u);
    float length = 0;
    for (const Edge& e : cut) length += std::hypot(e.b.x - e.a.x, e.b.y - e.a.y);
    EXPECT_FLOAT_EQ(length, 4 * 32 + 4 * 32 - 4 * 16);
    paths = ConnectedPaths(cut);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_TRUE(paths[0].closed);
    EXPECT_TRUE(Chained(cut, paths[0]));

    // An identical square on top: the second one's pieces are duplicates.
    const core::GameMap twin = MapOf({Box(0, 0, 32, 32), Box(0, 0, 32, 32)});
    const std::vector<Edge> twinEdges = ExposedEdges(twin, false);
    ASSERT_EQ(twinEdges.size(), 4u);
    for (const Edge& e : twinEdges) EXPECT_EQ(e.shape, 0);
    EXPECT_EQ(ConnectedPaths(twinEdges).size(), 1u);

    // Only solid kinds count: a death shape neither has nor buries edges.
    const core::GameMap death = MapOf({Box(0, 0, 32, 32), Box(32, 0, 32, 32, 3)});
    EXPECT_EQ(ExposedEdges(death, false).size(), 4u);
    EXPECT_TRUE(ExposedEdges(MapOf({Box(0, 0, 32, 32, 6)}), false).empty());
    EXPECT_TRUE(ConnectedPaths({}).empty());
}

TEST(ExposedEdges, TinyPiecesAndSnapping) {
    // A neighbour whose corner sits 0.0005 from the edge's end leaves a piece
    // too short to keep; the rest of the edge stays one piece.
    const core::GameMap near = MapOf({Box(0, 0, 32, 32), Box(31.9995f, -20, 10, 20)});
    for (const Edge& e : ExposedEdges(near, false)) {
        EXPECT_GE(std::hypot(e.b.x - e.a.x, e.b.y - e.a.y), 0.001f);
    }
    // With snapping, every coordinate is a multiple of 1/1024.
    const core::GameMap odd = MapOf({Box(0.3f, 0.7f, 31.1f, 17.9f), map_fixtures::Circle(7, 100, 100, 33.3f)});
    const std::vector<Edge> snapped = ExposedEdges(odd, true);
    ASSERT_EQ(snapped.size(), 11u);
    for (const Edge& e : snapped) {
        for (float v : {e.a.x, e.a.y, e.b.x, e.b.y}) EXPECT_EQ(v * 1024.0f, std::round(v * 1024.0f)) << v;
    }
    EXPECT_NE(Segments(ExposedEdges(odd, false))[0].first.x, snapped[0].a.x);
}

TEST(ConnectedPaths, AtAForkTheLargestLeftTurnWins) {
    // Edge 0 ends at (10, 0), where edges 1 (straight on) and 2 (turning to
    // +y, a positive turn) start.
    const std::vector<Edge> edges = {
        {{0, 0}, {10, 0}, false, 0},
        {{10, 0}, {20, 0}, false, 0},
        {{10, 0}, {10, 10}, false, 1},
    };
    const std::vector<Path> paths = ConnectedPaths(edges);
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0].edges, (std::vector<int32_t>{0, 2}));
    EXPECT_FALSE(paths[0].closed);
    EXPECT_EQ(paths[1].edges, std::vector<int32_t>{1});
    EXPECT_FALSE(paths[1].closed);

    // Equal turns keep the lower index; ends meet on the 1/1024 grid.
    const std::vector<Edge> tie = {
        {{0, 0}, {10, 0}, false, 0},
        {{10.0001f, 0}, {20, 0}, false, 0},
        {{10, 0}, {20, 0}, false, 0},
    };
    const std::vector<Path> tied = ConnectedPaths(tie);
    ASSERT_EQ(tied.size(), 2u);
    EXPECT_EQ(tied[0].edges, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(tied[1].edges, std::vector<int32_t>{2});
}

}  // namespace
