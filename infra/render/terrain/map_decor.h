#pragma once

// The decor of one plane of the visual layer, drawn layer by layer: each
// visible layer through its own parallax camera, its sprites in map order,
// then its drawings. Beside it the small helpers other passes share.

#include <cstdint>

#include "application/map_visual.h"
#include "infra/render/terrain/vector_map_state.h"
#include "raylib_core/raylib.h"

namespace infra::render_internal {

// A map colour (0xRRGGBBAA) as a draw colour, its alpha scaled by `factor`
// clamped to 0..1 and truncated.
Color VisualColor(uint32_t rgba, float factor);
inline Color VisualColor(uint32_t rgba) { return VisualColor(rgba, 1.0f); }

struct DecorBounds {
    float minX = 0.0f;
    float minY = 0.0f;
    float maxX = 0.0f;
    float maxY = 0.0f;
};

// The world box of a decor sprite as drawn, with 12 units to spare: a
// swaying sprite may turn any way, so it gets half its diagonal on both axes.
DecorBounds SpriteBounds(const application::MapDecor& decor);

// The four vertices of one textured quad into the current batch; the caller
// has begun quads and set the texture.
void Quad(Rectangle r);

// Whether a layer's name marks it as atmosphere, which fogs and blends as such.
bool IsAtmosphereLayer(const application::DecorLayer& layer);

// Draws the decor of one plane: every visible layer of the plane in map
// order (on-request layers only when asked, at half opacity), each through
// the camera with its target scaled by the layer's parallax: its sprites,
// its brazier fires, then its drawings. `time` is the scene time in seconds.
// Blending, 2D mode and face culling are as they were afterwards.
void DrawMapDecor(MapVisualRenderState& state, const application::MapVisual& visual, Camera2D camera,
                  application::LayerPlane plane, float time, bool onRequestLayers);

// Counts a drawing as drawn this frame, once, while render-debug collection
// is on: one of at least 3 points when closed and filled, else 2.
void MarkDrawingDrawn(MapVisualRenderState& state, const application::MapVisual& visual, uint64_t index);

// Brings the decor index (each layer's items in map order) up to date with
// the visual's decor items; rebuilt only when their layer ids changed.
void UpdateDecorIndex(MapVisualRenderState& state, const application::MapVisual& visual);

}  // namespace infra::render_internal
