/*
 * Works out again which strokes the terrain generates and removes a layer's drawings when they
 * match that list one by one. Build takes the grid-snapped exposed edges, chains them into paths
 * and offsets each path into the shape once per pass. Its order, all shadows, then all bodies,
 * then all highlights, is part of the result, because RemoveLegacyDrawings compares by position. A
 * change here or in the edge code that alters points, colours or order can leave older layers
 * unrecognised.
 */
#include "infra/maps/rims/legacy_drawings.h"

#include <cmath>
#include <cstddef>
#include <string>

#include "infra/maps/rims/exposed_edges.h"

namespace infra::map_rims {
namespace {

constexpr const char* kLegacyLayerName = "Rebords et joints";
constexpr float kMiterMinimum = 0.1f;
// A squared distance: points up to 0.001 units apart count as equal.
constexpr float kPointTolerance = 0.000001f;

struct Pass {
    float offset;
    float width;
    uint32_t color;
    uint32_t noHookColor;
};

// Outer shadow, body and highlight, in the order they were drawn.
constexpr Pass kPasses[3] = {
    {9.0f, 14.0f, 0x18243EFFu, 0x18243EFFu},
    {4.5f, 9.0f, 0x344B6BFFu, 0x786487FFu},
    {1.5f, 3.0f, 0xA8E6CEFFu, 0xB9A0CCFFu},
};

core::Vec2 Direction(const Edge& e) { return {e.b.x - e.a.x, e.b.y - e.a.y}; }

float Length(core::Vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

// Divides by the length, so `d` must not be zero; ExposedEdges drops pieces short enough to cause
// that. For an exposed edge the result points into the shape.
core::Vec2 LeftNormal(core::Vec2 d) {
    const float len = Length(d);
    return {-d.y / len, d.x / len};
}

// One offset point per edge of the path (its start, mitred with the previous
// edge), plus the end of the last edge for an open path.
std::vector<core::Vec2> OffsetPoints(const std::vector<Edge>& edges, const Path& path, float offset) {
    std::vector<core::Vec2> points;
    const size_t n = path.edges.size();
    points.reserve(n + 1);
    for (size_t k = 0; k < n; ++k) {
        const Edge& edge = edges[static_cast<size_t>(path.edges[k])];
        const core::Vec2 a = edge.a;
        const core::Vec2 d = Direction(edge);
        const core::Vec2 nd = LeftNormal(d);
        if (k == 0 && !path.closed) {
            points.push_back({a.x + offset * nd.x, a.y + offset * nd.y});
            continue;
        }
        const Edge& previous = edges[static_cast<size_t>(path.edges[k == 0 ? n - 1 : k - 1])];
        const core::Vec2 p = Direction(previous);
        const float lp = Length(p);
        const float ld = Length(d);
        // 1 plus the cosine of the turn. Scaling the summed normals by offset / w keeps the point
        // `offset` away from both edge lines: turning from (1, 0) to (0, 1) gives w = 1 and, for
        // offset 9, a + (-9, 9).
        const float w = 1.0f + ((p.x / lp) * (d.x / ld) + (p.y / lp) * (d.y / ld));
        // Near a full reversal w approaches 0 and the mitre would grow without limit, so the point
        // follows this edge's normal alone.
        if (w < kMiterMinimum) {
            points.push_back({a.x + offset * nd.x, a.y + offset * nd.y});
            continue;
        }
        const core::Vec2 np = LeftNormal(p);
        points.push_back({a.x + offset * ((np.x + nd.x) / w), a.y + offset * ((np.y + nd.y) / w)});
    }
    if (!path.closed && n > 0) {
        const Edge& last = edges[static_cast<size_t>(path.edges[n - 1])];
        const core::Vec2 nd = LeftNormal(Direction(last));
        points.push_back({last.b.x + offset * nd.x, last.b.y + offset * nd.y});
    }
    return points;
}

application::MapDrawing Stroke(uint32_t layerId, const Pass& pass, bool unhookable, bool closed,
                               std::vector<core::Vec2> points) {
    application::MapDrawing drawing;
    drawing.layer = layerId;
    drawing.color = unhookable ? pass.noHookColor : pass.color;
    drawing.width = pass.width;
    drawing.closed = closed;
    drawing.filled = false;
    drawing.points = std::move(points);
    return drawing;
}

// Runs of consecutive edges with the same no-hook flag; a closed path's runs
// start where the flag changes and wrap around its end.
void AddRunStrokes(const std::vector<Edge>& edges, const Path& path, const Pass& pass,
                   uint32_t layerId, std::vector<application::MapDrawing>& out) {
    const size_t n = path.edges.size();
    if (n == 0) return;
    const std::vector<core::Vec2> points = OffsetPoints(edges, path, pass.offset);
    // Wraps round, so that k + n - 1 means the edge before k without going negative.
    auto flag = [&](size_t k) { return edges[static_cast<size_t>(path.edges[k % n])].unhookable; };
    size_t first = 0;
    if (path.closed) {
        for (size_t k = 0; k < n; ++k) {
            // With flags no-hook, solid, solid, no-hook, `first` becomes 1 and the runs are edges
            // 1-2 and 3-0; starting at 0 would cut the no-hook run in two. If the flag never
            // changes, `first` stays 0 and the loop below makes one closed stroke.
            if (flag(k) != flag(k + n - 1)) {
                first = k;
                break;
            }
        }
    }
    size_t k = 0;
    while (k < n) {
        const bool runFlag = flag(first + k);
        size_t end = k + 1;
        while (end < n && flag(first + end) == runFlag) ++end;
        const bool whole = path.closed && k == 0 && end == n;
        std::vector<core::Vec2> run;
        for (size_t j = k; j < end; ++j) run.push_back(points[(first + j) % n]);
        if (!whole) {
            // The start of the edge after the run, or an open path's extra end point.
            run.push_back(path.closed ? points[(first + end) % n] : points[end]);
        }
        out.push_back(Stroke(layerId, pass, runFlag, whole, std::move(run)));
        k = end;
    }
}

bool Qualifies(const application::DecorLayer& layer) {
    return layer.name == kLegacyLayerName && layer.plane == application::LayerPlane::Terrain &&
           layer.parallax == 1.0f;
}

bool SameStroke(const application::MapDrawing& have, const application::MapDrawing& want) {
    if (have.color != want.color || have.width != want.width || have.closed != want.closed ||
        have.filled || have.points.size() != want.points.size()) {
        return false;
    }
    for (size_t i = 0; i < have.points.size(); ++i) {
        const float dx = have.points[i].x - want.points[i].x;
        const float dy = have.points[i].y - want.points[i].y;
        // Negated so that a NaN coordinate counts as a difference and the layer keeps its
        // drawings.
        if (!(dx * dx + dy * dy <= kPointTolerance)) return false;
    }
    return true;
}

}  // namespace

std::vector<application::MapDrawing> Build(const core::GameMap& map, uint32_t layerId) {
    const std::vector<Edge> edges = ExposedEdges(map, true);
    const std::vector<Path> paths = ConnectedPaths(edges);
    std::vector<application::MapDrawing> strokes;
    for (const Path& path : paths) {
        if (path.edges.empty()) continue;
        // The shadow has the same colour for both kinds of edge, so it follows each path whole
        // instead of being split into runs.
        const Pass& pass = kPasses[0];
        strokes.push_back(Stroke(layerId, pass, false, path.closed, OffsetPoints(edges, path, pass.offset)));
    }
    for (int p = 1; p < 3; ++p) {
        for (const Path& path : paths) AddRunStrokes(edges, path, kPasses[p], layerId, strokes);
    }
    return strokes;
}

void RemoveLegacyDrawings(application::MapDocument& doc) {
    for (const application::DecorLayer& layer : doc.visual.layers) {
        if (!Qualifies(layer)) continue;
        std::vector<application::MapDrawing>& drawings = doc.visual.drawings;
        size_t present = 0;
        for (const application::MapDrawing& d : drawings) present += d.layer == layer.id ? 1 : 0;
        if (present == 0) continue;
        const std::vector<application::MapDrawing> expected = Build(doc.map, layer.id);
        // An added or deleted stroke already rules the layer out here. Equal counts also keep
        // expected[matched] in range in the loop below.
        if (present != expected.size()) continue;
        size_t matched = 0;
        for (const application::MapDrawing& d : drawings) {
            if (d.layer != layer.id) continue;
            if (!SameStroke(d, expected[matched])) break;
            ++matched;
        }
        if (matched != expected.size()) continue;
        std::vector<application::MapDrawing> kept;
        kept.reserve(drawings.size() - matched);
        for (application::MapDrawing& d : drawings) {
            // Drawings of other layers keep their relative order. Every drawing of this layer was
            // matched by now, so only generated strokes are dropped.
            if (d.layer != layer.id) kept.push_back(std::move(d));
        }
        drawings = std::move(kept);
    }
}

}  // namespace infra::map_rims
