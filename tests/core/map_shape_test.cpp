/*
 * Checks how an outline is turned into a usable shape, and the geometry questions asked of it
 * afterwards. PrepareShape works in place: it cleans and orients the points, then fills the
 * bounds, rectangles and triangles, or returns false for an outline it refuses. Contains and
 * Center are asked here only once it has succeeded. Coordinates have y pointing down, so a
 * positive cross product means clockwise on screen.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/map_shape.h"

namespace core {
namespace {

// Makes an unprepared shape. No ring ends means a single polygon; with ring ends the points form a
// region of one or more rings.
MapShape MakeShape(std::vector<Vec2> points, std::vector<uint16_t> ringEnds = {}, uint8_t type = 1) {
    MapShape shape;
    shape.type = type;
    shape.points = std::move(points);
    shape.ringEnds = std::move(ringEnds);
    return shape;
}

// Lists minX, minY, maxX, maxY for each box in turn, so a comparison fixes the order of the boxes
// as well as their sizes.
std::vector<float> Flatten(const std::vector<MapBounds>& boxes) {
    std::vector<float> out;
    for (const MapBounds& b : boxes) {
        out.insert(out.end(), {b.minX, b.minY, b.maxX, b.maxY});
    }
    return out;
}

// The region used by several tests: a 96 x 96 square with a 32 x 32 hole.
MapShape HoledSquare(bool holeRunsOpposite) {
    // The outer ring runs clockwise on screen and this hole anticlockwise, which a region needs.
    // The other order is there to be refused.
    std::vector<Vec2> hole = {{32, 32}, {32, 64}, {64, 64}, {64, 32}};
    if (!holeRunsOpposite) {
        hole = {{32, 32}, {64, 32}, {64, 64}, {32, 64}};
    }
    std::vector<Vec2> points = {{0, 0}, {96, 0}, {96, 96}, {0, 96}};
    points.insert(points.end(), hole.begin(), hole.end());
    // Ring ends are running totals: points 0 to 3 are the outer ring, 4 to 7 the hole.
    return MakeShape(points, {4, 8});
}

TEST(PrepareShape, ReversesAnticlockwiseSquareIntoARectangle) {
    MapShape s = MakeShape({{0, 0}, {0, 32}, {32, 32}, {32, 0}});
    ASSERT_TRUE(PrepareShape(s));
    EXPECT_TRUE(s.isRectangle);
    // Three indices make a triangle, so a rectangle has two. The list of rectangles stays empty
    // because the bounds already describe the shape.
    EXPECT_EQ(s.triangles.size(), 6u);
    EXPECT_TRUE(s.rectangles.empty());
    EXPECT_EQ(s.bounds, (MapBounds{0, 0, 32, 32}));
    // Reversed: the outline now runs clockwise on screen.
    EXPECT_EQ(s.points[0], (Vec2{32, 0}));
    EXPECT_EQ(s.points[1], (Vec2{32, 32}));
}

TEST(PrepareShape, DropsRepeatedAndCollinearPoints) {
    // The second 32, 0 would form an edge of no length. Dropping it leaves four corners, and only
    // then can the outline be recognised as a rectangle.
    MapShape repeated = MakeShape({{0, 0}, {32, 0}, {32, 0}, {32, 32}, {0, 32}});
    ASSERT_TRUE(PrepareShape(repeated));
    EXPECT_EQ(repeated.points.size(), 4u);
    EXPECT_TRUE(repeated.isRectangle);

    MapShape collinear = MakeShape({{0, 0}, {16, 0}, {32, 0}, {32, 32}, {0, 32}});
    ASSERT_TRUE(PrepareShape(collinear));
    EXPECT_EQ(collinear.points.size(), 4u);
}

TEST(PrepareShape, RefusesInvalidShapes) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<Vec2> many;
    for (int i = 0; i < 513; ++i) {
        // The points lie on a circle of radius 1000, a convex outline with coordinates in range,
        // so their number is what is wrong with it.
        const double a = 2.0 * M_PI * i / 513.0;
        many.push_back({static_cast<float>(1000.0 * std::cos(a)), static_cast<float>(1000.0 * std::sin(a))});
    }
    struct Case {
        const char* name;
        MapShape shape;
    };
    const Case cases[] = {
        {"513 points", MakeShape(many)},
        {"2 points", MakeShape({{0, 0}, {32, 0}})},
        {"type 7", MakeShape({{0, 0}, {32, 0}, {32, 32}}, {}, 7)},
        {"coordinate 100001", MakeShape({{0, 0}, {100001, 0}, {32, 32}})},
        {"NaN", MakeShape({{0, 0}, {nan, 0}, {32, 32}})},
        {"bow-tie", MakeShape({{0, 0}, {32, 32}, {32, 0}, {0, 32}})},
        {"all collinear", MakeShape({{0, 0}, {16, 0}, {32, 0}, {48, 0}})},
        {"edge touching another edge", MakeShape({{0, 0}, {64, 0}, {64, 64}, {32, 0}, {0, 64}})},
        {"ring ends not ending at the count", MakeShape({{0, 0}, {32, 0}, {32, 32}, {0, 32}}, {3})},
        {"region with a sloped edge", MakeShape({{0, 0}, {32, 0}, {0, 32}, {0, 16}}, {4})},
        {"hole running the same way", HoledSquare(false)},
    };
    for (const Case& c : cases) {
        // Works on a copy because PrepareShape changes its argument and the cases are const.
        MapShape shape = c.shape;
        EXPECT_FALSE(PrepareShape(shape)) << c.name;
    }
}

TEST(PrepareShape, CutsAnLShapeIntoRectanglesAndTriangles) {
    MapShape s = MakeShape({{0, 0}, {64, 0}, {64, 32}, {32, 32}, {32, 64}, {0, 64}});
    ASSERT_TRUE(PrepareShape(s));
    EXPECT_FALSE(s.isRectangle);
    // The lower left arm comes first, then the full-width top. The six corners also give four
    // triangles, hence twelve indices.
    EXPECT_EQ(Flatten(s.rectangles), (std::vector<float>{0, 32, 32, 64, 0, 0, 64, 32}));
    EXPECT_EQ(s.triangles.size(), 12u);
    // Lies in the cut-out corner: inside the bounds but in neither rectangle, so a test of the
    // bounds alone would be wrong.
    EXPECT_FALSE(s.Contains({48, 48}));
    EXPECT_TRUE(s.Contains({48, 16}));
}

TEST(PrepareShape, TriangulatesAConcavePolygonIntoItsArea) {
    // A chevron: concave at (32, 32).
    MapShape s = MakeShape({{0, 0}, {32, 32}, {64, 0}, {32, 64}});
    ASSERT_TRUE(PrepareShape(s));
    ASSERT_EQ(s.triangles.size(), 6u);
    double area = 0.0;
    for (size_t i = 0; i < s.triangles.size(); i += 3) {
        const Vec2 a = s.points[s.triangles[i]];
        const Vec2 b = s.points[s.triangles[i + 1]];
        const Vec2 c = s.points[s.triangles[i + 2]];
        const float cross = Cross(b - a, c - a);
        EXPECT_GT(cross, 0.0f) << "every triangle keeps the clockwise orientation";
        area += cross * 0.5;
    }
    // The triangle 0, 0 to 64, 0 to 32, 64 has area 2048, and the notch down to 32, 32 takes away
    // 1024. A triangle laid across the notch would raise the sum.
    EXPECT_DOUBLE_EQ(area, 1024.0);
}

TEST(PrepareRegion, SquareWithAHole) {
    MapShape s = HoledSquare(true);
    // The successor wraps inside its own ring: 3 goes back to 0 and 7 to 4. Running on from 3 to 4
    // would join the outer ring to the hole.
    EXPECT_EQ(s.NextPointIndex(3), 0u);
    EXPECT_EQ(s.NextPointIndex(7), 4u);
    EXPECT_EQ(s.NextPointIndex(4), 5u);
    ASSERT_TRUE(PrepareShape(s));
    // Left, top, bottom and right of the hole. Their areas add up to 8192, which is 96 * 96 less
    // the hole's 32 * 32.
    EXPECT_EQ(Flatten(s.rectangles),
              (std::vector<float>{0, 32, 32, 64, 0, 0, 96, 32, 0, 64, 96, 96, 64, 32, 96, 64}));
    // This point is in the hole, yet Center returns it below, so the centre of a region need not
    // lie inside it.
    EXPECT_FALSE(s.Contains({48, 48}));
    EXPECT_TRUE(s.Contains({16, 48}));
    EXPECT_TRUE(s.Contains({32, 48})) << "the hole's edge belongs to the shape";
    EXPECT_TRUE(s.triangles.empty());
    // The centroid of a ring with a hole centred on the same point.
    EXPECT_EQ(s.Center(), (Vec2{48, 48}));
}

TEST(PrepareRegion, RefusesCrossingRings) {
    // Two squares that overlap in a band: their edges cross properly.
    MapShape s = MakeShape({{0, 0}, {64, 0}, {64, 64}, {0, 64}, {32, 32}, {96, 32}, {96, 96}, {32, 96}}, {4, 8});
    // The rings cross at 64, 32 and 32, 64, so neither lies inside the other.
    EXPECT_FALSE(PrepareShape(s));
}

TEST(ShapeContains, ClosedOutlineWithToleranceOnTheCross) {
    MapShape triangle = MakeShape({{0, 0}, {64, 0}, {0, 64}});
    ASSERT_TRUE(PrepareShape(triangle));
    struct Case {
        Vec2 p;
        bool inside;
    };
    const Case cases[] = {
        {{32, 32}, true},          // on the sloped edge
        {{0, 32}, true},           // on a vertical edge
        {{10, 10}, true},          //
        {{33, 33}, false},         // just beyond the slope
        {{-0.0001f, 10}, false},   // bounds are tested without tolerance
        {{64, 0}, true},           // a corner
        {{std::numeric_limits<float>::quiet_NaN(), 1}, false},
    };
    for (const Case& c : cases) {
        // A NaN has to count as outside. Its ordered comparisons are all false, so code that only
        // rejects a point for being too small or too large would let it through.
        EXPECT_EQ(triangle.Contains(c.p), c.inside) << c.p.x << "," << c.p.y;
    }
}

// t is the fraction of the way from a to b where the contact begins. Parallel lines have no single
// crossing point and need a path of their own: in the collinear overlap the contact starts at x 4
// of 10, which gives 0.4.
TEST(SegmentHit, ContactsAndParallelCases) {
    struct Case {
        Vec2 a, b, c, d;
        bool hit;
        float t;
    };
    const Case cases[] = {
        {{0, 0}, {10, 0}, {10, 0}, {10, 10}, true, 1.0f},   // shared end point
        {{0, 0}, {10, 0}, {0, 0}, {0, 10}, true, 0.0f},     // shared start point
        {{0, 0}, {10, 0}, {5, -5}, {5, 5}, true, 0.5f},     // crossing
        {{0, 0}, {10, 0}, {5, 1}, {5, 5}, false, 0.0f},     // short of the line
        {{0, 0}, {10, 0}, {0, 1}, {10, 1}, false, 0.0f},    // parallel apart
        {{0, 0}, {10, 0}, {4, 0}, {20, 0}, true, 0.4f},     // collinear overlap
        {{0, 0}, {10, 0}, {11, 0}, {20, 0}, false, 0.0f},   // collinear apart
    };
    for (const Case& c : cases) {
        // Starts outside the range 0 to 1, so a hit reported without writing t is noticed.
        float t = -1.0f;
        EXPECT_EQ(SegmentHit(c.a, c.b, c.c, c.d, t), c.hit) << c.c.x << "," << c.c.y;
        if (c.hit) {
            EXPECT_FLOAT_EQ(t, c.t);
        }
    }
}

TEST(ShapeCenter, CentroidOfPolygonAndBoxCentreOfRectangle) {
    MapShape triangle = MakeShape({{0, 0}, {30, 0}, {0, 30}});
    ASSERT_TRUE(PrepareShape(triangle));
    // The mean of the three corners, (0 + 30 + 0) / 3; the middle of the bounds would be 15.
    EXPECT_FLOAT_EQ(triangle.Center().x, 10.0f);
    EXPECT_FLOAT_EQ(triangle.Center().y, 10.0f);
    MapShape box = MakeShape({{10, 20}, {50, 20}, {50, 40}, {10, 40}});
    ASSERT_TRUE(PrepareShape(box));
    EXPECT_EQ(box.Center(), (Vec2{30, 30}));
}

}  // namespace
}  // namespace core
