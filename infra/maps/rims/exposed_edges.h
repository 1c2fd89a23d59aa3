#pragma once

// The visible outline of the vector terrain. Where solid shapes touch or
// overlap, the shared stretch is buried and gets no rim; ExposedEdges keeps
// only the outline pieces whose outer side is open air, and ConnectedPaths
// chains them end to start. Both are pure functions of their input with fixed
// tolerances: the rims, the legacy drawing recognition and the dedicated
// server must all see the very same edges.

#include <cstdint>
#include <vector>

#include "core/game_map.h"
#include "core/vec2.h"

namespace infra::map_rims {

// One exposed piece of a shape's outline, running in the outline's direction.
// With d = b - a, the side of -(-d.y, d.x) is the open air.
struct Edge {
    core::Vec2 a{0.0f, 0.0f};
    core::Vec2 b{0.0f, 0.0f};
    bool unhookable = false;  // the owning shape is solid but not hookable
    int32_t shape = -1;       // index of the owning shape
};

struct Path {
    std::vector<int32_t> edges;  // indices into the edge list, in walking order
    bool closed = false;         // the walk came back to its first edge
};

// Exposed pieces of the solid and no-hook shapes, shapes in map order, edges
// in point order, pieces along each edge. With `snap` every end point is
// moved to the 1/1024 grid.
std::vector<Edge> ExposedEdges(const core::GameMap& map, bool snap);

// Chains edges whose end meets another's start (on the 1/1024 grid); at a
// fork the sharpest left turn wins. Every edge lands in exactly one path.
std::vector<Path> ConnectedPaths(const std::vector<Edge>& edges);

}  // namespace infra::map_rims
