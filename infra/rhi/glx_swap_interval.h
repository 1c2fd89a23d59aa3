// The swap interval GLX reports for a GLFW window's drawable. Kept apart
// from the drawing library's headers, whose type names X11's clash with.
#pragma once

#include <optional>

struct GLFWwindow;

namespace infra::render_internal {

// Empty unless the window's context is current and the driver reports
// GLX_EXT_swap_control.
std::optional<int> QueryGlxSwapInterval(GLFWwindow *window);

// Returns once the X server has handled every request the window's display
// connection sent so far (nothing without an X11 display).
void SyncWindowSystem();

// True when the GLFW window's X visual takes 32-bit words laid out blue,
// green, red and a pad byte in memory, as a B8G8R8A8 image lies.
bool WindowTakesBgrx(GLFWwindow *window);

// Puts width x height such pixels, rows `stride` bytes apart, into the window
// and returns once the X server has them on the screen, with the window's
// size as the server has it then; false when there is no X11 window.
bool PutWindowPixels(GLFWwindow *window, const void *pixels, unsigned width, unsigned height, unsigned stride,
                     unsigned &windowWidth, unsigned &windowHeight);

}  // namespace infra::render_internal
