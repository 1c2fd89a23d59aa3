#pragma once

// One draw range of a terrain mesh (fill, rim or material band), written by
// the geometry builders and read by whoever draws or culls the terrain.

#include <cstdint>
#include <string>
#include <vector>

#include "core/map_bounds.h"

namespace infra::render_internal {

struct VectorMapChunk {
    int32_t first = 0;  // first vertex in the mesh
    int32_t count = 0;  // vertices, a multiple of 3
    core::MapBounds bounds;  // of the chunk's vertices
    std::string material;    // image asset the chunk samples; empty for none
    bool tiled = false;      // the image repeats, else it is clamped
    // The shape index for fills built per shape (stone or spike), else -1.
    int32_t batchShape = -1;
    int32_t shape = -1;  // whose appearance and lighting the chunk uses, or -1
    int32_t layer = -1;  // rims: 0 backing band, 1 rim band; -1 for the rest
    int32_t stonePage = -1;
    // Every map shape with triangles in the range, ascending; a merged chunk
    // lists several, so the render debug can mark each shape it drew.
    std::vector<int32_t> shapes;
};

}  // namespace infra::render_internal
