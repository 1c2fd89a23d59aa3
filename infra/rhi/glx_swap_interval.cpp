#include "infra/rhi/glx_swap_interval.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#define GLFW_EXPOSE_NATIVE_GLX
#include <GLFW/glfw3native.h>
#include <GL/glx.h>
#include <GL/glxext.h>

namespace infra::render_internal {

std::optional<int> QueryGlxSwapInterval(GLFWwindow *window) {
    if (window == nullptr || glfwGetCurrentContext() != window) return std::nullopt;
    if (!glfwExtensionSupported("GLX_EXT_swap_control")) return std::nullopt;
    Display *display = glfwGetX11Display();
    const GLXWindow drawable = glfwGetGLXWindow(window);
    if (display == nullptr || drawable == 0) return std::nullopt;
    unsigned int interval = 0;
    glXQueryDrawable(display, drawable, GLX_SWAP_INTERVAL_EXT, &interval);
    return static_cast<int>(interval);
}

void SyncWindowSystem() {
    Display *display = glfwGetX11Display();
    if (display != nullptr) XSync(display, False);
}

}  // namespace infra::render_internal
