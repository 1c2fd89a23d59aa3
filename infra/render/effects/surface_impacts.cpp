/*
 * Finds the solid edge beside an explosion, stores it with the solid triangles around it, and
 * turns stored impacts into the terrain's scorch entries. QueueSurfaceImpact runs one
 * SurfaceSearch over either the map's shapes or its tiles, then passes the contact it kept to
 * CaptureImpactCollision, whose TriangleSink fills the capture. The history given by the caller is
 * the shared state: queueing writes a slot with age 0, and nothing here advances that age.
 * PrepareSurfaceScorches reads the slots and rebuilds the whole list, so it has to run again after
 * ages or slots change.
 */
#include "infra/render/effects/surface_impacts.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/game_map.h"
#include "infra/render/state/render_state.h"
#include "infra/render/terrain/vector_map_state.h"

namespace infra::render_internal {
namespace {

constexpr float kImpactFarOut = 100000.0f;
constexpr float kTile = 32.0f;
// Tolerance per unit of coordinate, because float steps widen away from the origin. It passes the
// 0.02 floor at about 41943 units and reaches about 0.048 at 100000, where neighbouring floats are
// 0.0078 apart.
constexpr float kToleranceScale = 0x1p-21f;
constexpr float kMinTolerance = 0.02f;
constexpr float kInsideReach = 1.01f;
constexpr float kInsideLimit = 1.0202f;  // squared
constexpr float kDistanceSlack = 0.0001f;
constexpr float kShortEdge = 0.000001f;  // squared length
constexpr float kOutsideReach = 6.0f;
constexpr float kMaxCaptureHalfSize = 1024.0f;
constexpr float kMinDoubledArea = 0.000001f;
constexpr float kScorchOpacity = 0.72f;

// NaN and infinity fail here, and the range keeps Cell's conversion to int small: 100000 / 32 is
// 3125.
bool NearImpact(core::Vec2 p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::fabs(p.x) <= kImpactFarOut && std::fabs(p.y) <= kImpactFarOut;
}

bool SolidKind(uint8_t kind) { return kind == 1 || kind == 2; }

// Rounds down rather than toward zero, so -1 falls in cell -1 and not in cell 0.
int Cell(float coordinate) { return static_cast<int>(std::floor(coordinate / kTile)); }

// The best surface so far of one search.
struct SurfaceSearch {
    const core::GameMap& map;
    core::Vec2 position;
    core::Vec2 reference;
    float tolerance = 0.0f;
    // A squared distance, like best, which starts equal to it. It stays fixed during the search,
    // so the slack granted to ties can't carry the result past the reach.
    float limit = 0.0f;
    float best = 0.0f;
    float bestFacing = -std::numeric_limits<float>::infinity();
    bool found = false;
    SurfaceImpact kept{};

