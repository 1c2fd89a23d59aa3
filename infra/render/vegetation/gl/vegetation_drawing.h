#pragma once

// The baked vegetation of one decor layer drawn in place of its moss and plant
// decor: static tiles as rectangles of their atlas pages, moving tiles as
// wind-deformed patches prepared on the render workers, and on contact layers
// the moving shadows first, through the receiver program that keeps them on stone.

#include <cstdint>

#include "raylib_core/raylib.h"

namespace application {
struct MapVisual;
}

namespace infra::render_internal {

struct MapVisualRenderState;
struct Tile;

// False when the map has no vegetation cache or the layer is not one it
// replaces: the caller draws the layer's decor. True otherwise, also while
// the cache still bakes (nothing is drawn then). `lit` tells that the
// vegetation lighting program is bound; `resume` is the program to begin
// again after the shadows (id 0: none). Call inside the layer's 2D mode.
// The profiler records its steps under the current decor plane, terrain only.
bool DrawVegetationCache(MapVisualRenderState& state, const application::MapVisual& visual, uint32_t layer,
                         Vector2 viewMin, Vector2 viewMax, float time, bool lit, Shader resume = Shader{});

// World units a tile may reach beyond its rectangle when drawn: 7 for a still
// tile, 2.1 x sway + 12 (at least 19) for a moving one.
float VegetationDrawMargin(const Tile& tile);
bool VegetationTileVisible(const Tile& tile, Vector2 viewMin, Vector2 viewMax);
// The vertex colour that names a receiver to the receiver program.
Color ReceiverColour(int32_t receiver);
// The W x H texels at a bordered cell's top-left in a page stored bottom-up.
Rectangle PageSource(Vector2 cell, int32_t width, int32_t height, int32_t pageHeight);

}  // namespace infra::render_internal
