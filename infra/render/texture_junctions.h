#pragma once

// Seams between surfaces: where overlapping or touching solid shapes show
// different images, each side of the seam gets a material band on the shape
// whose surface is on top there, as the open outline does. Surface priority:
// only shapes with a positive opacity count; the greater image name is on
// top (byte-wise), and between equal names the greater shape index.

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "application/map_visual.h"
#include "core/game_map.h"
#include "core/vec2.h"
#include "infra/maps/rims/exposed_edges.h"
#include "infra/maps/rims/neighbor_index.h"
#include "infra/render/terrain_materials.h"

namespace infra::terrain_materials {

// Per owner shape, ascending: the seam pieces it shows on its +n side, in
// discovery order, each directed piece once per owner.
std::map<int32_t, std::vector<map_rims::Edge>> TextureJunctions(const core::GameMap& map,
                                                                const application::MapVisual& visual,
                                                                const map_rims::NeighborIndex& index);

namespace detail {

// Appends the parts of the triangle that lie on shape `shape` and under no
// neighbour whose surface name is strictly greater.
void AppendJunctionTriangle(std::vector<Vertex>& out, const std::array<Vertex, 3>& triangle,
                            const core::GameMap& map, const application::MapVisual& visual,
                            const map_rims::NeighborIndex& index, int shape);

// Replaces `triangles` (whole triangles) by their parts outside the convex
// `region` (at least three points, either winding).
void SubtractRegion(std::vector<Vertex>& triangles, const std::vector<core::Vec2>& region);

}  // namespace detail

}  // namespace infra::terrain_materials
