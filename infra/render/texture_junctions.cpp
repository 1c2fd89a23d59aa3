/*
 * Finds the seams between differently textured shapes and cuts band triangles to the area their
 * owner shows. TextureJunctions walks each outline edge of the solid kinds, splits it where other
 * outlines meet it, and probes both sides of each stretch to learn which surface is on top. A
 * stretch with two different images becomes one directed edge per winner. AppendJunctionTriangle
 * works later on the triangles of such bands: it clips each to the owner's pieces, then removes
 * what neighbours with a greater name cover through SubtractRegion.
 */
#include "infra/render/texture_junctions.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

#include "core/tile_type.h"

namespace infra::terrain_materials {
namespace {

constexpr float kMinEdgeLength = 0.001f;
constexpr float kQueryMargin = 0.02f;
constexpr float kParallelCross = 0.0001f;
constexpr float kCollinearFraction = 0.0001f;
constexpr float kMinPieceLength = 0.001f;
constexpr float kMinPieceSquared = 0.000001f;
// Probes sit this far either side of a stretch's midpoint.
constexpr float kProbeOffset = 0.01f;
constexpr float kGrid = 1024.0f;

// Snaps to 1/1024 of a unit, so end points that two shapes computed with slightly different
// rounding usually give the same key.
int32_t Quantise(float v) { return static_cast<int32_t>(std::lround(v * kGrid)); }

bool IsSolidJunctionKind(uint8_t type) {
    return type == static_cast<uint8_t>(core::TileType::Solid) ||
           type == static_cast<uint8_t>(core::TileType::NoHook);
}

bool Shows(const application::MapSurface& surface) { return surface.opacity > 0.0f; }

// Whether shape `a`'s surface lies on top of shape `b`'s.
bool OnTop(const application::MapVisual& visual, int32_t a, int32_t b) {
    // For two different shapes exactly one of OnTop(a, b) and OnTop(b, a) holds, as the index
    // settles equal names. Winners therefore don't depend on the order in which candidates are
    // visited.
    const std::string& nameA = visual.Shape(static_cast<size_t>(a)).surface.asset;
    const std::string& nameB = visual.Shape(static_cast<size_t>(b)).surface.asset;
    const int order = nameA.compare(nameB);
    return order > 0 || (order == 0 && a > b);
}

// The convex pieces of a shape's area that touch `box`: its rectangles, or
// the triangles of its triangulation when it has none.
template <typename Visit>
void ForEachPiece(const core::MapShape& shape, const core::MapBounds& box, Visit visit) {
    // Rectangles take precedence: a shape that has them never reaches its triangles, even when no
    // rectangle touches the box.
    if (!shape.rectangles.empty()) {
        for (const core::MapBounds& r : shape.rectangles) {
            if (r.Overlaps(box)) visit({{r.minX, r.minY}, {r.maxX, r.minY}, {r.maxX, r.maxY}, {r.minX, r.maxY}});
        }
        return;
    }
    for (size_t t = 0; t + 2 < shape.triangles.size(); t += 3) {
        const std::vector<core::Vec2> piece{shape.points[shape.triangles[t]], shape.points[shape.triangles[t + 1]],
                                            shape.points[shape.triangles[t + 2]]};
        if (core::Bounds(piece).Overlaps(box)) visit(piece);
    }
}

// Where the candidates' outlines cross or run along a-b, as parameters of a-b.
void AddSplits(core::Vec2 a, core::Vec2 d, float len, const core::MapShape* self,
               const std::vector<const core::MapShape*>& candidates, std::vector<float>& splits) {
    const float lenSquared = len * len;
    for (const core::MapShape* other : candidates) {
        if (other == self) continue;
        for (size_t j = 0; j < other->points.size(); ++j) {
            const core::Vec2 p = other->points[j];
            const core::Vec2 q = other->points[other->NextPointIndex(j)];
            const core::Vec2 e = q - p;
            // Solves a + t * d = p + u * e with cross products: c is d x e and v is w x d. For a
            // (0,0), d (10,0), p (4,-5), q (4,5): c = 100, v = 50, so t = 0.4 and u = 0.5.
            const core::Vec2 w = p - a;
            const float c = d.x * e.y - d.y * e.x;
            const float v = d.y * w.x - d.x * w.y;
            if (std::fabs(c) < kParallelCross) {
                // For parallel edges |v| / len is the distance of p from the line a-b, so this
                // accepts 0.0001 units. An overlapping edge has no single crossing; its two ends
                // are projected onto a-b instead, since the surfaces can change there.
                if (std::fabs(v) <= len * kCollinearFraction) {
                    for (const core::Vec2 end : {p, q}) {
                        const float t = core::Dot(end - a, d) / lenSquared;
                        if (t > 0.0f && t < 1.0f) splits.push_back(t);
                    }
                }
                continue;
            }
            const float t = (w.x * e.y - w.y * e.x) / c;
            const float u = v / c;
            // The ends t = 0 and t = 1 are left out because the caller puts them in the list
            // itself; u includes its ends, so a crossing at a corner of the other outline isn't
            // lost.
            if (t > 0.0f && t < 1.0f && u >= 0.0f && u <= 1.0f) splits.push_back(t);
        }
    }
}

}  // namespace

std::map<int32_t, std::vector<map_rims::Edge>> TextureJunctions(const core::GameMap& map,
                                                                const application::MapVisual& visual,
                                                                const map_rims::NeighborIndex& index) {
    std::map<int32_t, std::vector<map_rims::Edge>> junctions;
    // Two shapes sharing a border both find the same seam, one walking it a to b and the other b
    // to a, and each adds both directed edges. The key of owner and snapped end points drops the
    // second pair.
    std::set<std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t>> seen;
    auto addJunctionEdge = [&](int32_t owner, core::Vec2 from, core::Vec2 to) {
        if (!seen.emplace(owner, Quantise(from.x), Quantise(from.y), Quantise(to.x), Quantise(to.y)).second) return;
        const bool unhookable = map.shapes[static_cast<size_t>(owner)].type ==
                                static_cast<uint8_t>(core::TileType::NoHook);
        junctions[owner].push_back(map_rims::Edge{from, to, unhookable, owner});
    };
    const core::MapShape* const first = map.shapes.data();
    // The winner of a probe: the candidate on top among those that show a
    // surface there, or -1.
    auto winnerAt = [&](core::Vec2 probe, const std::vector<const core::MapShape*>& candidates) {
        int32_t winner = -1;
        for (const core::MapShape* c : candidates) {
            // The index comes from pointer distance, so candidates must point into map.shapes and
            // the vector must not change during the build.
            const int32_t id = static_cast<int32_t>(c - first);
            if (!Shows(visual.Shape(static_cast<size_t>(id)).surface) || !c->Contains(probe)) continue;
            if (winner < 0 || OnTop(visual, id, winner)) winner = id;
        }
        return winner;
    };

    std::vector<const core::MapShape*> candidates;
    std::vector<float> splits;
    std::vector<float> kept;
    for (size_t s = 0; s < map.shapes.size(); ++s) {
        const core::MapShape& shape = map.shapes[s];
        if (!IsSolidJunctionKind(shape.type)) continue;
        for (size_t i = 0; i < shape.points.size(); ++i) {
            const core::Vec2 a = shape.points[i];
            const core::Vec2 b = shape.points[shape.NextPointIndex(i)];
            const core::Vec2 d = b - a;
            const float len = std::sqrt(d.x * d.x + d.y * d.y);
            // Written as a negation so that a NaN length is skipped too, before len is used as a
            // divisor.
            if (!(len >= kMinEdgeLength)) continue;
            const core::Vec2 n{-d.y / len, d.x / len};

            // The shape itself is a candidate: it may win its own inner probe.
            candidates.clear();
            if (!index.Nodes().empty()) {
                // The margin of 0.02 exceeds the probe offset of 0.01, so a shape that holds only
                // a probe point beside the edge is still among the candidates.
                const core::MapBounds box{std::min(a.x, b.x) - kQueryMargin, std::min(a.y, b.y) - kQueryMargin,
                                          std::max(a.x, b.x) + kQueryMargin, std::max(a.y, b.y) + kQueryMargin};
                index.Query(0, box, candidates);
            }
            splits.assign({0.0f, 1.0f});
            AddSplits(a, d, len, &shape, candidates, splits);
            std::sort(splits.begin(), splits.end());
            kept.clear();
            for (float t : splits) {
                // Near-equal splits merge into the first of them, which avoids slivers. A crossing
                // less than 0.001 units before b thus stands in for the end of the edge.
                if (!kept.empty() && std::fabs(kept.back() - t) * len < kMinPieceLength) continue;
                kept.push_back(t);
            }

            for (size_t k = 0; k + 1 < kept.size(); ++k) {
                const core::Vec2 p = a + d * kept[k];
                const core::Vec2 q = a + d * kept[k + 1];
                if (core::LengthSquared(q - p) < kMinPieceSquared) continue;
                const core::Vec2 mid = (p + q) * 0.5f;
                // No candidate outline crosses between two neighbouring splits, apart from the
                // merged ones, so a probe at the midpoint speaks for the whole stretch.
                const int32_t inner = winnerAt(mid + n * kProbeOffset, candidates);
                const int32_t outer = winnerAt(mid - n * kProbeOffset, candidates);
                // With no visible surface on one side there is no seam here, only an open border.
                if (inner < 0 || outer < 0) continue;
                // Names are compared, not shapes: two shapes with the same image blend without a
                // band, and one shape winning both probes drops out here as well.
                if (visual.Shape(static_cast<size_t>(inner)).surface.asset ==
                    visual.Shape(static_cast<size_t>(outer)).surface.asset) {
                    continue;
                }
                // Each winner owns the seam with itself on the +n side.
                addJunctionEdge(inner, p, q);
                // Swapping the ends flips the normal: (0,0) to (10,0) has n = (0,1), the way back
                // has (0,-1), which points into the outer winner.
                addJunctionEdge(outer, q, p);
            }
        }
    }
    return junctions;
}

namespace detail {

// Each region edge splits the remainder: the part beyond the edge is final and goes to the result,
// the rest meets the next edge. The pieces therefore don't overlap, and a triangle that covers a
// whole square leaves up to four fans around it. With fewer than three points the triangles stay
// as they are.
void SubtractRegion(std::vector<Vertex>& triangles, const std::vector<core::Vec2>& region) {
    if (region.size() < 3) return;
    // In a convex region every corner turns the same way, so the first corner gives the winding
    // and the sign of the inner side for all edges.
    const float insideSign = core::Cross(region[1] - region[0], region[2] - region[0]) < 0.0f ? -1.0f : 1.0f;
    const float outsideSign = -insideSign;
    std::vector<Vertex> result;
    std::vector<Vertex> remainder;
    for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
        remainder.assign(triangles.begin() + static_cast<std::ptrdiff_t>(t),
                         triangles.begin() + static_cast<std::ptrdiff_t>(t + 3));
        for (size_t k = 0; k < region.size() && !remainder.empty(); ++k) {
            const core::Vec2 from = region[k];
            const core::Vec2 to = region[(k + 1) % region.size()];
            AppendFan(result, ClipPolygon(remainder, from, to, outsideSign));
            remainder = ClipPolygon(remainder, from, to, insideSign);
        }
        // What is left lies inside the region.
    }
    triangles = std::move(result);
}

void AppendJunctionTriangle(std::vector<Vertex>& out, const std::array<Vertex, 3>& triangle,
                            const core::GameMap& map, const application::MapVisual& visual,
                            const map_rims::NeighborIndex& index, int shape) {
    // The box starts at a real vertex, not at zero, so it never takes in the origin by accident.
    // It stays valid for all later cuts, which only shrink the triangle.
    core::MapBounds box{triangle[0].position.x, triangle[0].position.y, triangle[0].position.x,
                        triangle[0].position.y};
    for (const Vertex& v : triangle) {
        box.minX = std::min(box.minX, v.position.x);
        box.minY = std::min(box.minY, v.position.y);
        box.maxX = std::max(box.maxX, v.position.x);
        box.maxY = std::max(box.maxY, v.position.y);
    }
    // Only what lies on the owner survives, with no shortcut for a triangle
    // wholly inside.
    std::vector<Vertex> kept;
    ForEachPiece(map.shapes[static_cast<size_t>(shape)], box,
                 [&](const std::vector<core::Vec2>& piece) { ClipToRegion(kept, triangle, piece); });
    if (kept.empty()) return;

    std::vector<const core::MapShape*> neighbours;
    if (!index.Nodes().empty()) index.Query(0, box, shape, neighbours);
    const std::string& ownName = visual.Shape(static_cast<size_t>(shape)).surface.asset;
    for (const core::MapShape* neighbour : neighbours) {
        const application::MapSurface& surface =
            visual.Shape(static_cast<size_t>(neighbour - map.shapes.data())).surface;
        // Equal names never cut.
        if (!Shows(surface) || !(surface.asset > ownName)) continue;
        // Each neighbour cuts what the earlier ones left, so an area under several of them is
        // removed once. If nothing is left, the insert below adds nothing.
        ForEachPiece(*neighbour, box, [&](const std::vector<core::Vec2>& piece) { SubtractRegion(kept, piece); });
    }
    out.insert(out.end(), kept.begin(), kept.end());
}

}  // namespace detail

}  // namespace infra::terrain_materials
