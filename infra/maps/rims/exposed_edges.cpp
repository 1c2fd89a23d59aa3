/*
 * Finds the stretches of solid outline that face open air and links them into paths. ExposedEdges
 * cuts each outline edge where a nearby solid shape's outline meets it, probes just outside the
 * middle of each piece and drops the pieces covered by another shape. ConnectedPaths then follows
 * each edge to one that starts on the grid point where it ends. Paths hold indices, so the edge
 * list must keep its order while they are in use.
 */
#include "infra/maps/rims/exposed_edges.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <utility>

#include "core/tile_type.h"
#include "infra/maps/rims/neighbor_index.h"

namespace infra::map_rims {
namespace {

constexpr float kMinEdgeLength = 0.001f;
constexpr float kParallelCross = 0.0001f;
constexpr float kCollinearFraction = 0.0001f;
constexpr float kMinPieceLength = 0.001f;
constexpr float kProbeOffset = 0.01f;
constexpr float kMinPieceSquared = 0.000001f;
constexpr float kGrid = 1024.0f;

int32_t Quantise(float v) { return static_cast<int32_t>(std::lround(v * kGrid)); }

float Snap(float v) { return static_cast<float>(Quantise(v)) / kGrid; }

bool IsSolidKind(uint8_t type) {
    return type == static_cast<uint8_t>(core::TileType::Solid) ||
           type == static_cast<uint8_t>(core::TileType::NoHook);
}

// Where the other shapes' edges cross or run along a-b, as parameters of a-b.
void AddSplits(core::Vec2 a, core::Vec2 d, float len,
               const std::vector<const core::MapShape*>& neighbours, std::vector<float>& splits) {
    const float lenSquared = len * len;
    for (const core::MapShape* other : neighbours) {
        for (size_t j = 0; j < other->points.size(); ++j) {
            const core::Vec2 p = other->points[j];
            const core::Vec2 q = other->points[other->NextPointIndex(j)];
            const core::Vec2 e{q.x - p.x, q.y - p.y};
            const core::Vec2 w{p.x - a.x, p.y - a.y};
            // Solves a + t*d = p + u*e. With a = (0, 0), d = (10, 0), p = (4, -1) and e = (0, 2),
            // c is 20, v is 10, t is 0.4 and u is 0.5, so the edge is cut at x = 4.
            const float c = d.x * e.y - d.y * e.x;
            const float v = d.y * w.x - d.x * w.y;
            if (std::fabs(c) < kParallelCross) {
                // |v| is len times the distance of p from the line through a-b, so this accepts p
                // within 0.0001 units of it. The end points become cuts: on an edge from x = 0 to
                // 10, one running from 12 to 6 adds only 0.6, as 1.2 lies outside.
                if (std::fabs(v) <= len * kCollinearFraction) {
                    for (const core::Vec2 end : {p, q}) {
                        const float t = ((end.x - a.x) * d.x + (end.y - a.y) * d.y) / lenSquared;
                        if (t > 0.0f && t < 1.0f) splits.push_back(t);
                    }
                }
                continue;
            }
            const float t = (w.x * e.y - w.y * e.x) / c;
            const float u = v / c;
            if (t > 0.0f && t < 1.0f && u >= 0.0f && u <= 1.0f) splits.push_back(t);
        }
    }
}

}  // namespace

std::vector<Edge> ExposedEdges(const core::GameMap& map, bool snap) {
    std::vector<Edge> edges;
    const NeighborIndex index(map);
    const bool hasNodes = !index.Nodes().empty();
    // Shared by all shapes, so the first in map order keeps a duplicated piece, along with its
    // no-hook flag. The reversed piece has a different key.
    std::set<std::array<int32_t, 4>> seen;
    std::vector<const core::MapShape*> neighbours;
    std::vector<float> splits;
    std::vector<float> kept;
    for (size_t s = 0; s < map.shapes.size(); ++s) {
        const core::MapShape& shape = map.shapes[s];
        if (!IsSolidKind(shape.type) || shape.points.empty()) continue;
        for (size_t i = 0; i < shape.points.size(); ++i) {
            const core::Vec2 a = shape.points[i];
            const core::Vec2 b = shape.points[shape.NextPointIndex(i)];
            const core::Vec2 d{b.x - a.x, b.y - a.y};
            const float len = std::sqrt(d.x * d.x + d.y * d.y);
            // A NaN length is skipped too: a non-finite outline has no piece to key.
            if (!(len >= kMinEdgeLength)) continue;
            const core::Vec2 n{-d.y / len, d.x / len};

            neighbours.clear();
            if (hasNodes) {
                const core::MapBounds box{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x),
                                          std::max(a.y, b.y)};
                index.Query(0, box, static_cast<int>(s), neighbours);
            }
            splits.assign({0.0f, 1.0f});
            AddSplits(a, d, len, neighbours, splits);
            std::sort(splits.begin(), splits.end());
            kept.clear();
            for (float t : splits) {
                // Cuts less than 0.001 units apart count as one and the earlier stays: on an edge
                // 10 long, 0.4 and 0.40005 are 0.0005 apart, so 0.40005 goes.
                if (!kept.empty() && std::fabs(kept.back() - t) * len < kMinPieceLength) continue;
                kept.push_back(t);
            }

            for (size_t k = 0; k + 1 < kept.size(); ++k) {
                const float t0 = kept[k];
                const float t1 = kept[k + 1];
                // Other outlines meet the edge only at the cuts, so one point can stand for the
                // whole piece. It is moved to the outer side, against n.
                const float mid = (t0 + t1) * 0.5f;
                const core::Vec2 probe{a.x + d.x * mid - kProbeOffset * n.x,
                                       a.y + d.y * mid - kProbeOffset * n.y};
                bool buried = false;
                for (const core::MapShape* other : neighbours) {
                    if (other->Contains(probe)) {
                        buried = true;
                        break;
                    }
                }
                if (buried) continue;
                core::Vec2 p0 = t0 == 0.0f ? a : core::Vec2{a.x + d.x * t0, a.y + d.y * t0};
                core::Vec2 p1 = t1 == 1.0f ? b : core::Vec2{a.x + d.x * t1, a.y + d.y * t1};
                if (snap) {
                    p0 = {Snap(p0.x), Snap(p0.y)};
                    p1 = {Snap(p1.x), Snap(p1.y)};
                }
                const float dx = p1.x - p0.x;
                const float dy = p1.y - p0.y;
                // Snapping can shrink a piece to nothing. A single grid step along one axis, about
                // 0.00098, is under this 0.001 limit too.
                if (dx * dx + dy * dy < kMinPieceSquared) continue;
                // A coincident shape gives the identical directed piece again.
                if (!seen.insert({Quantise(p0.x), Quantise(p0.y), Quantise(p1.x), Quantise(p1.y)}).second) {
                    continue;
                }
                edges.push_back(Edge{p0, p1, shape.type == static_cast<uint8_t>(core::TileType::NoHook),
                                     static_cast<int32_t>(s)});
            }
        }
    }
    return edges;
}

