#pragma once
// The home backdrop picture. Main thread only, inside a frame.
#include "raylib_core/raylib.h"

namespace infra::render_internal {

// Draws the picture's source rectangle into the destination in the tint.
// `view` is the visible screen rectangle and `time` the animation time for
// the animated drawing; no scenery shader is loaded yet, so the picture
// draws as a plain textured quad whether animated or not.
void DrawHomeScenery(Texture2D texture, Rectangle source, Rectangle destination, Rectangle view, float time,
                     bool animated, Color tint);

}  // namespace infra::render_internal
