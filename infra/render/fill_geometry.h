#pragma once

// The terrain's interior: every visible shape as triangles, grouped into
// draw chunks by what their pixels depend on (surface image, tiling,
// 512-unit cell, material, rotation) and, for stone and spike materials, per
// shape; death and teleport areas also get a thin contour strip. Plain CPU
// arrays in mesh order, equal for equal inputs.

#include <cstdint>
#include <vector>

#include "application/map_visual.h"
#include "core/game_map.h"
#include "infra/render/vector_map_chunk.h"

namespace infra::render_internal {

// Side of the square cells that bound a shared chunk.
inline constexpr float kFillCellSize = 512.0f;
// Width of the strip along the outline of death and teleport areas.
inline constexpr float kContourWidth = 1.25f;

struct FillGeometry {
    uint64_t shapeCount = 0;
    std::vector<VectorMapChunk> chunks;
    std::vector<float> positions;  // x, y, 0 per vertex
    std::vector<float> texcoords;  // u, v per vertex
    std::vector<float> receivers;  // the receiver shape index per vertex, -1 for none
    std::vector<uint8_t> colors;   // r, g, b, a per vertex
    // Each shape's surface, one per shape index, for drawing chunk by chunk.
    std::vector<application::MapSurface> shapeSurfaces;
};

// Stone-faced shapes come out as one chunk each: they are cut into stone
// pages only once a stone layout exists for them.
FillGeometry BuildFillGeometry(const core::GameMap& map, const application::MapVisual& visual);

}  // namespace infra::render_internal
