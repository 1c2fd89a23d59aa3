#include "tests/raylib/x11_inject.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace zm_test {

X11Injector::X11Injector() : display_(XOpenDisplay(nullptr)) {}

X11Injector::~X11Injector() {
    if (display_ == nullptr) return;
    Uncover();
    XCloseDisplay((Display *)display_);
}

void X11Injector::MovePointer(int rootX, int rootY) {
    XTestFakeMotionEvent((Display *)display_, -1, rootX, rootY, 0);
    XFlush((Display *)display_);
}

void X11Injector::Key(unsigned long keysym, bool down) {
    Display *d = (Display *)display_;
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, (KeySym)keysym), down ? True : False, 0);
    XFlush(d);
}

void X11Injector::Button(unsigned int button, bool down) {
    XTestFakeButtonEvent((Display *)display_, button, down ? True : False, 0);
    XFlush((Display *)display_);
}

void X11Injector::Sync() { XSync((Display *)display_, False); }

void X11Injector::Cover(int rootX, int rootY, int width, int height) {
    Display *d = (Display *)display_;
    Uncover();
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel(d, DefaultScreen(d));
    const Window w = XCreateWindow(d, DefaultRootWindow(d), rootX, rootY, (unsigned)width, (unsigned)height, 0,
                                   CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel,
                                   &attributes);
    XMapRaised(d, w);
    XSync(d, False);
    cover_ = w;
}

void X11Injector::Uncover() {
    if (cover_ == 0) return;
    XDestroyWindow((Display *)display_, (Window)cover_);
    XSync((Display *)display_, False);
    cover_ = 0;
}

}  // namespace zm_test
