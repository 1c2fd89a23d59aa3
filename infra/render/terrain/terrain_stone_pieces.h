#pragma once

// Stone-faced shapes are drawn page by page: the fill chunk of each shape
// with a stone layout is replaced by one chunk per stone page it touches,
// textured over that page.

#include "infra/render/fill_geometry.h"
#include "infra/render/terrain/vector_map_state.h"

namespace infra::render_internal {

// Cuts the per-shape fill chunks of shapes whose stone descriptor has a
// layout along its page borders, in place, and records the drawn pieces in
// the state. Chunks of other shapes keep their vertices and order.
void CutTerrainStonePages(VectorMapRenderState& state, FillGeometry& fill);

}  // namespace infra::render_internal
