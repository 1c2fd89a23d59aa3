/*
 * Turns the exposed terrain outline into triangles for two bands along it, a backing and, after
 * it, the rim. BuildGeometry gathers and chains the edges, works out once per path point how much
 * depth the terrain allows, and scales the offset points of both bands by that factor. Each edge's
 * quad is collected in the grid cell of its midpoint, and AppendCells turns each cell into one
 * chunk of the shared vertex list. Paths index the filtered edge list, which must stay unchanged
 * once they are chained.
 */
#include "infra/maps/rims/rim_geometry.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>


namespace infra::map_rims {
namespace {

// Below this, 1 + cos(turn) is a turn sharper than about 154 degrees, whose
// mitre would shoot far out: the plain normal offset is used instead.
constexpr float kMinMitre = 0.1f;
constexpr float kParallelCross = 0.0001f;
constexpr float kCollinearFraction = 0.0001f;
constexpr float kMinRayStep = 0.000001f;
// The backing band reaches this far past the rim, but never less than the minimum.
constexpr float kBackingExtra = 2.5f;
constexpr float kMinBackingDepth = 4.0f;

struct EdgeFrame {
    core::Vec2 unit{0.0f, 0.0f};
    core::Vec2 normal{0.0f, 0.0f};
    float length = 0.0f;
};

// For an exposed edge the normal points into the shape, so positive offsets go inwards. The edge
// must not have zero length.
EdgeFrame FrameOf(const Edge& e) {
    const core::Vec2 d = e.b - e.a;
    const float len = std::sqrt(d.x * d.x + d.y * d.y);
    return {{d.x / len, d.y / len}, {-d.y / len, d.x / len}, len};
}

// The point an OffsetPath entry is measured from.
core::Vec2 BaseOf(const Path& path, const std::vector<Edge>& edges, size_t k) {
    const size_t count = path.edges.size();
    if (k < count) return edges[static_cast<size_t>(path.edges[k])].a;
    return edges[static_cast<size_t>(path.edges[count - 1])].b;
}

bool InsideAny(const std::vector<const core::MapShape*>& shapes, core::Vec2 p) {
    for (const core::MapShape* shape : shapes) {
        if (shape->Contains(p)) return true;
    }
    return false;
}

// Returns the share of the band depth that fits at v, from 0 to 1. The ray is cut where outlines
// meet it, and the first span whose middle is outside all shapes marks the end of the terrain.
// With depth 8 on a straight edge the ray is 16 long; through a wall 6 thick it leaves at t =
// 0.375, and 8 * 0.375 = 3 is half the wall.
float InsetFactor(core::Vec2 v, core::Vec2 r, float depth, const NeighborIndex& index,
                  std::vector<const core::MapShape*>& candidates, std::vector<float>& params) {
    const core::Vec2 end = v + r;
    candidates.clear();
    if (!index.Nodes().empty()) {
        const core::MapBounds box{std::min(v.x, end.x), std::min(v.y, end.y), std::max(v.x, end.x),
                                  std::max(v.y, end.y)};
        index.Query(0, box, candidates);
    }
    const float rayLengthSquared = core::LengthSquared(r);
    const float rayLength = std::sqrt(rayLengthSquared);
    params.assign({0.0f, 1.0f});
    for (const core::MapShape* shape : candidates) {
        for (size_t j = 0; j < shape->points.size(); ++j) {
            const core::Vec2 p = shape->points[j];
            const core::Vec2 q = shape->points[shape->NextPointIndex(j)];
            const core::Vec2 e = q - p;
            const core::Vec2 w = p - v;
            const float c = r.x * e.y - r.y * e.x;
            const float s = r.y * w.x - r.x * w.y;
            if (std::fabs(c) < kParallelCross) {
                if (std::fabs(s) <= rayLength * kCollinearFraction) {
                    for (const core::Vec2 at : {p, q}) {
                        const float t = core::Dot(at - v, r) / rayLengthSquared;
                        if (t > 0.0f && t < 1.0f) params.push_back(t);
                    }
                }
                continue;
            }
            const float t = (w.x * e.y - w.y * e.x) / c;
            const float u = s / c;
            if (t > 0.0f && t < 1.0f && u >= 0.0f && u <= 1.0f) params.push_back(t);
        }
    }
    std::sort(params.begin(), params.end());
    for (size_t k = 0; k + 1 < params.size(); ++k) {
        const float t0 = params[k];
        const float t1 = params[k + 1];
        // Too short to judge, as the midpoint would all but sit on an outline.
        if (t1 - t0 < kMinRayStep) continue;
        if (!InsideAny(candidates, v + r * ((t0 + t1) * 0.5f))) return std::min(t0 * depth, depth) / depth;
    }
    return 1.0f;
}

uint8_t ShadeChannel(uint32_t color, int shift, float shade) {
    const float value = static_cast<float>((color >> shift) & 0xFFu) * shade + 0.5f;
    // Both limits come before the cast, since converting a float outside the byte's range is
    // undefined. The negation also turns NaN into 0.
    if (!(value > 0.0f)) return 0;
    if (value >= 255.0f) return 255;
    return static_cast<uint8_t>(value);
}

uint32_t RimColor(const Edge& edge, const EdgeFrame& frame, const application::TerrainRimStyle& style) {
    // The outward normal's +y part: edges whose outside faces down sit in shade.
    const float facingDown = std::max(0.0f, -frame.unit.x);
    // With brightness 1 and minimumShade 0.6, an edge facing straight down gets 1 - 0.4 * 1 = 0.6,
    // while upright edges and those facing up get 1.
    const float shade = style.brightness * (1.0f - (1.0f - style.minimumShade) * facingDown);
    const uint32_t base = edge.unhookable ? style.noHookColor : style.solidColor;
    return static_cast<uint32_t>(ShadeChannel(base, 24, shade)) << 24 |
           static_cast<uint32_t>(ShadeChannel(base, 16, shade)) << 16 |
           static_cast<uint32_t>(ShadeChannel(base, 8, shade)) << 8 | 0xFFu;
}

using Cell = std::pair<int32_t, int32_t>;

// Chosen by the midpoint, so an edge is never divided between cells and its band may reach past
// its own. floor keeps negative coordinates apart: half a cell below zero goes to -1, where
// truncation would give 0.
Cell CellOf(const Edge& e) {
    return {static_cast<int32_t>(std::floor(((e.a.x + e.b.x) / 2.0f) / kRimCellSize)),
            static_cast<int32_t>(std::floor(((e.a.y + e.b.y) / 2.0f) / kRimCellSize))};
}

struct CellBands {
    std::vector<Vertex> vertices;
    std::vector<int32_t> shapes;
};

void AppendCells(std::map<Cell, CellBands>& cells, bool rimBand, Geometry& out) {
    for (auto& [cell, bands] : cells) {
        const std::vector<Vertex>& vertices = bands.vertices;
        if (vertices.empty()) continue;
        Chunk chunk;
        // Taken before the vertices are appended, so it is where this chunk starts in the shared
        // list. The map's sorted keys give the chunks a repeatable order.
        chunk.first = static_cast<uint32_t>(out.vertices.size());
        chunk.count = static_cast<uint32_t>(vertices.size());
        chunk.bounds = {vertices[0].position.x, vertices[0].position.y, vertices[0].position.x,
                        vertices[0].position.y};
        for (const Vertex& v : vertices) {
            chunk.bounds.minX = std::min(chunk.bounds.minX, v.position.x);
            chunk.bounds.minY = std::min(chunk.bounds.minY, v.position.y);
            chunk.bounds.maxX = std::max(chunk.bounds.maxX, v.position.x);
            chunk.bounds.maxY = std::max(chunk.bounds.maxY, v.position.y);
        }
        chunk.rimBand = rimBand;
        std::sort(bands.shapes.begin(), bands.shapes.end());
        bands.shapes.erase(std::unique(bands.shapes.begin(), bands.shapes.end()), bands.shapes.end());
        chunk.shapes = std::move(bands.shapes);
        out.chunks.push_back(std::move(chunk));
        out.vertices.insert(out.vertices.end(), vertices.begin(), vertices.end());
    }
}

}  // namespace

std::vector<core::Vec2> OffsetPath(const Path& path, const std::vector<Edge>& edges, float distance) {
    const size_t count = path.edges.size();
    std::vector<core::Vec2> points;
    points.reserve(count + 1);
    for (size_t k = 0; k < count; ++k) {
        const Edge& edge = edges[static_cast<size_t>(path.edges[k])];
        const EdgeFrame frame = FrameOf(edge);
        if (k == 0 && !path.closed) {
            points.push_back(edge.a + frame.normal * distance);
            continue;
        }
        const EdgeFrame previous = FrameOf(edges[static_cast<size_t>(path.edges[(k + count - 1) % count])]);
        // 1 plus the cosine of the turn: 2 on a straight run, where the point moves by exactly
        // `distance`, and 1 at a right angle, where it moves about 1.414 times as far.
        const float c = core::Dot(previous.unit, frame.unit) + 1.0f;
        if (c < kMinMitre) {
            points.push_back(edge.a + frame.normal * distance);
        } else {
            // Both neighbouring offset lines sit exactly `distance` from their edges.
            points.push_back(edge.a + (previous.normal + frame.normal) * (distance / c));
        }
    }
    if (!path.closed && count > 0) {
        const Edge& last = edges[static_cast<size_t>(path.edges[count - 1])];
        points.push_back(last.b + FrameOf(last).normal * distance);
    }
    return points;
}

std::vector<float> InsetLimits(const Path& path, const std::vector<Edge>& edges, const NeighborIndex& index,
                               float depth) {
    // Distance 1 gives the offset direction at each point, mitre stretch included. Offsets grow in
    // proportion to the distance, so one factor per point serves both bands.
    const std::vector<core::Vec2> unit = OffsetPath(path, edges, 1.0f);
    std::vector<float> factors;
    factors.reserve(unit.size());
    std::vector<const core::MapShape*> candidates;
    std::vector<float> params;
    for (size_t k = 0; k < unit.size(); ++k) {
        const core::Vec2 v = BaseOf(path, edges, k);
        // Twice the depth, so bands grown from both faces of a thin wall
        // meet in its middle instead of crossing.
        const core::Vec2 r = (unit[k] - v) * 2.0f * depth;
        factors.push_back(InsetFactor(v, r, depth, index, candidates, params));
    }
    return factors;
}

Geometry BuildGeometry(const core::GameMap& map, const application::TerrainRimStyle& style,
                       const std::vector<int>& excludedShapes) {
    Geometry geometry;
    if (!style.enabled) return geometry;
    float depth = style.width + kBackingExtra;
    // Width 6 gives 8.5; width 1 gives 3.5 and is raised to 4. The negated test catches NaN as
    // well.
    if (!(depth > kMinBackingDepth)) depth = kMinBackingDepth;

    std::vector<Edge> edges = ExposedEdges(map, false);
    // Done after the cover test and before chaining: paths open up at the gap, while excluded
    // shapes still bury their neighbours' edges and still count as terrain for the inset limits.
    std::erase_if(edges, [&](const Edge& e) {
        return std::find(excludedShapes.begin(), excludedShapes.end(), e.shape) != excludedShapes.end();
    });
    const std::vector<Path> paths = ConnectedPaths(edges);
    const NeighborIndex index(map);
    std::vector<std::vector<float>> limits;
    limits.reserve(paths.size());
    for (const Path& path : paths) limits.push_back(InsetLimits(path, edges, index, depth));

    // Backing first, rim second, so every backing chunk comes before the rim chunks in the output.
    for (int pass = 0; pass < 2; ++pass) {
        const bool rimBand = pass == 1;
        const float distance = rimBand ? style.width : depth;
        std::map<Cell, CellBands> cells;
        for (size_t p = 0; p < paths.size(); ++p) {
            const Path& path = paths[p];
            const size_t count = path.edges.size();
            // Distance 0 leaves the points on the outline, so `inner` is the outline side of the
            // band and `outer` the side deeper in the shape.
            std::vector<core::Vec2> inner = OffsetPath(path, edges, 0.0f);
            std::vector<core::Vec2> outer = OffsetPath(path, edges, distance);
            const std::vector<core::Vec2> unit = OffsetPath(path, edges, 1.0f);
            for (size_t k = 0; k < inner.size(); ++k) {
                const core::Vec2 v = BaseOf(path, edges, k);
                inner[k] = v + (inner[k] - v) * limits[p][k];
                outer[k] = v + (outer[k] - v) * limits[p][k];
            }
            for (size_t i = 0; i < count; ++i) {
                const Edge& edge = edges[static_cast<size_t>(path.edges[i])];
                const EdgeFrame frame = FrameOf(edge);
                const size_t i0 = i;
                // A closed path has `count` points and wraps to the first; an open one has one
                // more, which keeps i + 1 in range.
                const size_t i1 = path.closed ? (i + 1) % count : i + 1;
                const core::Vec2 n = frame.normal;
                const core::Vec2 m0 = unit[i0] - inner[i0];
                const core::Vec2 m1 = unit[i1] - inner[i1];
                // At a turn too sharp to mitre, the end point follows the next edge's normal,
                // which points against n. The dot product is then negative, and the band gets
                // width 0 there.
                const float w0 = std::max(0.0f, core::Dot(outer[i0] - inner[i0], n));
                const float w1 = std::max(0.0f, core::Dot(outer[i1] - inner[i1], n));
                const float mn0 = core::Dot(m0, n);
                const float mn1 = core::Dot(m1, n);
                const uint32_t color = rimBand ? RimColor(edge, frame, style) : kRimBackingColor;
                // The last two values are the position across the band and the band's width at
                // that end: 0 on the outline, the full width on the far side.
                const Vertex innerStart{inner[i0], color, m0 * -1.0f, -mn0, 0.0f, w0};
                const Vertex innerEnd{inner[i1], color, m1 * -1.0f, -mn1, 0.0f, w1};
                const Vertex outerEnd{outer[i1], color, m1, mn1, w1, w1};
                const Vertex outerStart{outer[i0], color, m0, mn0, w0, w0};
                CellBands& out = cells[CellOf(edge)];
                out.vertices.insert(out.vertices.end(),
                                    {innerStart, innerEnd, outerEnd, innerStart, outerEnd, outerStart});
                // Skips direct repeats only; AppendCells sorts the list and removes the rest.
                if (out.shapes.empty() || out.shapes.back() != edge.shape) out.shapes.push_back(edge.shape);
            }
        }
        AppendCells(cells, rimBand, geometry);
    }
    return geometry;
}

}  // namespace infra::map_rims
