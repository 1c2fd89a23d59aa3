#pragma once
// A full-screen backdrop that stays the same from frame to frame: drawn once
// into a colour target and copied to the screen on the frames after it, until
// its content key or the screen's size changes. Under OpenGL the target is
// kept in the window's row order and channel order, so that a software
// rasteriser copies its memory instead of shading every pixel again. Main
// thread only.
#include <cstdint>

#include "raylib_core/raylib.h"

namespace infra::ui {

struct KeptBackdrop {
    RenderTexture2D target{};
    std::uint64_t content = 0;
    bool valid = false;   // the target holds the backdrop of `content`
    bool copied = false;  // the last frame was copied rather than drawn
    bool topDown = false; // the target holds its rows from the top, as the window does
    bool reportedFallback = false;
};

// Copies the backdrop of `content` to the screen, drawing it first with
// draw(context) into the kept target when it holds another; false, with
// nothing drawn, when the caller draws it itself: a scaled screen, a frame
// drawn into a target of its own, or no target to keep it in.
bool CopyKeptBackdrop(KeptBackdrop& kept, std::uint64_t content, void (*draw)(const void* context),
                      const void* context);
void UnloadKeptBackdrop(KeptBackdrop& kept);

namespace detail {
// Off: every backdrop is drawn, as a screen that cannot be copied draws it.
void SetKeptBackdropsEnabled(bool enabled);
}  // namespace detail

}  // namespace infra::ui