    // Offers one edge, from a to b. The closest point c on it replaces the kept contact only if it
    // is near enough, has open space on its normal side and solid on the other, and faces the
    // reference; a failed test leaves the earlier result untouched.
    void Consider(core::Vec2 a, core::Vec2 b, uint8_t kind, int32_t shape) {
        const core::Vec2 d = b - a;
        const float length2 = core::LengthSquared(d);
        if (length2 < kShortEdge) return;
        const float t = std::clamp(core::Dot(position - a, d) / length2, 0.0f, 1.0f);
        const core::Vec2 c = a + d * t;
        const float dist2 = core::LengthSquared(c - position);
        if (dist2 > limit || dist2 > best + kDistanceSlack) return;
        const float length = std::sqrt(length2);
        // Turns the edge direction a quarter: an edge running right, (32, 0), gets the normal (0,
        // -1), toward smaller y.
        const core::Vec2 n{d.y / length, -d.x / length};
        const core::Vec2 out = c + n * tolerance;
        // The normal must leave the solid, whichever way the outline winds.
        if (map.CheckPoint(out) || !map.CheckPoint(c - n * tolerance)) return;
        // Distance of the reference in front of the edge's line. A reference up to one tolerance
        // behind still counts, which covers an explosion lying on the surface.
        const float facing = core::Dot(reference - c, n);
        if (facing < -tolerance) return;
        // Two edges meeting at a corner give the same contact, so the distance can't decide. The
        // one the reference stands further in front of wins: with facings of 10 and 3 the first is
        // kept, whatever order they come in.
        if (std::fabs(dist2 - best) <= kDistanceSlack && bestFacing >= facing) return;
        // Chips start 6 units out, unless that point is solid or something blocks the way to it,
        // as in a narrow gap; then they start one tolerance off the surface, already known to be
        // open.
        core::Vec2 outside = c + n * kOutsideReach;
        core::Vec2 hit{};
        if (map.CheckPoint(outside) || map.IntersectLine(out, outside, &hit, nullptr) != 0) outside = out;
        kept.contacted = true;
        kept.contact = c;
        kept.normal = n;
        kept.chipOrigin = outside;
        kept.shape = shape;
        kept.tileKind = kind;
        best = dist2;
        bestFacing = facing;
        found = true;
    }
};

void SearchShapes(SurfaceSearch& search, const core::MapBounds& box) {
    const std::vector<core::MapShape>& shapes = search.map.shapes;
    for (size_t i = 0; i < shapes.size(); ++i) {
        const core::MapShape& shape = shapes[i];
        if (!SolidKind(shape.type) || !shape.bounds.Overlaps(box)) continue;
        for (size_t j = 0; j < shape.points.size(); ++j) {
            search.Consider(shape.points[j], shape.points[shape.NextPointIndex(j)], shape.type,
                            static_cast<int32_t>(i));
        }
    }
}

void SearchTiles(SurfaceSearch& search, const core::MapBounds& box) {
    const core::GameMap& map = search.map;
    const auto solid = [&map](int x, int y) { return SolidKind(map.TileTypeAt(x, y)); };
    for (int y = Cell(box.minY); y <= Cell(box.maxY); ++y) {
        for (int x = Cell(box.minX); x <= Cell(box.maxX); ++x) {
            const uint8_t kind = map.TileTypeAt(x, y);
            if (!SolidKind(kind)) continue;
            const float left = static_cast<float>(x) * kTile, top = static_cast<float>(y) * kTile;
            const float right = left + kTile, bottom = top + kTile;
            // Only sides without a solid neighbour are offered, as inner sides have no open space.
            // Each side is wound so that the normal computed in Consider points out of the tile.
            if (!solid(x, y - 1)) search.Consider({left, top}, {right, top}, kind, -1);
            if (!solid(x + 1, y)) search.Consider({right, top}, {right, bottom}, kind, -1);
            if (!solid(x, y + 1)) search.Consider({right, bottom}, {left, bottom}, kind, -1);
            if (!solid(x - 1, y)) search.Consider({left, bottom}, {left, top}, kind, -1);
        }
    }
}

// Collects triangles under the capture's tests; false once the 33rd is met.
struct TriangleSink {
    ImpactCollision& capture;
    core::MapBounds box;

    // A triangle outside the box or without area is skipped and still returns true; false means
    // only that the capture is full, and callers stop on it.
    bool Take(core::Vec2 a, core::Vec2 b, core::Vec2 c) {
        const core::MapBounds bounds{std::min({a.x, b.x, c.x}), std::min({a.y, b.y, c.y}),
                                     std::max({a.x, b.x, c.x}), std::max({a.y, b.y, c.y})};
        if (!bounds.Overlaps(box)) return true;
        if (std::fabs(core::Cross(b - a, c - a)) < kMinDoubledArea) return true;
        if (capture.count >= static_cast<int32_t>(kImpactTriangles)) return false;
        capture.triangles[static_cast<size_t>(capture.count++)] = {a, b, c};
        return true;
    }

