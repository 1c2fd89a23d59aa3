#pragma once

// What lies behind everything in the world: a vertical gradient, dithered
// so that its slow ramp shows no bands, and the map's own image over it.

#include "application/map_visual.h"
#include "infra/render/terrain/vector_map_state.h"
#include "raylib_core/raylib.h"

namespace infra::render_internal {

inline constexpr Color kDefaultBackgroundTop{12, 19, 36, 255};
inline constexpr Color kDefaultBackgroundBottom{23, 36, 58, 255};

// The whole screen from `top` at the first row to `bottom` at the last,
// through the state's gradient program; the program is tried once per state
// and the plain gradient rectangle stands in when it does not build.
void DrawSmoothBackground(MapVisualRenderState& state, Color top, Color bottom);

// The backdrop of a map without a background of its own.
void DrawDefaultWorldBackground(MapVisualRenderState& state);

// With the map's background on: its gradient, then its image stretched over
// the screen when the image loads. Nothing otherwise.
void DrawMapBackground(MapVisualRenderState& state, const application::MapVisual& visual);

// Releases the gradient program; the next draw tries it again.
void UnloadMapBackground(MapVisualRenderState& state);

}  // namespace infra::render_internal
