#pragma once
// The blurred capture of the game frame that the pause overlay lies on. The
// paused frame captures and blurs its world just before the overlay and
// lowers `ready` just after it, so only that overlay draws the picture; the
// targets are kept from frame to frame. Main thread only.
#include <array>

#include "raylib_core/raylib.h"

namespace infra::render_internal {

inline constexpr int kPauseBlurSteps = 3;

struct PauseBackdrop {
    RenderTexture capture{};  // the frame as drawn, at its size
    // Each a half of the one before; the last is the softened picture.
    std::array<RenderTexture, kPauseBlurSteps> steps{};
    bool blurEnabled = true;
    bool targetsValid = false;
    bool ready = false;            // the blurred picture is this frame's
};

PauseBackdrop& GetPauseBackdrop();
// The texture to draw under the overlay, or null when there is none this frame.
const Texture* ReadyPauseBackdrop();

}  // namespace infra::render_internal
