#pragma once

// The terrain rim: a coloured band just inside the exposed outline with a
// deeper dark backing band under it. OffsetPath offsets a chain of exposed
// edges with mitred joints, InsetLimits shortens the offset wherever the
// solid is too thin to hold it, and BuildGeometry turns both into triangle
// lists grouped by 512-unit cells. Plain CPU data, equal for equal inputs;
// only the client draws it, so it is a library apart from the edges the
// server links.

#include <cstdint>
#include <vector>

#include "application/map_visual.h"
#include "core/game_map.h"
#include "core/map_bounds.h"
#include "core/vec2.h"
#include "infra/maps/rims/exposed_edges.h"
#include "infra/maps/rims/neighbor_index.h"

namespace infra::map_rims {

// The backing band's colour, 0xRRGGBBAA.
inline constexpr uint32_t kRimBackingColor = 0x18243EFFu;
// Side of the square cells that bound a chunk.
inline constexpr float kRimCellSize = 512.0f;

// One vertex of a band triangle.
struct Vertex {
    core::Vec2 position{0.0f, 0.0f};
    uint32_t color = 0;  // 0xRRGGBBAA
    // The unit-distance offset of the path vertex, negated on the outline side.
    core::Vec2 miter{0.0f, 0.0f};
    float miterNormal = 0.0f;  // miter (before negation) along the edge normal, negated likewise
    float inset = 0.0f;        // 0 on the outline, bandWidth on the deep line
    float bandWidth = 0.0f;    // depth of the band at this end of the edge, never negative
};

// One draw range: a cell's worth of one band.
struct Chunk {
    uint32_t first = 0;
    uint32_t count = 0;  // a multiple of 6
    core::MapBounds bounds;
    bool rimBand = false;  // the coloured rim, else the backing band
    std::vector<int32_t> shapes;  // the shapes whose edges the range bands, ascending
};

// Backing-band chunks first, then rim-band chunks, covering the vertices in order.
struct Geometry {
    std::vector<Vertex> vertices;
    std::vector<Chunk> chunks;
};

// The offset start point of every path edge (plus the end of the last one on
// an open path), `distance` toward the terrain. Distance 1 gives each vertex
// plus its unit mitre. The path must have at least one edge.
std::vector<core::Vec2> OffsetPath(const Path& path, const std::vector<Edge>& edges, float distance);

// One factor per OffsetPath point, 0..1 for a positive depth: how far of
// `depth` a band may reach from that vertex before it would leave the solid
// halfway across a thin wall.
std::vector<float> InsetLimits(const Path& path, const std::vector<Edge>& edges, const NeighborIndex& index,
                               float depth);

// Both bands of the map's exposed outline. Shapes in `excludedShapes` get no
// rim but still bury the outline of the shapes they touch.
Geometry BuildGeometry(const core::GameMap& map, const application::TerrainRimStyle& style,
                       const std::vector<int>& excludedShapes);

}  // namespace infra::map_rims
