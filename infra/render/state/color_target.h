#pragma once

// Off-screen colour targets for captures and passes that never test depth.

#include "raylib_core/raylib.h"

namespace infra::render_internal {

// A colour-only RGBA8 target, or the drawing library's ordinary render
// texture (with a depth buffer) when that cannot be made. Its colour texture
// id is 0 when neither could be made.
RenderTexture LoadColorTarget(int width, int height);

// A colour-only target in the window's channel order (blue first), for a
// picture that is copied to the window whole; the ordinary RGBA8 colour target
// under a native device or when it cannot be made.
RenderTexture LoadWindowOrderTarget(int width, int height);

}  // namespace infra::render_internal
