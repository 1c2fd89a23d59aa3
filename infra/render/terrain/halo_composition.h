#pragma once

// Halo lights composed through their visibility masks: the background halo,
// dimmed and stopped by walls, drawn into the world target; and the exact
// halo surface, the light that reaches terrain surfaces scaled by 2^-64,
// which the terrain programs read.

#include <array>

#include "core/map_bounds.h"
#include "infra/render/terrain/vector_map_state.h"
#include "raylib_core/raylib.h"

namespace infra::render_internal {

inline constexpr float kBackgroundHaloFactor = 0.24f;

// The world bounds of the current projection's screen seen through camera.
core::MapBounds HaloView(Camera2D camera);

// The halo lights in view into the bound target, one quad each, 16 lights a
// draw with the batched program.
void DrawHaloGpuCache(VectorMapRenderState& state, Camera2D camera, bool surface);
// The static halo pass of the world frame.
void DrawStaticMapHalo(VectorMapRenderState& state, Camera2D camera);
// Re-rendered only when the screen, zoom, light field, cache or brazier gain
// changed, or the camera moved past the surface's margin.
void PrepareExactHaloSurface(VectorMapRenderState& state, Camera2D camera);

struct ExactHaloSize {
    int width = 1;
    int height = 1;
};
// The surface for a screen of w x h, margin aside: at most 4096 a side and 4,194,304
// pixels, never above the render scale.
ExactHaloSize ExactHaloSurfaceSize(int w, int h, double renderScale);

// Whether the terrain may sample the surface, and its texture (id 0 when not).
bool ExactHaloReady(const VectorMapRenderState& state);
Texture2D ExactHaloTexture(const VectorMapRenderState& state);
// Where the frame prepared last reads the surface: (origin, extent) in window
// pixels for texture((gl_FragCoord.xy - origin) / extent); zeros when not ready.
std::array<float, 4> ExactHaloSampleRect(const VectorMapRenderState& state);

}  // namespace infra::render_internal
