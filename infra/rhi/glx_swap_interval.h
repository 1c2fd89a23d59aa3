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

}  // namespace infra::render_internal