std::vector<Path> ConnectedPaths(const std::vector<Edge>& edges) {
    const size_t count = edges.size();
    std::map<std::pair<int32_t, int32_t>, std::vector<int32_t>> starts;
    for (size_t i = 0; i < count; ++i) {
        starts[{Quantise(edges[i].a.x), Quantise(edges[i].a.y)}].push_back(static_cast<int32_t>(i));
    }
    std::vector<int32_t> successor(count, -1);
    std::vector<int32_t> incoming(count, 0);
    for (size_t i = 0; i < count; ++i) {
        const auto found = starts.find({Quantise(edges[i].b.x), Quantise(edges[i].b.y)});
        if (found == starts.end()) continue;
        const core::Vec2 di{edges[i].b.x - edges[i].a.x, edges[i].b.y - edges[i].a.y};
        // Below atan2's lowest result, -pi, so a candidate that turns straight back can still be
        // chosen. On equal angles the lower edge index stays.
        float bestAngle = -4.0f;
        int32_t best = -1;
        for (int32_t t : found->second) {
            const Edge& next = edges[static_cast<size_t>(t)];
            const core::Vec2 dt{next.b.x - next.a.x, next.b.y - next.a.y};
            const float angle = std::atan2(core::Cross(di, dt), core::Dot(di, dt));
            if (angle > bestAngle) {
                bestAngle = angle;
                best = t;
            }
        }
        successor[i] = best;
        if (best >= 0) ++incoming[static_cast<size_t>(best)];
    }

    std::vector<Path> paths;
    std::vector<bool> visited(count, false);
    auto walk = [&](int32_t start) {
        Path path;
        int32_t at = start;
        // Several edges may share a successor. Stopping at visited edges keeps each edge in one
        // path; a path that runs into an earlier one ends there, open.
        while (at >= 0 && !visited[static_cast<size_t>(at)]) {
            visited[static_cast<size_t>(at)] = true;
            path.edges.push_back(at);
            at = successor[static_cast<size_t>(at)];
        }
        path.closed = at == start;
        paths.push_back(std::move(path));
    };
    // Open paths go first, from the edges nobody leads to. Each edge left after that still has an
    // unvisited predecessor, so only loops remain for the second pass.
    for (size_t i = 0; i < count; ++i) {
        if (incoming[i] == 0 && !visited[i]) walk(static_cast<int32_t>(i));
    }
    for (size_t i = 0; i < count; ++i) {
        if (!visited[i]) walk(static_cast<int32_t>(i));
    }
    return paths;
}

}  // namespace infra::map_rims
