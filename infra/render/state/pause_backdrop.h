#pragma once
// The blurred frame the pause overlay lies on: the renderer's framebuffer blur
// of the paused frame's world, raised `ready` just before the overlay and
// lowered just after it, so only that overlay draws the picture. Main thread only.

#include "raylib_core/raylib.h"

namespace infra::render_internal {

struct PauseBackdrop {
    bool blurEnabled = true;
    bool ready = false;  // the blurred picture is this frame's
};

PauseBackdrop& GetPauseBackdrop();
// The texture to draw under the overlay, or null when there is none this frame.
const Texture* ReadyPauseBackdrop();

}  // namespace infra::render_internal
