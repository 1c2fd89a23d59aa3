#include "infra/rhi/glx_swap_interval.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#define GLFW_EXPOSE_NATIVE_GLX
#include <GLFW/glfw3native.h>
#include <GL/glx.h>
#include <GL/glxext.h>
#include <X11/Xutil.h>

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

bool WindowTakesBgrx(GLFWwindow *window) {
    Display *display = glfwGetX11Display();
    if (display == nullptr || window == nullptr) return false;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, glfwGetX11Window(window), &attributes) == 0) return false;
    const Visual *visual = attributes.visual;
    if (attributes.depth != 24 || visual == nullptr || visual->c_class != TrueColor || visual->red_mask != 0xff0000 ||
        visual->green_mask != 0xff00 || visual->blue_mask != 0xff || ImageByteOrder(display) != LSBFirst)
        return false;
    // Depth 24 must be stored as 32 bits a pixel.
    int count = 0;
    XPixmapFormatValues *formats = XListPixmapFormats(display, &count);
    bool words = false;
    for (int i = 0; i < count; ++i) words = words || (formats[i].depth == 24 && formats[i].bits_per_pixel == 32);
    if (formats != nullptr) XFree(formats);
    return words;
}

bool PutWindowPixels(GLFWwindow *window, const void *pixels, unsigned width, unsigned height, unsigned stride,
                     unsigned &windowWidth, unsigned &windowHeight) {
    Display *display = glfwGetX11Display();
    if (display == nullptr || window == nullptr || pixels == nullptr) return false;
    const Window target = glfwGetX11Window(window);
    // Xlib cuts the image into requests the server takes as they come: one
    // request of the whole frame had it gather megabytes before drawing any.
    XImage *image = XCreateImage(display, DefaultVisual(display, DefaultScreen(display)), 24, ZPixmap, 0,
                                 static_cast<char *>(const_cast<void *>(pixels)), width, height, 32,
                                 static_cast<int>(stride));
    if (image == nullptr) return false;
    const GC gc = XCreateGC(display, target, 0, nullptr);
    // The server holds other clients' requests between the pieces, so that
    // none of them, a screen capture or a compositor, sees a frame half put.
    XGrabServer(display);
    XPutImage(display, target, gc, image, 0, 0, 0, 0, width, height);
    XUngrabServer(display);
    XFreeGC(display, gc);
    image->data = nullptr;  // the caller's pixels
    XDestroyImage(image);
    // One round trip: the server has drawn the frame, and says the window's size.
    Window root = 0;
    int x = 0, y = 0;
    unsigned border = 0, depth = 0;
    return XGetGeometry(display, target, &root, &x, &y, &windowWidth, &windowHeight, &border, &depth) != 0;
}

void SyncWindowSystem() {
    Display *display = glfwGetX11Display();
    if (display != nullptr) XSync(display, False);
}

}  // namespace infra::render_internal
