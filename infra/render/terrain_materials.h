#pragma once

// Terrain material bands: a textured strip just inside the visible outline of
// every solid shape whose material enables one, along the open outline (under
// the end of the rim) and along the seams where two surfaces meet. Band
// triangles are sorted into batches of one material, one 512-unit cell and
// one texture setting, so a batch is one draw range; everything is plain CPU
// data, equal for equal inputs.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "application/map_visual.h"
#include "core/game_map.h"
#include "core/map_bounds.h"
#include "core/vec2.h"
#include "infra/maps/rims/exposed_edges.h"
#include "infra/maps/rims/neighbor_index.h"

namespace infra::terrain_materials {

// Side of the square cells that bound a batch.
inline constexpr float kBandCellSize = 512.0f;

struct Vertex {
    core::Vec2 position{0.0f, 0.0f};
    uint32_t color = 0;  // the material colour, 0xRRGGBBAA
    // Unit mitre of the path vertex, negated on the outline side; zero on
    // seam bands and on vertices made by clipping.
    core::Vec2 miter{0.0f, 0.0f};
    float miterNormal = 0.0f;  // miter along the edge's normal
    float inset = 0.0f;        // 0 on the outline side, bandWidth on the deep side
    float bandWidth = 0.0f;    // depth of the band at this end, never negative
    float edgeAlong = 0.0f;    // distance coordinate along the path
    core::Vec2 edgeInward{0.0f, 0.0f};  // the normal of the vertex's own edge
    int32_t shape = -1;                 // owner of the edge
};

struct Chunk {
    uint32_t first = 0;
    uint32_t count = 0;
    int32_t shape = -1;  // the last shape that added to the batch
    core::MapBounds bounds;
    std::vector<int32_t> shapes;  // every shape with a vertex in the range, ascending
};

struct Geometry {
    std::vector<Vertex> vertices;
    std::vector<Chunk> chunks;
};

struct BatchKey {
    uint64_t materialSignature = 0;
    int32_t cellX = 0;
    int32_t cellY = 0;
    std::string textureName;
    bool tiled = false;
    float rotation = 0.0f;

    bool operator<(const BatchKey& other) const;
};

struct Batch {
    std::vector<Vertex> vertices;  // three per triangle
    int32_t shape = -1;
};

// What one geometry build shares between its calls of AppendMaterialBands.
struct BandBuild {
    const core::GameMap& map;
    const application::MapVisual& visual;
    const map_rims::NeighborIndex& index;
    float maxDepth = 0.0f;  // the deepest band, rim included, for the inset limits
    std::map<BatchKey, Batch> batches;
};

// Bands along `edges`: the exposed outline (junction false), or the seam
// pieces one shape owns (junction true), which start on the seam itself and
// are kept off any neighbour whose surface is on top.
void AppendMaterialBands(BandBuild& build, const std::vector<map_rims::Edge>& edges, bool junction);

// Every band of the map: the exposed outline, then each owner's seams, cut
// into one chunk per batch in key order.
Geometry BuildGeometry(const core::GameMap& map, const application::MapVisual& visual);

namespace detail {

// Appends the triangle, cut to `shape` when `clip` asks and it is not wholly
// inside: once per rectangle of the shape's cover, else per triangle of its
// triangulation, that it overlaps.
void AppendTriangle(std::vector<Vertex>& out, const std::array<Vertex, 3>& triangle, const core::MapShape& shape,
                    bool clip);

// Appends the part of the triangle inside the convex `region` (either
// winding) as a fan, slivers left out.
void ClipToRegion(std::vector<Vertex>& out, const std::array<Vertex, 3>& triangle,
                  const std::vector<core::Vec2>& region);

// The part of `polygon` where sign * Cross(to - from, p - from) >= 0, with
// the crossing vertices interpolated.
std::vector<Vertex> ClipPolygon(const std::vector<Vertex>& polygon, core::Vec2 from, core::Vec2 to, float sign);

// Appends the polygon as a fan from its first vertex, without slivers.
void AppendFan(std::vector<Vertex>& out, const std::vector<Vertex>& polygon);

}  // namespace detail

}  // namespace infra::terrain_materials
