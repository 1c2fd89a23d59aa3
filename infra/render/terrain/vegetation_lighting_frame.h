#pragma once

// The foliage's share of the frame's lights: the point lights and the
// occupancy grid (or shadow map) that stops them, copied once per world pass
// for the vegetation light receiver, and the lit draw of a replaced decor layer.

#include "application/map_visual.h"
#include "infra/render/terrain/point_lights.h"
#include "infra/render/terrain/vector_map_state.h"
#include "raylib_core/raylib.h"

namespace infra::render_internal {

struct DecorReceiverParameters;
struct VegetationLightingStyle;

// Refills the visual-layer state's vegetation lighting frame.
void FillVegetationLightingFrame(VectorMapRenderState& state, const PointLightData& lights);

// The style of a layer's own decor sprites: its light and atmosphere when
// the layer takes decor light (`receiver` then holds them), straight alpha,
// the leaves' pale green glow, its strength set item by item (none to begin
// with).
VegetationLightingStyle VegetationSpriteStyle(const DecorReceiverParameters* receiver);

// A baked vegetation layer's style: as the sprites', with premultiplied pages
// whose vertex alpha is the emission mask, glowing at the plant `emission`.
VegetationLightingStyle VegetationLayerStyle(const DecorReceiverParameters* receiver, float emission);

}  // namespace infra::render_internal
