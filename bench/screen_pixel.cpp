#include "bench/screen_pixel.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace bench_display {

ScreenPixel::ScreenPixel() : display_(XOpenDisplay(nullptr)) {}

ScreenPixel::~ScreenPixel() {
    if (display_ != nullptr) XCloseDisplay(static_cast<::Display*>(display_));
}

long ScreenPixel::Read(int x, int y) {
    auto* display = static_cast<::Display*>(display_);
    if (display == nullptr) return -1;
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return -1;
    const long pixel = static_cast<long>(XGetPixel(image, 0, 0) & 0xFFFFFFul);
    XDestroyImage(image);
    return pixel;
}

}  // namespace bench_display
