/*
 * Builds the triangle bands that line the inside of solid shapes' outlines and the seams between
 * textures. BuildGeometry finds the greatest band depth, then runs AppendMaterialBands over the
 * exposed edges and over each group of seams. Both passes fill the same batches, keyed by
 * material, cell and texture. Each edge becomes a quad of two triangles, which the detail helpers
 * pass whole or cut to the shape by half-planes. At the end the batches are laid back to back in
 * one vertex array, and each chunk records its range, bounds and shapes.
 */
#include "infra/render/terrain_materials.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "application/terrain_material_signature.h"
#include "core/tile_type.h"
#include "infra/maps/rims/rim_geometry.h"
#include "infra/render/texture_junctions.h"

namespace infra::terrain_materials {
namespace {

// The material kind that gets a band here; edges of other kinds are skipped but still count
// towards the path's length.
constexpr uint8_t kBandMaterial = 0;
constexpr float kMinBandDepth = 0.01f;
// Twice the area of a fan triangle at or below this is a sliver left by a cut.
constexpr float kMinDoubledArea = 0.00001f;
// Floor for a closed path's total length where it is a divisor.
constexpr float kMinPathLength = 0.001f;

bool IsSolidKind(uint8_t type) {
    return type == static_cast<uint8_t>(core::TileType::Solid) ||
           type == static_cast<uint8_t>(core::TileType::NoHook);
}

// The point at fraction t from p to q. Colour and shape come from p unblended, which fits the
// corners of one band quad, as they share both.
Vertex Crossing(const Vertex& p, const Vertex& q, float t) {
    Vertex v;
    v.position = p.position + (q.position - p.position) * t;
    v.color = p.color;
    v.inset = p.inset + t * (q.inset - p.inset);
    v.bandWidth = p.bandWidth + t * (q.bandWidth - p.bandWidth);
    v.edgeAlong = p.edgeAlong + t * (q.edgeAlong - p.edgeAlong);
    v.edgeInward = p.edgeInward + (q.edgeInward - p.edgeInward) * t;
    v.shape = p.shape;
    return v;
}

// The wanted band depth of one edge's material, the rim part included.
float BandWidth(const application::TerrainMaterial& m, float rimPart) {
    // The rim is added only to a real band: depth 12 with a rim of 4 gives 16, while a disabled
    // material or zero depth gives 0, which callers read as "no band".
    return m.enabled && m.edgeDepth > 0.0f ? m.edgeDepth + rimPart : 0.0f;
}

core::MapBounds BoundsOf(const std::array<Vertex, 3>& triangle) {
    core::MapBounds b{triangle[0].position.x, triangle[0].position.y, triangle[0].position.x,
                      triangle[0].position.y};
    for (const Vertex& v : triangle) {
        b.minX = std::min(b.minX, v.position.x);
        b.minY = std::min(b.minY, v.position.y);
        b.maxX = std::max(b.maxX, v.position.x);
        b.maxY = std::max(b.maxY, v.position.y);
    }
    return b;
}

}  // namespace

bool BatchKey::operator<(const BatchKey& other) const {
    // Edges share a batch only when all six fields agree. The signature compares first, so sorted
    // keys keep one material's cells together.
    return std::tie(materialSignature, cellX, cellY, textureName, tiled, rotation) <
           std::tie(other.materialSignature, other.cellX, other.cellY, other.textureName, other.tiled,
                    other.rotation);
}

namespace detail {

// Cuts a convex polygon by the line from-to and keeps the half-plane where side is not negative;
// points on the line stay. For the line (0,0) to (10,0) with sign 1, (5,3) gives 30 and stays,
// (5,-2) gives -20 and goes. One cut adds at most one vertex, hence the reserve.
std::vector<Vertex> ClipPolygon(const std::vector<Vertex>& polygon, core::Vec2 from, core::Vec2 to, float sign) {
    std::vector<Vertex> next;
    const size_t count = polygon.size();
    if (count == 0) return next;
    next.reserve(count + 1);
    const core::Vec2 e = to - from;
    auto side = [&](const Vertex& v) {
        return ((v.position.y - from.y) * e.x - (v.position.x - from.x) * e.y) * sign;
    };
    for (size_t i = 0; i < count; ++i) {
        const Vertex& p = polygon[i];
        const Vertex& q = polygon[(i + 1) % count];
        const float sp = side(p);
        const float sq = side(q);
        if (sp >= 0.0f) next.push_back(p);
        // One value is negative and the other is not, so the divisor cannot be zero. With 30 and
        // -20 the cut lies at t = 0.6.
        if ((sp >= 0.0f) != (sq >= 0.0f)) {
            next.push_back(Crossing(p, q, std::clamp(sp / (sp - sq), 0.0f, 1.0f)));
        }
    }
    return next;
}

// Expects a convex polygon: n corners give up to n - 2 triangles around corner 0, in the polygon's
// own winding. The sliver test ignores the sign, so either winding passes.
void AppendFan(std::vector<Vertex>& out, const std::vector<Vertex>& polygon) {
    if (polygon.size() < 3) return;
    const core::Vec2 origin = polygon[0].position;
    for (size_t j = 2; j < polygon.size(); ++j) {
        const float doubledArea = core::Cross(polygon[j - 1].position - origin, polygon[j].position - origin);
        if (std::fabs(doubledArea) > kMinDoubledArea) {
            out.insert(out.end(), {polygon[0], polygon[j - 1], polygon[j]});
        }
    }
}

// The region must be convex, since the triangle is cut by each of its sides in turn and only what
// lies inside all of them remains.
void ClipToRegion(std::vector<Vertex>& out, const std::array<Vertex, 3>& triangle,
                  const std::vector<core::Vec2>& region) {
    if (region.size() < 3) return;
    // The region may wind either way: a negative turn flips the sign, so its inside is still the
    // kept half-plane.
    const float turn = core::Cross(region[1] - region[0], region[2] - region[0]) >= 0.0f ? 1.0f : -1.0f;
    std::vector<Vertex> polygon(triangle.begin(), triangle.end());
    for (size_t k = 0; k < region.size() && !polygon.empty(); ++k) {
        polygon = ClipPolygon(polygon, region[k], region[(k + 1) % region.size()], turn);
    }
    AppendFan(out, polygon);
}

void AppendTriangle(std::vector<Vertex>& out, const std::array<Vertex, 3>& triangle, const core::MapShape& shape,
                    bool clip) {
    // With clip off, or with all three corners inside the shape, the triangle goes out uncut.
    if (!clip || (shape.Contains(triangle[0].position) && shape.Contains(triangle[1].position) &&
                  shape.Contains(triangle[2].position))) {
        out.insert(out.end(), triangle.begin(), triangle.end());
        return;
    }
    const core::MapBounds box = BoundsOf(triangle);
    // The pieces of a shape do not overlap, so each covered part is emitted once.
    if (!shape.rectangles.empty()) {
        for (const core::MapBounds& r : shape.rectangles) {
            if (!r.Overlaps(box)) continue;
            ClipToRegion(out, triangle, {{r.minX, r.minY}, {r.maxX, r.minY}, {r.maxX, r.maxY}, {r.minX, r.maxY}});
        }
        return;
    }
    for (size_t t = 0; t + 2 < shape.triangles.size(); t += 3) {
        const std::vector<core::Vec2> piece{shape.points[shape.triangles[t]], shape.points[shape.triangles[t + 1]],
                                            shape.points[shape.triangles[t + 2]]};
        if (!core::Bounds(piece).Overlaps(box)) continue;
        ClipToRegion(out, triangle, piece);
    }
}

}  // namespace detail

// Works path by path: first an inset for every vertex, then a quad for every edge. Neighbouring
// edges read the same vertex values, so their bands meet without a gap. For seams, junction drops
// the rim part and the mitres and uses a different clipper.
void AppendMaterialBands(BandBuild& build, const std::vector<map_rims::Edge>& edges, bool junction) {
    const application::TerrainRimStyle& rim = build.visual.rimStyle;
    // Outline bands start under the end of the rim; seam bands on the seam.
    const float rimPart = !junction && rim.enabled ? rim.width : 0.0f;
    for (const map_rims::Path& path : map_rims::ConnectedPaths(edges)) {
        const size_t edgeCount = path.edges.size();
        if (edgeCount == 0) continue;
        const std::vector<core::Vec2> unit = map_rims::OffsetPath(path, edges, 1.0f);
        // Factors that scale the wanted depth at each vertex, not distances.
        const std::vector<float> limits = map_rims::InsetLimits(path, edges, build.index, build.maxDepth);
        const size_t vertexCount = unit.size();
        auto edgeOf = [&](size_t k) -> const map_rims::Edge& {
            // An open path has one vertex more than edges; the clamp gives that last vertex the
            // final edge, whose end point b it is.
            return edges[static_cast<size_t>(path.edges[std::min(k, edgeCount - 1)])];
        };
        auto widthOf = [&](const map_rims::Edge& e) {
            return BandWidth(build.visual.Shape(static_cast<size_t>(e.shape)).material, rimPart);
        };

        std::vector<core::Vec2> base(vertexCount);
        std::vector<core::Vec2> mitre(vertexCount);
        std::vector<float> inset(vertexCount);
        float totalLength = 0.0f;
        for (size_t k = 0; k < vertexCount; ++k) {
            base[k] = k < edgeCount ? edgeOf(k).a : edgeOf(k).b;
            // The path offset by 1 minus the path itself: multiplied by any depth, it gives the
            // shift of this vertex.
            mitre[k] = unit[k] - base[k];
            const float own = widthOf(edgeOf(k));
            float wanted = own;
            // The first vertex of an open path has no edge before it; on a closed path it looks
            // back to the last edge.
            if (k > 0 || path.closed) {
                // Where two materials meet at a vertex, the depth is their mean.
                const float previous = widthOf(edgeOf(k == 0 ? edgeCount - 1 : k - 1));
                // Depths of 10 and 6 meet at 8, but beside an edge without a band the other depth
                // holds in full, so 0 and 6 give 6.
                if (own == 0.0f) {
                    wanted = previous;
                } else if (previous != 0.0f) {
                    wanted = (own + previous) / 2.0f;
                }
            }
            inset[k] = wanted * limits[k];
        }
        // The whole length is needed before the first edge is emitted, because the scale of a
        // closed path depends on it.
        for (size_t i = 0; i < edgeCount; ++i) {
            const core::Vec2 d = edgeOf(i).b - edgeOf(i).a;
            totalLength += std::sqrt(d.x * d.x + d.y * d.y);
        }

        float along = 0.0f;
        for (size_t i = 0; i < edgeCount; ++i) {
            const map_rims::Edge& e = edgeOf(i);
            const core::Vec2 d = e.b - e.a;
            const float len = std::sqrt(d.x * d.x + d.y * d.y);
            const float start = along;
            // Advanced before the skip below, so edges without a band still use up length and
            // later ones keep their place along the path.
            along += len;
            const size_t i1 = path.closed ? (i + 1) % edgeCount : i + 1;
            const application::ShapeAppearance& look = build.visual.Shape(static_cast<size_t>(e.shape));
            const application::TerrainMaterial& m = look.material;
            // One end deeper than the rim is enough: with a rim of 4, insets of 4 and 7 draw a
            // wedge, 3 and 4 draw nothing. The negated comparisons also skip NaN.
            if (!m.enabled || m.kind != kBandMaterial || !(m.edgeDepth >= kMinBandDepth) ||
                !(inset[i] > rimPart || inset[i1] > rimPart)) {
                continue;  // no band, or one the rim covers entirely
            }

            BatchKey key;
            key.materialSignature = application::TerrainMaterialSignature(m);
            // The edge's midpoint picks the cell, so a long edge may reach beyond it. Floor keeps
            // negative coordinates apart from cell 0.
            key.cellX = static_cast<int32_t>(std::floor(((e.a.x + e.b.x) * 0.5f) / kBandCellSize));
            key.cellY = static_cast<int32_t>(std::floor(((e.a.y + e.b.y) * 0.5f) / kBandCellSize));
            if (!m.primaryAsset.empty()) {
                key.textureName = m.primaryAsset;
                key.tiled = true;
            } else {
                key.textureName = look.surface.asset;
                key.tiled = look.surface.enabled;
                // Rotation enters the key only when toneC is positive; otherwise a zero lets edges
                // that differ in rotation alone share a batch.
                key.rotation = m.toneC > 0.0f ? look.surface.rotation : 0.0f;
            }
            Batch& batch = build.batches[key];
            // Edges of several shapes can share a batch, and the last one added is named here;
            // each vertex keeps its own shape.
            batch.shape = e.shape;

            // A closed outline carries a whole number of repeats, at least one.
            float scale = 1.0f;
            if (path.closed) {
                const float repeat = m.spikeSpacing;
                // A length of 100 with spacing 30 rounds to 3 repeats, so the span is 90 and the
                // scale 0.9; a length of 10 rounds to 0 and is stretched to one span of 30.
                const float repeats = std::round(totalLength / repeat);
                const float span = repeats > 1.0f ? repeat * repeats : repeat;
                scale = span / std::max(totalLength, kMinPathLength);
            }
            const float along0 = scale * start;
            // Passed apart from the vertex index: the closing edge ends at vertex 0 but must end
            // at the full span, not run back to 0.
            const float along1 = scale * (start + len);

            // The edge direction turned a quarter: (10, 0) gives (0, 1), the side the band grows
            // towards.
            const core::Vec2 n{-d.y / len, d.x / len};
            auto corner = [&](size_t k, bool deep, float edgeAlong) {
                const float rimInset = std::min(inset[k], rimPart);
                // Projecting on n turns the shift along the mitre into depth square to the edge.
                // At a right-angled corner with mitre (1, 1), inset 10 and rim 4 give a width of
                // 6, although the corner itself moves further.
                const float width = std::max(0.0f, (inset[k] - rimInset) * core::Dot(mitre[k], n));
                Vertex v;
                v.position = base[k] + mitre[k] * (deep ? inset[k] : rimInset);
                v.color = m.color;
                if (!junction) {
                    // Deep corners point inward and outline corners outward, so on both sides the
                    // mitre leads out of the band; miterNormal carries the matching sign.
                    v.miter = deep ? mitre[k] : mitre[k] * -1.0f;
                    v.miterNormal = deep ? core::Dot(mitre[k], n) : -core::Dot(mitre[k], n);
                }
                v.inset = deep ? width : 0.0f;
                v.bandWidth = width;
                v.edgeAlong = edgeAlong;
                v.edgeInward = n;
                v.shape = e.shape;
                return v;
            };
            const Vertex outlineStart = corner(i, false, along0);
            const Vertex outlineEnd = corner(i1, false, along1);
            const Vertex deepEnd = corner(i1, true, along1);
            const Vertex deepStart = corner(i, true, along0);
            // A band that shows the surface image stays on its own shape; one
            // with its own image is drawn whole.
            const bool clip = m.primaryAsset.empty();
            // Where the rim covers one end, that end's two corners coincide and the quad narrows
            // to a wedge.
            for (const std::array<Vertex, 3>& triangle :
                 {std::array<Vertex, 3>{outlineStart, outlineEnd, deepEnd},
                  std::array<Vertex, 3>{outlineStart, deepEnd, deepStart}}) {
                if (junction) {
                    detail::AppendJunctionTriangle(batch.vertices, triangle, build.map, build.visual, build.index,
                                                   e.shape);
                } else {
                    detail::AppendTriangle(batch.vertices, triangle, build.map.shapes[static_cast<size_t>(e.shape)],
                                           clip);
                }
            }
        }
    }
}

Geometry BuildGeometry(const core::GameMap& map, const application::MapVisual& visual) {
    Geometry geometry;
    float maxDepth = 0.0f;
    for (size_t i = 0; i < map.shapes.size(); ++i) {
        // Only solid kinds raise the depth, so a deep material on another kind of shape does not
        // widen the limits search.
        if (!IsSolidKind(map.shapes[i].type)) continue;
        const application::TerrainMaterial& m = visual.Shape(i).material;
        if (m.enabled && m.edgeDepth > maxDepth) maxDepth = m.edgeDepth;
    }
    // Leaves before the neighbour index is built when no solid shape has a band worth drawing.
    if (maxDepth < kMinBandDepth) return geometry;
    const float depth = maxDepth + (visual.rimStyle.enabled ? visual.rimStyle.width : 0.0f);

    const map_rims::NeighborIndex index(map);
    BandBuild build{map, visual, index, depth, {}};
    AppendMaterialBands(build, map_rims::ExposedEdges(map, false), false);
    for (const auto& [owner, seams] : TextureJunctions(map, visual, index)) {
        AppendMaterialBands(build, seams, true);
    }

    for (const auto& [key, batch] : build.batches) {
        // A batch is created before its triangles are clipped, so it can end up empty; the code
        // below reads vertex 0.
        if (batch.vertices.empty()) continue;
        Chunk chunk;
        // Taken before this batch's vertices are appended, so it is the index of the first of
        // them.
        chunk.first = static_cast<uint32_t>(geometry.vertices.size());
        chunk.count = static_cast<uint32_t>(batch.vertices.size());
        chunk.shape = batch.shape;
        const core::Vec2 p0 = batch.vertices[0].position;
        chunk.bounds = {p0.x, p0.y, p0.x, p0.y};
        for (const Vertex& v : batch.vertices) {
            chunk.bounds.minX = std::min(chunk.bounds.minX, v.position.x);
            chunk.bounds.minY = std::min(chunk.bounds.minY, v.position.y);
            chunk.bounds.maxX = std::max(chunk.bounds.maxX, v.position.x);
            chunk.bounds.maxY = std::max(chunk.bounds.maxY, v.position.y);
            if (v.shape >= 0) chunk.shapes.push_back(v.shape);
        }
        // unique drops only adjacent repeats, so the sort must come first: 3, 1, 3 becomes 1, 3.
        std::sort(chunk.shapes.begin(), chunk.shapes.end());
        chunk.shapes.erase(std::unique(chunk.shapes.begin(), chunk.shapes.end()), chunk.shapes.end());
        geometry.chunks.push_back(std::move(chunk));
        geometry.vertices.insert(geometry.vertices.end(), batch.vertices.begin(), batch.vertices.end());
    }
    return geometry;
}

}  // namespace infra::terrain_materials
