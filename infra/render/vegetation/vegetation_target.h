#pragma once

// The render targets of the vegetation cache and their binding for baking.

#include "raylib_core/raylib.h"

namespace infra::render_internal {

// A colour-only target of the pixel format: one level, bilinear, clamped, no
// depth. All zero when the texture, the framebuffer or its completeness fails.
RenderTexture Target(int width, int height, int pixelFormat);

namespace vegetation {

// Binds `target` for drawing into its top-left width x height pixels with a
// top-left origin, as BeginTextureMode would for a target of that size. It
// neither clears nor touches the scissor: callers do both.
void TargetMode(RenderTexture target, int width, int height);

}  // namespace vegetation
}  // namespace infra::render_internal
