#pragma once

// The colour a shape's fill and its surface-textured bands are drawn with.

#include <cstdint>

#include "application/map_visual.h"
#include "core/map_shape.h"

namespace infra::terrain_surfaces {

// 0xRRGGBBAA: the surface tint with its alpha scaled by the opacity, times
// the shape's base colour (or its kind's colour when the base is 0), except
// where an image or a stone face shows the tint by itself.
uint32_t SurfaceColor(const core::MapShape& shape, const application::ShapeAppearance& appearance);

}  // namespace infra::terrain_surfaces
