#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/map_bounds.h"
#include "core/vec2.h"

namespace core {

inline constexpr size_t kMinShapePoints = 3;
inline constexpr size_t kMaxShapePoints = 512;
// Coordinates beyond this magnitude are refused so that every product of the
// geometry stays far from float overflow.
inline constexpr float kMaxShapeCoordinate = 100000.0f;
// Every comparison of map geometry uses this one tolerance.
inline constexpr float kShapeEpsilon = 1e-4f;

// One polygon or rectilinear region of a vector map. The prepared fields are read
// directly by the renderer and its effects, so they are part of the contract.
struct MapShape {
    uint8_t type = 0;   // a TileType; 0 is a decor-only shape that never collides
    uint8_t flags = 0;  // the extra byte (teleport number)
    std::vector<Vec2> points;
    // Empty for a single ring; otherwise the exclusive end index of every ring,
    // the last equal to the point count.
    std::vector<uint16_t> ringEnds;

    // Prepared: disjoint boxes whose union is the shape, for rectilinear shapes that are
    // not a single box.
    std::vector<MapBounds> rectangles;
    // Prepared: three point indices per triangle covering a single-ring shape.
    std::vector<uint16_t> triangles;
    MapBounds bounds;
    bool isRectangle = false;  // one axis-aligned box of 4 points

    // The point after i on i's ring.
    size_t NextPointIndex(size_t i) const;
    // Closed containment: points on the outline are inside.
    bool Contains(Vec2 p) const;
    // Box centre of a rectangle, otherwise the area centroid.
    Vec2 Center() const;
};

// Validates and prepares a shape: may drop degenerate points and reverse the order.
// A shape that fails must not enter a map.
bool PrepareShape(MapShape& shape);
// The preparation of a shape with ring ends (called by PrepareShape).
bool PrepareRegion(MapShape& shape);
// Builds `rectangles`; true when at least one rectangle was made.
bool PrepareRectangles(MapShape& shape);
// Box of a non-empty point list.
MapBounds Bounds(const std::vector<Vec2>& points);
// Do segments a-b and c-d touch; t receives the contact's position along a-b.
bool SegmentHit(Vec2 a, Vec2 b, Vec2 c, Vec2 d, float& t);

}  // namespace core
