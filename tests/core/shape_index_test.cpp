/*
 * Checks a vector map's shape queries, shape replacement and the tree behind them. Helpers push
 * prepared shapes straight into the map and mark the index dirty; the tree is then built by
 * PrepareShapeIndex or by the next query. Small hand-made maps cover replacement, line hits and
 * copying. A larger generated test compares three tree walks with plain scans over every shape,
 * then replaces a shape and repeats, so a tree that lags behind its shapes shows up as a mismatch.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/game_map.h"

namespace core {
namespace {

// Returns raw points without preparing them, so a test can also pass outlines that preparation
// would refuse or alter.
MapShape Polygon(std::vector<Vec2> points, uint8_t type = 1) {
    MapShape s;
    s.type = type;
    s.points = std::move(points);
    return s;
}

// PrepareShape works in place, hence the copy taken by value and handed back.
MapShape Prepared(MapShape s) {
    EXPECT_TRUE(PrepareShape(s));
    return s;
}

// As the map document adds shapes: the tree is rebuilt by the next query.
void AddShape(GameMap& map, MapShape shape) {
    map.shapes.push_back(Prepared(std::move(shape)));
    // Pushing into the vector does no bookkeeping of its own, so the flag has to be set by hand.
    map.indexDirty = true;
}

GameMap EmptyVectorMap() {
    GameMap map;
    map.width = 20;
    map.height = 20;
    // With no tiles to convert, the vector map starts without shapes, so the first one added has
    // index 0.
    map.tiles.clear();
    EXPECT_TRUE(map.ConvertToVector());
    return map;
}

TEST(ReplaceShape, RefusesInputThatPreparationWouldChange) {
    GameMap map = EmptyVectorMap();
    AddShape(map, Polygon({{0, 0}, {32, 0}, {32, 32}, {0, 32}}));
    struct Case {
        const char* name;
        size_t index;
        MapShape shape;
    };
    // Y grows downwards, and the accepted winding goes right, then down, as in the square stored
    // above. Index 1 is one past the only shape. Type 7 is refused although its outline equals the
    // stored one, so a matching outline does not bypass the type check.
    const Case refused[] = {
        {"anticlockwise square", 0, Polygon({{0, 0}, {0, 32}, {32, 32}, {32, 0}})},
        {"repeated corner", 0, Polygon({{100, 0}, {132, 0}, {132, 0}, {132, 32}, {100, 32}})},
        {"index past the end", 1, Polygon({{100, 0}, {132, 0}, {132, 32}, {100, 32}})},
        {"empty", 0, Polygon({})},
        {"bow-tie", 0, Polygon({{0, 0}, {32, 32}, {32, 0}, {0, 32}})},
        {"same outline, type above spawn", 0, Polygon({{0, 0}, {32, 0}, {32, 32}, {0, 32}}, 7)},
    };
    for (const Case& c : refused) {
        // A refusal must leave no trace, so the revision is read before each call and the stored
        // shape is compared after it.
        const uint32_t revision = map.revision;
        EXPECT_FALSE(map.ReplaceShape(c.index, c.shape)) << c.name;
        EXPECT_EQ(map.revision, revision) << c.name;
        EXPECT_EQ(map.shapes[0].type, 1) << c.name;
        EXPECT_EQ(map.shapes[0].points.size(), 4u) << c.name;
    }
}

TEST(ReplaceShape, SameOutlineChangesOnlyTypeAndFlags) {
    GameMap map = EmptyVectorMap();
    AddShape(map, Polygon({{0, 0}, {32, 0}, {32, 32}, {0, 32}}));
    // Building the tree here clears the dirty flag, without which the check after the first
    // replacement would prove nothing.
    map.PrepareShapeIndex();
    const uint32_t revision = map.revision;

    EXPECT_TRUE(map.ReplaceShape(0, Polygon({{0, 0}, {32, 0}, {32, 32}, {0, 32}}, 1)));
    // A replacement equal to the stored shape still counts as a revision.
    EXPECT_EQ(map.revision, revision + 1);
    EXPECT_FALSE(map.indexDirty) << "same type: the tree stays valid";

    MapShape death = Polygon({{0, 0}, {32, 0}, {32, 32}, {0, 32}}, 3);
    death.flags = 9;
    EXPECT_TRUE(map.ReplaceShape(0, death));
    EXPECT_EQ(map.revision, revision + 2);
    // The outline has not moved; the change of type from 1 to 3 is enough to make the tree stale.
    EXPECT_TRUE(map.indexDirty);
    EXPECT_EQ(map.shapes[0].flags, 9);
    EXPECT_TRUE(map.IsDeath({16, 16})) << "the next query rebuilds the tree";
    EXPECT_FALSE(map.CheckPoint({16, 16}));
}

TEST(ReplaceShape, NewOutlineIsPreparedAndIndexed) {
    GameMap map = EmptyVectorMap();
    AddShape(map, Polygon({{0, 0}, {32, 0}, {32, 32}, {0, 32}}));
    // This query builds the tree for the square, so the miss at the same point further down shows
    // that the replacement was indexed.
    EXPECT_TRUE(map.CheckPoint({16, 16}));
    // A single explicit ring with a sloped edge is taken as a plain polygon.
    MapShape triangle = Polygon({{100, 100}, {200, 200}, {100, 200}});
    triangle.ringEnds = {3};
    ASSERT_TRUE(map.ReplaceShape(0, triangle));
    EXPECT_TRUE(map.shapes[0].ringEnds.empty());
    EXPECT_EQ(map.shapes[0].triangles.size(), 3u);
    EXPECT_FALSE(map.CheckPoint({16, 16}));
    // The slope runs along y = x and the triangle lies where y is larger. (120, 180) is inside;
    // (180, 120) is within the bounding box but across the slope.
    EXPECT_TRUE(map.CheckPoint({120, 180}));
    EXPECT_FALSE(map.CheckPoint({180, 120}));
    EXPECT_TRUE(map.hasSlopes);
}

TEST(ShapeIndex, EmptyTreeFindsNothing) {
    const GameMap map = EmptyVectorMap();
    EXPECT_EQ(map.RootNode(), -1);
    EXPECT_FALSE(map.TestShapeNode(map.RootNode(), {-1e6f, -1e6f, 1e6f, 1e6f}));
    EXPECT_EQ(map.FindShape(map.RootNode(), {0, 0}), -1);
    // The caller starts t at 1, the end of the segment, and shape at -1; a walk that hits nothing
    // leaves both as they were.
    float t = 1.0f;
    int shape = -1;
    map.IntersectShapeNode(map.RootNode(), {0, 0}, {100, 100}, t, shape);
    EXPECT_EQ(t, 1.0f);
    EXPECT_EQ(shape, -1);
}

TEST(VectorIntersectLine, HitBeforeAndOutwardNormal) {
    GameMap map = EmptyVectorMap();
    AddShape(map, Polygon({{0, 100}, {200, 100}, {200, 132}, {0, 132}}, 2));
    // A slope: its outward normal points up and to the left.
    AddShape(map, Polygon({{300, 100}, {400, 0}, {400, 100}}, 1));
    Vec2 hit{};
    Vec2 before{};
    Vec2 normal{};
    // The result is the type of the shape hit, or 0 for none. Going down from y 50, the line meets
    // the top edge at y 100, and before stops about 0.01 short of it.
    EXPECT_EQ(map.VectorIntersectLine({50, 50}, {50, 150}, &hit, &before, &normal), 2);
    EXPECT_FLOAT_EQ(hit.y, 100.0f);
    EXPECT_NEAR(before.y, 99.99f, 1e-3f);
    EXPECT_EQ(normal, (Vec2{0, -1}));

    // The slope is the line x + y = 400. The path is at (300 + 100t, 100t), so they meet at t =
    // 0.5, which is (350, 50). The unit normal has both parts equal to -1/sqrt(2).
    EXPECT_EQ(map.VectorIntersectLine({300, 0}, {400, 100}, &hit, &before, &normal), 1);
    EXPECT_NEAR(hit.x, 350.0f, 1e-3f);
    EXPECT_NEAR(normal.x, -0.70710677f, 1e-6f);
    EXPECT_NEAR(normal.y, -0.70710677f, 1e-6f);

    // From inside: hit = before = from.
    EXPECT_EQ(map.VectorIntersectLine({50, 110}, {50, 300}, &hit, &before, nullptr), 2);
    EXPECT_EQ(hit, (Vec2{50, 110}));
    EXPECT_EQ(before, (Vec2{50, 110}));

    // Nothing hit: both outputs are `to` and the normal is zero.
    EXPECT_EQ(map.VectorIntersectLine({50, 50}, {250, 50}, &hit, &before, &normal), 0);
    EXPECT_EQ(hit, (Vec2{250, 50}));
    EXPECT_EQ(before, (Vec2{250, 50}));
    EXPECT_EQ(normal, (Vec2{0, 0}));
    EXPECT_EQ(map.IntersectLine({50, 50}, {50, 150}, nullptr, nullptr), 2);
}

// Deterministic generator for the cross-check; the standard distributions differ
// between libraries.
struct XorShift {
    // The state must not be 0, because shifting and xoring 0 gives 0 for ever.
    uint32_t state = 2463534242u;
    uint32_t Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // Yields one of 100000 even steps from lo up to just below hi; Range(0, 2000) moves in steps
    // of 0.02.
    float Range(float lo, float hi) { return lo + (hi - lo) * static_cast<float>(Next() % 100000) / 100000.0f; }
};

MapShape RandomShape(XorShift& rng) {
    const float x = rng.Range(0, 2000);
    const float y = rng.Range(0, 2000);
    const float w = rng.Range(4, 150);
    const float h = rng.Range(4, 150);
    MapShape s;
    // Draws 0 to 6, so the maps mix blocking types with ones that the box and segment queries must
    // ignore.
    s.type = static_cast<uint8_t>(rng.Next() % 7);
    // The four outlines are a rectangle, a right triangle, an L with only axis-parallel edges, and
    // a slanted pentagon. Together they reach the separate branches for whole rectangles,
    // rectangle pieces and general outlines. All wind the same way as the square used above.
    switch (rng.Next() % 4) {
        case 0: s.points = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}; break;
        case 1: s.points = {{x, y}, {x + w, y + h}, {x, y + h}}; break;
        case 2:
            s.points = {{x, y}, {x + w, y}, {x + w, y + h * 0.5f}, {x + w * 0.5f, y + h * 0.5f},
                        {x + w * 0.5f, y + h}, {x, y + h}};
            break;
        default:
            s.points = {{x, y + h * 0.5f}, {x + w * 0.5f, y}, {x + w, y + h * 0.3f}, {x + w * 0.7f, y + h},
                        {x + w * 0.2f, y + h * 0.8f}};
            break;
    }
    return s;
}

// The exact per-shape answers, scanning every shape.
bool BruteTestBox(const GameMap& map, const MapBounds& box) {
    for (const MapShape& s : map.shapes) {
        if (!IsBlockingType(s.type) || !s.bounds.Overlaps(box)) continue;
        if (s.isRectangle) return true;
        // The pieces cover the whole shape, so when none overlaps the box the outline tests below
        // can be skipped.
        if (!s.rectangles.empty()) {
            for (const MapBounds& r : s.rectangles) {
                if (r.Overlaps(box)) return true;
            }
            continue;
        }
        // Three tests cover every way to overlap: a box corner inside the shape, an outline point
        // inside the box, or an outline edge crossing a side of the box. The corners alone would
        // miss a small shape lying wholly within the box.
        const Vec2 corners[4] = {{box.minX, box.minY}, {box.maxX, box.minY}, {box.maxX, box.maxY}, {box.minX, box.maxY}};
        for (const Vec2& c : corners) {
            if (s.Contains(c)) return true;
        }
        for (size_t i = 0; i < s.points.size(); ++i) {
            const Vec2 a = s.points[i];
            // NextPointIndex closes the outline; a plain i + 1 would run past the last point.
            const Vec2 b = s.points[s.NextPointIndex(i)];
            if (a.x >= box.minX && a.x <= box.maxX && a.y >= box.minY && a.y <= box.maxY) return true;
            for (int k = 0; k < 4; ++k) {
                float t = 0;
                if (SegmentHit(a, b, corners[k], corners[(k + 1) % 4], t)) return true;
            }
        }
    }
    return false;
}

int BruteFindShape(const GameMap& map, Vec2 p) {
    // Goes from the last shape to the first, so a later shape wins where several overlap. The test
    // runs before the decrement, so the unsigned index is also right for an empty list.
    for (size_t i = map.shapes.size(); i-- > 0;) {
        if (map.shapes[i].type != 0 && map.shapes[i].Contains(p)) return static_cast<int>(i);
    }
    return -1;
}

// Boxes (whole rectangles and rectangle pieces) are met on their own four sides, other
// shapes on their outline edges.
float BruteSegment(const GameMap& map, Vec2 from, Vec2 to) {
    // Fraction of the way from `from` to `to` at the nearest hit; 1 means the end is reached.
    float best = 1.0f;
    auto edge = [&](Vec2 a, Vec2 b) {
        float h = 0;
        if (SegmentHit(from, to, a, b, h)) best = std::min(best, std::clamp(h, 0.0f, 1.0f));
    };
    auto box = [&](const MapBounds& r) {
        // A start inside the box or on its border counts as a hit at 0. The sides alone would
        // report only the point where the line leaves.
        if (from.x >= r.minX && from.x <= r.maxX && from.y >= r.minY && from.y <= r.maxY) best = 0.0f;
        const Vec2 c[4] = {{r.minX, r.minY}, {r.maxX, r.minY}, {r.maxX, r.maxY}, {r.minX, r.maxY}};
        for (int k = 0; k < 4; ++k) edge(c[k], c[(k + 1) % 4]);
    };
    for (const MapShape& s : map.shapes) {
        if (!IsBlockingType(s.type)) continue;
        if (!s.rectangles.empty()) {
            for (const MapBounds& r : s.rectangles) box(r);
        } else if (s.isRectangle) {
            box(s.bounds);
        } else if (s.Contains(from)) {
            best = 0.0f;
        } else {
            for (size_t i = 0; i < s.points.size(); ++i) edge(s.points[i], s.points[s.NextPointIndex(i)]);
        }
    }
    return best;
}

TEST(ShapeIndex, AgreesWithBruteForceOnGeneratedMaps) {
    XorShift rng;
    for (int round = 0; round < 4; ++round) {
        GameMap map = EmptyVectorMap();
        // PrepareShape may refuse a random outline, so the loop runs until 300 shapes are accepted
        // instead of counting attempts.
        while (map.shapes.size() < 300) {
            MapShape s = RandomShape(rng);
            if (PrepareShape(s)) {
                map.shapes.push_back(std::move(s));
            }
        }
        map.indexDirty = true;
        for (int change = 0; change < 3; ++change) {
            map.PrepareShapeIndex();
            const int root = map.RootNode();
            ASSERT_EQ(root, 0);
            for (int q = 0; q < 400; ++q) {
                // Braces evaluate their initialisers left to right, so x is drawn before y with
                // every compiler. The arguments of an ordinary function call have no such fixed
                // order.
                const Vec2 p{rng.Range(-50, 2200), rng.Range(-50, 2200)};
                const float w = rng.Range(0, 60);
                const float h = rng.Range(0, 60);
                const MapBounds box{p.x, p.y, p.x + w, p.y + h};
                ASSERT_EQ(map.TestShapeNode(root, box), BruteTestBox(map, box)) << p.x << "," << p.y;
                ASSERT_EQ(map.FindShape(root, p), BruteFindShape(map, p)) << p.x << "," << p.y;
                const Vec2 to{p.x + rng.Range(-300, 300), p.y + rng.Range(-300, 300)};
                float t = 1.0f;
                int shape = -1;
                map.IntersectShapeNode(root, p, to, t, shape);
                // Compared exactly, with no tolerance: the tree has to arrive at the same float as
                // the scan.
                ASSERT_EQ(t, BruteSegment(map, p, to)) << p.x << "," << p.y << " -> " << to.x << "," << to.y;
                // Overlapping shapes can tie for the nearest hit, for example at 0 when the start
                // lies in two of them. The shape index is therefore checked only for a blocking
                // type, not against the scan.
                if (shape >= 0) {
                    ASSERT_TRUE(IsBlockingType(map.shapes[shape].type));
                } else {
                    ASSERT_EQ(t, 1.0f);
                }
            }
            // A change marks the tree dirty; the next query must see the new shape.
            const size_t index = rng.Next() % map.shapes.size();
            MapShape replacement = RandomShape(rng);
            // Type 1 blocks, so CheckPoint can be expected to hit at the shape's own first corner
            // whatever type was drawn.
            replacement.type = 1;
            // A refused replacement is fine: the map stays as it was and the next pass queries it
            // again with new points.
            if (map.ReplaceShape(index, replacement)) {
                const Vec2 c = map.shapes[index].Center();
                EXPECT_EQ(map.TypeAtPoint(c), map.shapes[BruteFindShape(map, c)].type);
                EXPECT_TRUE(map.CheckPoint(map.shapes[index].points[0]));
            }
        }
    }
}

TEST(ShapeIndex, CopiesCarryAnUpToDateTree) {
    GameMap map = EmptyVectorMap();
    AddShape(map, Polygon({{0, 0}, {32, 0}, {32, 32}, {0, 32}}));
    map.indexDirty = true;
    map.PrepareShapeIndex();
    // Copied after the build, so a clear flag and an equal node count show that the tree came
    // along with the shapes.
    const GameMap copy = map;
    EXPECT_FALSE(copy.indexDirty);
    EXPECT_EQ(copy.shapeNodes.size(), map.shapeNodes.size());
    EXPECT_TRUE(copy.CheckPoint({10, 10}));
    GameMap moved = std::move(map);
    EXPECT_TRUE(moved.CheckPoint({10, 10}));
}

}  // namespace
}  // namespace core