    bool TakeBox(const core::MapBounds& r) {
        return Take({r.minX, r.minY}, {r.maxX, r.minY}, {r.maxX, r.maxY}) &&
               Take({r.minX, r.minY}, {r.maxX, r.maxY}, {r.minX, r.maxY});
    }
};

bool CaptureShapes(const core::GameMap& map, TriangleSink& sink) {
    for (const core::MapShape& shape : map.shapes) {
        if (!SolidKind(shape.type) || !shape.bounds.Overlaps(sink.box)) continue;
        // Triangles take precedence, and the rectangles of such a shape are ignored, so that the
        // same area isn't captured twice.
        if (!shape.triangles.empty()) {
            for (size_t t = 0; t + 2 < shape.triangles.size(); t += 3) {
                const size_t i = shape.triangles[t], j = shape.triangles[t + 1], k = shape.triangles[t + 2];
                // A triangle with an index past the outline's points is dropped alone; the rest of
                // the shape is still captured.
                if (i >= shape.points.size() || j >= shape.points.size() || k >= shape.points.size()) continue;
                if (!sink.Take(shape.points[i], shape.points[j], shape.points[k])) return false;
            }
            continue;
        }
        for (const core::MapBounds& r : shape.rectangles) {
            if (r.Overlaps(sink.box) && !sink.TakeBox(r)) return false;
        }
    }
    return true;
}

// Solid runs of a row, as first and last column.
struct TileRun {
    int first = 0;
    int last = 0;
    int top = 0;  // the row the rectangle started on
};

// The last column is inclusive and endRow exclusive: columns 3 to 5 from row 2 with endRow 4 give
// the box (96, 64) to (192, 128).
core::MapBounds RunBox(const TileRun& run, int endRow) {
    return {static_cast<float>(run.first) * kTile, static_cast<float>(run.top) * kTile,
            static_cast<float>(run.last + 1) * kTile, static_cast<float>(endRow) * kTile};
}

// Runs merge down only while consecutive rows have the very same run.
bool CaptureTiles(const core::GameMap& map, TriangleSink& sink) {
    // Whole tiles are taken, so boxes may stick out of the capture square by part of a tile, while
    // runs are cut at its outermost columns.
    const int x0 = Cell(sink.box.minX), x1 = Cell(sink.box.maxX);
    const int y0 = Cell(sink.box.minY), y1 = Cell(sink.box.maxY);
    std::vector<TileRun> open, next;
    for (int y = y0; y <= y1; ++y) {
        next.clear();
        for (int x = x0; x <= x1; ++x) {
            if (!SolidKind(map.TileTypeAt(x, y))) continue;
            TileRun run{x, x, y};
            while (run.last + 1 <= x1 && SolidKind(map.TileTypeAt(run.last + 1, y))) ++run.last;
            x = run.last;
            for (TileRun& above : open) {
                if (above.first == run.first && above.last == run.last && above.top >= 0) {
                    run.top = above.top;
                    above.top = -1;  // continued
                    break;
                }
            }
            next.push_back(run);
        }
        // What is left in `open` did not continue in this row, so its rectangle ends at the row's
        // top edge.
        for (const TileRun& above : open) {
            if (above.top >= 0 && !sink.TakeBox(RunBox(above, y))) return false;
        }
        open.swap(next);
    }
    // Rectangles that reach the last row have no following row to close them, so they are closed
    // below it.
    for (const TileRun& run : open) {
        if (!sink.TakeBox(RunBox(run, y1 + 1))) return false;
    }
    return true;
}

// The first prepared shape holding the point, or -1.
int32_t ReceiverShape(const VectorMapRenderState& terrain, core::Vec2 p) {
    for (size_t i = 0; i < terrain.preparedShapeCount; ++i) {
        const core::MapShape& shape = terrain.preparedShapes[i];
        const core::MapBounds& b = shape.bounds;
        // The cheap bounds test spares most shapes the outline test. Where shapes overlap, the
        // lowest index wins.
        if (p.x < b.minX || p.x > b.maxX || p.y < b.minY || p.y > b.maxY) continue;
        if (shape.Contains(p)) return static_cast<int32_t>(i);
    }
    return -1;
}

}  // namespace

ImpactCollision CaptureImpactCollision(const core::GameMap& map, core::Vec2 centre, float h) {
    ImpactCollision capture;
    // Written as !(h > 0) so that the test also reads as a failure for NaN.
    if (!NearImpact(centre) || !std::isfinite(h) || !(h > 0.0f) || h > kMaxCaptureHalfSize) return capture;
    TriangleSink sink{capture, {centre.x - h, centre.y - h, centre.x + h, centre.y + h}};
    const bool whole = map.vectorMode ? CaptureShapes(map, sink) : CaptureTiles(map, sink);
    // A fresh capture is returned because the sink has already filled this one with 32 triangles.
    // A capture that met no triangle at all is still complete, with a count of 0.
    if (!whole) return ImpactCollision{};
    capture.complete = true;
    return capture;
}

void QueueSurfaceImpact(SurfaceImpactHistory& history, const core::GameMap& map, core::Vec2 position,
                        core::Vec2 reference) {
    if (!NearImpact(position) || !NearImpact(reference)) return;
    const float tolerance =
        std::max(kToleranceScale * std::max(std::fabs(position.x), std::fabs(position.y)), kMinTolerance);
    // A position inside the solid may lie 1.01 units from the surface. One in the open must
    // practically touch it: with the tolerance at 0.02, the reach is 0.04.
    const bool inside = map.CheckPoint(position);
    const float reach = inside ? kInsideReach : 2.0f * tolerance;
    SurfaceSearch search{map, position, reference, tolerance};
    search.limit = inside ? kInsideLimit : reach * reach + kDistanceSlack;
    search.best = search.limit;
    const core::MapBounds box{position.x - reach, position.y - reach, position.x + reach, position.y + reach};
    if (map.vectorMode) {
        SearchShapes(search, box);
    } else {
        SearchTiles(search, box);
    }
    if (!search.found) return;

    // Counted only once a surface is found, so explosions in open space use up no number.
    ++history.counter;
    SurfaceImpact impact = search.kept;
    impact.collision = CaptureImpactCollision(map, impact.contact, kImpactCaptureHalfSize);
    impact.age = 0.0f;
    impact.number = history.counter;
    impact.active = true;

    size_t slot = history.slots.size();
    for (size_t i = 0; i < history.slots.size() && slot == history.slots.size(); ++i) {
        if (!history.slots[i].active) slot = i;
    }
    if (slot == history.slots.size()) {
        slot = 0;
        // All slots are live here. Equal ages keep the lower slot, since only a greater age
        // replaces the choice.
        for (size_t i = 1; i < history.slots.size(); ++i) {
            if (history.slots[i].age > history.slots[slot].age) slot = i;
        }
    }
    history.slots[slot] = impact;
}

float ScorchOpacity(float age) {
    if (!std::isfinite(age) || age < 0.0f || age >= kScorchLife) return 0.0f;
    // Smoothstep, flat at both ends: at 30 s u is 0.5, the curve gives 0.5 and the opacity is
    // 0.36.
    const float u = age / kScorchLife;
    return (1.0f - u * u * (3.0f - 2.0f * u)) * kScorchOpacity;
}

// 17 and 19 share no factor, so neighbouring numbers differ in size: 1, 2 and 3 give 43, 41 and
// 39.
float ScorchRadius(uint32_t number) { return static_cast<float>((number * 17u) % 19u) + 26.0f; }

void PrepareSurfaceScorches(RenderState& state) {
    if (!state.vectorMap) state.vectorMap = std::make_shared<VectorMapRenderState>();
    VectorMapRenderState& terrain = *state.vectorMap;
    int32_t count = 0;
    for (const SurfaceImpact& impact : state.projectileEffects.impacts.slots) {
        if (!impact.active) continue;
        const float opacity = ScorchOpacity(impact.age);
        if (!(opacity > 0.0f)) continue;
        int32_t receiver = impact.shape;
        if (receiver == -1 && terrain.preparedShapes != nullptr && terrain.preparedShapeCount > 0) {
            // Tile impacts carry no shape index. The lookup goes one unit behind the contact, into
            // the solid, because a point on the edge itself could fall to either side.
            receiver = ReceiverShape(terrain, impact.contact - impact.normal);
        }
        const auto i = static_cast<size_t>(count++);
        terrain.scorches.data[i] = Vector4{impact.contact.x, impact.contact.y, ScorchRadius(impact.number), opacity};
        // The low 12 bits, 0 to 4095, are exact in a float; a large counter would not be.
        terrain.scorches.details[i] = Vector4{impact.normal.x, impact.normal.y, static_cast<float>(receiver),
                                              static_cast<float>(impact.number & 0xFFFu)};
    }
    terrain.scorchCount = count;
}

}  // namespace infra::render_internal
