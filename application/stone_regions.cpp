/*
 * Groups a map's stone shapes and works out the line segments each group shares. Both entry points
 * take the same path: pick the stone shapes, list neighbours, let Exposed keep the edge pieces no
 * neighbour covers, then give one shared record to the whole group. Linked groups follow the stone
 * link and may lie apart, while interior groups follow real contact, joined by union-find.
 * Neighbour lists and results are indexed by shape index, not by position within a group. CutEdge
 * keeps corner coordinates exact because SortUnique later drops duplicates by plain equality.
 */
#include "application/stone_regions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <numeric>

namespace application {
namespace {

using core::MapShape;
using core::Vec2;
using Adjacency = std::vector<std::vector<size_t>>;

// Edges and edge pieces shorter than this are skipped, which also keeps kProbe / length from
// dividing by zero.
constexpr float kMinEdge = 1e-4f;
// Compared with the raw cross product of two edge vectors, so it depends on their lengths and is
// not an angle.
constexpr double kParallel = 1e-10;
// A distance from the line through an edge. CutEdge multiplies it by the edge length because the
// cross product it is compared with carries that factor.
constexpr double kCollinear = 1e-6;
// How far beside an edge piece its side is probed.
constexpr float kProbe = 0.01f;

// A split point on an edge, with t running from 0 at its start to 1 at its end. The point is
// stored beside t instead of being recomputed from it, so a cut at a corner has exactly that
// corner's coordinates.
struct Cut {
    double t = 0.0;
    Vec2 point;
};

// Both types count as stone, so one group can mix them; PhysicalJoints draws seams where they
// meet.
bool IsStoneShape(const MapShape& shape, const TerrainMaterial& material) {
    return (shape.type == 1 || shape.type == 2) && material.kind == 1 && material.enabled;
}

// Inclusive on each side: shapes that only share an edge or a corner still become neighbours,
// which Exposed needs to drop the shared edge.
bool BoundsOverlap(const MapShape& a, const MapShape& b) {
    return b.bounds.maxX >= a.bounds.minX && a.bounds.maxX >= b.bounds.minX && b.bounds.maxY >= a.bounds.minY &&
           a.bounds.maxY >= b.bounds.minY;
}

// Where the edge a -> b meets the edge r -> s, as positions along r -> s:
// the overlap's two ends when they lie on one line, else the crossing. End
// points count. Appends nothing when they do not meet.
void CutEdge(Vec2 r, Vec2 s, Vec2 a, Vec2 b, std::vector<Cut>& cuts) {
    const double dx = static_cast<double>(s.x) - r.x;
    const double dy = static_cast<double>(s.y) - r.y;
    const double ex = static_cast<double>(b.x) - a.x;
    const double ey = static_cast<double>(b.y) - a.y;
    const double ax = static_cast<double>(a.x) - r.x;
    const double ay = static_cast<double>(a.y) - r.y;
    // Pins positions at or beyond the ends to r or s themselves, so an overlap running past the
    // edge is trimmed to it.
    const auto clamped = [&](double t, Vec2 point) {
        if (t <= 0.0) return Cut{0.0, r};
        if (t >= 1.0) return Cut{1.0, s};
        return Cut{t, point};
    };
    // Zero when the edges are parallel, and also when either has no length.
    const double cross = ey * dx - ex * dy;
    if (std::fabs(cross) < kParallel) {
        const double lengthSquared = dx * dx + dy * dy;
        // EdgesMeet passes edges of any length, so a zero-length r -> s does reach this point and
        // would divide by zero below.
        if (lengthSquared == 0.0) return;
        if (std::fabs(ax * dy - ay * dx) > std::sqrt(lengthSquared) * kCollinear) return;
        const double ta = (ax * dx + ay * dy) / lengthSquared;
        const double tb = ((static_cast<double>(b.x) - r.x) * dx + (static_cast<double>(b.y) - r.y) * dy) /
                          lengthSquared;
        // The neighbour's edge may run either way along r -> s, so its ends are put in order of
        // position first.
        const Cut lo = ta <= tb ? Cut{ta, a} : Cut{tb, b};
        const Cut hi = ta <= tb ? Cut{tb, b} : Cut{ta, a};
        // Strict tests, so edges that touch at a single point still yield cuts.
        if (hi.t < 0.0 || lo.t > 1.0) return;
        cuts.push_back(clamped(lo.t, lo.point));
        cuts.push_back(clamped(hi.t, hi.point));
        return;
    }
    // For r = (0, 0), s = (10, 0), a = (4, -5) and b = (4, 5), cross is 100, t is 40 / 100 = 0.4
    // and u is 50 / 100 = 0.5, which gives the point (4, 0).
    const double t = (ax * ey - ex * ay) / cross;
    const double u = (ax * dy - ay * dx) / cross;
    if (!(t >= 0.0 && t <= 1.0 && u >= 0.0 && u <= 1.0)) return;
    Vec2 point = a;
    // A crossing at an end of a -> b takes that corner as it is; the general formula could round
    // it to a slightly different point.
    if (u == 1.0) {
        point = b;
    } else if (u != 0.0) {
        const double d1 = static_cast<double>(a.x) * b.y - static_cast<double>(a.y) * b.x;
        const double d2 = static_cast<double>(r.x) * s.y - static_cast<double>(s.x) * r.y;
        point = {static_cast<float>((d1 * dx - ex * d2) / cross), static_cast<float>((d1 * dy - ey * d2) / cross)};
    }
    cuts.push_back(clamped(t, point));
}

// The cuts of edge r -> s by every edge of the neighbours, ordered along it.
std::vector<Cut> EdgeCuts(const std::vector<MapShape>& shapes, const std::vector<size_t>& neighbours, Vec2 r,
                          Vec2 s) {
    // The edge's own ends go in first, so there are at least two cuts and an edge without
    // neighbours comes out as one whole piece.
    std::vector<Cut> cuts{{0.0, r}, {1.0, s}};
    for (size_t k : neighbours) {
        const MapShape& other = shapes[k];
        for (size_t j = 0; j < other.points.size(); ++j) {
            CutEdge(r, s, other.points[j], other.points[other.NextPointIndex(j)], cuts);
        }
    }
    // Stable, so cuts at the same position keep neighbour order and the result does not vary
    // between runs.
    std::stable_sort(cuts.begin(), cuts.end(), [](const Cut& a, const Cut& b) { return a.t < b.t; });
    return cuts;
}

// The pieces of the members' edges that no neighbour covers, in generation
// order: each edge is cut where neighbours meet it, and a piece is kept when
// the point just outside its middle lies in no neighbour.
std::vector<StoneBoundary> Exposed(const std::vector<MapShape>& shapes, const Adjacency& adjacency,
                                   const std::vector<size_t>& members) {
    // Take the edge (10, 0) -> (10, 10) and a neighbour covering x 10 to 20 and y 4 to 20. The
    // cuts fall at t = 0, 0.4 and 1. The first piece is probed at (10.01, 2), outside the
    // neighbour, and stays; the second is probed at (10.01, 7), inside it, and is dropped.
    std::vector<StoneBoundary> segments;
    for (size_t m : members) {
        const MapShape& shape = shapes[m];
        for (size_t j = 0; j < shape.points.size(); ++j) {
            const Vec2 r = shape.points[j];
            const Vec2 s = shape.points[shape.NextPointIndex(j)];
            const float dx = s.x - r.x;
            const float dy = s.y - r.y;
            const float length = std::sqrt(dx * dx + dy * dy);
            if (length < kMinEdge) continue;
            std::vector<Cut> cuts = EdgeCuts(shapes, adjacency[m], r, s);
            cuts.erase(std::unique(cuts.begin(), cuts.end(), [](const Cut& a, const Cut& b) { return a.t == b.t; }),
                       cuts.end());
            // The normal (dy, -dx) points out of the shape only for one point order: in the square
            // (0, 0), (10, 0), (10, 10), (0, 10) the first edge gets (0, -0.01). Opposite winding
            // would probe the inside.
            const Vec2 outward = Vec2{dy, -dx} * (kProbe / length);
            for (size_t c = 0; c + 1 < cuts.size(); ++c) {
                const Cut& c1 = cuts[c];
                const Cut& c2 = cuts[c + 1];
                if ((c2.t - c1.t) * length < kMinEdge) continue;
                const Vec2 probe = (c1.point + c2.point) * 0.5f + outward;
                const bool covered = std::any_of(adjacency[m].begin(), adjacency[m].end(),
                                                 [&](size_t k) { return shapes[k].Contains(probe); });
                if (!covered) segments.push_back({c1.point.x, c1.point.y, c2.point.x, c2.point.y});
            }
        }
    }
    return segments;
}

// The pieces of the members' edges with members of different types on their
// two sides, each with its smaller end point first.
std::vector<StoneBoundary> PhysicalJoints(const std::vector<MapShape>& shapes, const Adjacency& adjacency,
                                          const std::vector<size_t>& members) {
    // Where members overlap, the one with the highest shape index decides the type, since members
    // are listed in ascending order.
    const auto lastContaining = [&](Vec2 p) -> const MapShape* {
        const MapShape* found = nullptr;
        for (size_t k : members) {
            if (shapes[k].Contains(p)) found = &shapes[k];
        }
        return found;
    };
    std::vector<StoneBoundary> seams;
    for (size_t m : members) {
        // Without a neighbour there can be no other type across the edge.
        if (adjacency[m].empty()) continue;
        const MapShape& shape = shapes[m];
        for (size_t j = 0; j < shape.points.size(); ++j) {
            const Vec2 r = shape.points[j];
            const Vec2 s = shape.points[shape.NextPointIndex(j)];
            const float dx = s.x - r.x;
            const float dy = s.y - r.y;
            const float length = std::sqrt(dx * dx + dy * dy);
            if (length < kMinEdge) continue;
            const std::vector<Cut> cuts = EdgeCuts(shapes, adjacency[m], r, s);
            // Both sides are probed, so unlike in Exposed the winding does not matter here.
            const Vec2 offset = Vec2{dy, -dx} * (kProbe / length);
            for (size_t c = 0; c + 1 < cuts.size(); ++c) {
                const Cut& c1 = cuts[c];
                const Cut& c2 = cuts[c + 1];
                if ((c2.t - c1.t) * length < kMinEdge) continue;
                const Vec2 middle = (c1.point + c2.point) * 0.5f;
                const MapShape* outside = lastContaining(middle + offset);
                const MapShape* inside = lastContaining(middle - offset);
                // A null side means the piece lies on the rim of the region, which belongs to the
                // outline and not to the seams.
                if (outside == nullptr || inside == nullptr || outside->type == inside->type) continue;
                Vec2 first = c1.point;
                Vec2 second = c2.point;
                // Two abutting shapes find the same joint with opposite directions. One fixed
                // direction makes the two copies equal, so SortUnique can drop one.
                if (second.x < first.x || (second.x == first.x && second.y < first.y)) std::swap(first, second);
                seams.push_back({first.x, first.y, second.x, second.y});
            }
        }
    }
    return seams;
}

bool SameBoundary(const StoneBoundary& a, const StoneBoundary& b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

// Sorting brings equal segments together, as std::unique removes only adjacent repeats. A repeated
// outline segment would flip the crossing parity twice and so cancel itself.
void SortUnique(std::vector<StoneBoundary>& segments) {
    std::sort(segments.begin(), segments.end());
    segments.erase(std::unique(segments.begin(), segments.end(), SameBoundary), segments.end());
}

bool EdgesMeet(const MapShape& a, const MapShape& b) {
    std::vector<Cut> cuts;
    for (size_t i = 0; i < a.points.size(); ++i) {
        const Vec2 r = a.points[i];
        const Vec2 s = a.points[a.NextPointIndex(i)];
        for (size_t j = 0; j < b.points.size(); ++j) {
            CutEdge(r, s, b.points[j], b.points[b.NextPointIndex(j)], cuts);
            if (!cuts.empty()) return true;
        }
    }
    return false;
}

// The corner tests miss shapes that cross like a plus sign, with no corner inside the other;
// EdgesMeet catches those as well as contact along edges.
bool Touch(const MapShape& a, const MapShape& b) {
    const auto anyInside = [](const MapShape& points, const MapShape& container) {
        return std::any_of(points.points.begin(), points.points.end(),
                           [&](Vec2 p) { return container.Contains(p); });
    };
    return anyInside(a, b) || anyInside(b, a) || EdgesMeet(a, b);
}

// Union-find lookup: the first loop climbs to the root, the second points each entry on the way
// straight at it, so later lookups are short.
size_t FindRoot(std::vector<size_t>& parent, size_t i) {
    size_t root = i;
    while (parent[root] != root) root = parent[root];
    while (parent[i] != root) {
        const size_t next = parent[i];
        parent[i] = root;
        i = next;
    }
    return root;
}

// Gives twice the enclosed area, as the shoelace sum is not halved: a 10 by 4 rectangle yields 80.
// That is enough for comparing shapes. Measuring from the corner of the bounds keeps the products
// small far from the origin.
float PolygonArea(const MapShape& shape) {
    const float minX = shape.bounds.minX;
    const float minY = shape.bounds.minY;
    double sum = 0.0;
    for (size_t j = 0; j < shape.points.size(); ++j) {
        const Vec2 p = shape.points[j];
        const Vec2 q = shape.points[shape.NextPointIndex(j)];
        sum += static_cast<double>(p.x - minX) * static_cast<double>(q.y - minY) -
               static_cast<double>(p.y - minY) * static_cast<double>(q.x - minX);
    }
    return static_cast<float>(std::fabs(sum));
}

}  // namespace

std::vector<std::shared_ptr<const StoneFootprint>> StoneGenerationRegions(const core::GameMap& map,
                                                                          const MapVisual& visual) {
    const std::vector<MapShape>& shapes = map.shapes;
    std::vector<std::shared_ptr<const StoneFootprint>> result(shapes.size());
    std::map<uint32_t, std::vector<size_t>> groups;
    for (size_t i = 0; i < shapes.size(); ++i) {
        const ShapeAppearance& appearance = visual.Shape(i);
        if (appearance.stoneLink != 0 && IsStoneShape(shapes[i], appearance.material)) {
            groups[appearance.stoneLink].push_back(i);
        }
    }
    for (const auto& group : groups) {
        const std::vector<size_t>& members = group.second;
        // A link carried by a single shape forms no region, and its entry stays null.
        if (members.size() < 2) continue;
        Adjacency adjacency(shapes.size());
        for (size_t m : members) {
            for (size_t k : members) {
                if (k != m && BoundsOverlap(shapes[m], shapes[k])) adjacency[m].push_back(k);
            }
        }
        auto footprint = std::make_shared<StoneFootprint>();
        // Starts from a real member; growing from the default zeros would stretch the bounds to
        // the origin.
        footprint->bounds = {shapes[members[0]].bounds.minX, shapes[members[0]].bounds.minY,
                             shapes[members[0]].bounds.maxX, shapes[members[0]].bounds.maxY};
        for (size_t m : members) {
            const core::MapBounds& b = shapes[m].bounds;
            footprint->bounds = {std::min(footprint->bounds[0], b.minX), std::min(footprint->bounds[1], b.minY),
                                 std::max(footprint->bounds[2], b.maxX), std::max(footprint->bounds[3], b.maxY)};
        }
        footprint->outline = Exposed(shapes, adjacency, members);
        SortUnique(footprint->outline);
        // Leaves the entries of the whole group null, so a non-null footprint has at least one
        // outline segment.
        if (footprint->outline.empty()) continue;
        const bool oneType = std::all_of(members.begin(), members.end(),
                                         [&](size_t m) { return shapes[m].type == shapes[members[0]].type; });
        // With one type there is no joint to find, so the probing is skipped.
        if (!oneType) {
            footprint->seams = PhysicalJoints(shapes, adjacency, members);
            SortUnique(footprint->seams);
        }
        const std::shared_ptr<const StoneFootprint> shared = std::move(footprint);
        for (size_t m : members) result[m] = shared;
    }
    return result;
}

std::vector<std::shared_ptr<const StoneInteriorField>> StoneInteriorRegions(const core::GameMap& map,
                                                                            const MapVisual& visual) {
    const std::vector<MapShape>& shapes = map.shapes;
    std::vector<std::shared_ptr<const StoneInteriorField>> result(shapes.size());
    std::vector<size_t> candidates;
    bool anyDarkening = false;
    for (size_t i = 0; i < shapes.size(); ++i) {
        const TerrainMaterial& material = visual.Shape(i).material;
        if (!IsStoneShape(shapes[i], material)) continue;
        candidates.push_back(i);
        anyDarkening = anyDarkening || material.detailEnabled;
    }
    // Contact tests are the costly part and serve no purpose when no stone shape has darkening.
    if (!anyDarkening) return result;

    std::stable_sort(candidates.begin(), candidates.end(),
                     [&](size_t a, size_t b) { return shapes[a].bounds.minX < shapes[b].bounds.minX; });
    std::vector<size_t> parent(shapes.size());
    std::iota(parent.begin(), parent.end(), size_t{0});
    Adjacency adjacency(shapes.size());
    for (size_t i = 0; i < candidates.size(); ++i) {
        const size_t a = candidates[i];
        for (size_t j = i + 1; j < candidates.size(); ++j) {
            const size_t b = candidates[j];
            // Sorted by minimum x: no later candidate can reach back to a.
            if (shapes[b].bounds.minX > shapes[a].bounds.maxX) break;
            if (!BoundsOverlap(shapes[a], shapes[b]) || !Touch(shapes[a], shapes[b])) continue;
            // Recorded both ways, because Exposed looks up neighbours from each member's own side.
            adjacency[a].push_back(b);
            adjacency[b].push_back(a);
            const size_t rootA = FindRoot(parent, a);
            const size_t rootB = FindRoot(parent, b);
            // When both already share a root this assigns the root to itself and changes nothing.
            parent[rootB] = rootA;
        }
    }
    std::vector<std::vector<size_t>> groups(shapes.size());
    for (size_t c : candidates) groups[FindRoot(parent, c)].push_back(c);

    for (std::vector<size_t>& members : groups) {
        if (members.empty()) continue;
        // Candidates arrive ordered by minimum x. Shape order makes the segment order and the
        // tie-break below independent of position.
        std::sort(members.begin(), members.end());
        const MapShape* chosen = nullptr;
        const TerrainMaterial* chosenMaterial = nullptr;
        float bestArea = -1.0f;
        for (size_t m : members) {
            const TerrainMaterial& material = visual.Shape(m).material;
            if (!material.detailEnabled) continue;
            const float area = PolygonArea(shapes[m]);
            // The largest darkened member sets range and strength for the whole group, including
            // members without darkening. The strict test lets the lowest shape index win a tie,
            // and starting at -1 lets even a shape of zero area be chosen.
            if (area > bestArea) {
                bestArea = area;
                chosen = &shapes[m];
                chosenMaterial = &material;
            }
        }
        if (chosen == nullptr) continue;
        auto field = std::make_shared<StoneInteriorField>();
        field->segments = Exposed(shapes, adjacency, members);
        field->range = chosenMaterial->detailSize;
        field->strength = chosenMaterial->detailStrength;
        if (field->segments.empty()) continue;
        const std::shared_ptr<const StoneInteriorField> shared = std::move(field);
        for (size_t m : members) result[m] = shared;
    }
    return result;
}

}  // namespace application
