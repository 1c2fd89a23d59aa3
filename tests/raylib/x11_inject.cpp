/*
 * Drives an X display for window tests: it fakes input, moves the focus, covers part of the
 * screen, and reads back pixels, window sizes and a count of drawings. The methods share the one
 * connection opened by the constructor, and here only the destructor tests it for null, so a
 * caller checks ok() first. The input methods just flush their requests; Sync waits until the
 * server has handled them. The title lookups walk the window tree with X errors ignored for that
 * time.
 */
#include "tests/raylib/x11_inject.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <dlfcn.h>

#include <cstring>

namespace zm_test {

X11Injector::X11Injector() : display_(XOpenDisplay(nullptr)) {}

X11Injector::~X11Injector() {
    if (display_ == nullptr) return;
    Uncover();
    XCloseDisplay((Display *)display_);
}

void X11Injector::MovePointer(int rootX, int rootY) {
    // Screen -1 stands for the screen the pointer is on. Without the flush the request could wait
    // in Xlib's buffer.
    XTestFakeMotionEvent((Display *)display_, -1, rootX, rootY, 0);
    XFlush((Display *)display_);
}

void X11Injector::MovePointerBy(int dx, int dy) {
    XTestFakeRelativeMotionEvent((Display *)display_, dx, dy, 0);
    XFlush((Display *)display_);
}

// Only the physical key is faked, with no modifiers: XK_a and XK_A normally give the same keycode,
// so a caller presses Shift as a key of its own. A press needs a matching call with down false, or
// the server goes on holding the key.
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

// The damage extension's two calls, from its library at run time: only its
// runtime is installed, without headers.
long X11Injector::ScreenUpdates() {
    Display *d = (Display *)display_;
    // A negative event number means the reports are not set up yet. Each failure below returns
    // with it still negative, so the next call tries again.
    if (damageEvent_ < 0) {
        void *library = dlopen("libXdamage.so.1", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) return -1;
        using Query = Bool (*)(Display *, int *, int *);
        using Create = unsigned long (*)(Display *, Drawable, int);
        const auto query = reinterpret_cast<Query>(dlsym(library, "XDamageQueryExtension"));
        const auto create = reinterpret_cast<Create>(dlsym(library, "XDamageCreate"));
        int eventBase = 0, errorBase = 0;
        if (query == nullptr || create == nullptr || !query(d, &eventBase, &errorBase)) return -1;
        constexpr int kReportRawRectangles = 0;  // one report per drawing, never merged
        damage_ = create(d, DefaultRootWindow(d), kReportRawRectangles);
        damageEvent_ = eventBase;  // XDamageNotify is the extension's first event
        XSync(d, False);
    }
    XSync(d, False);
    // Drains the whole queue and counts only damage events. The total carries over between calls,
    // so a caller compares two readings: 5 and then 8 means three more reports.
    while (XPending(d) > 0) {
        XEvent event;
        XNextEvent(d, &event);
        if (event.type == damageEvent_) ++updates_;
    }
    return updates_;
}

void X11Injector::Cover(int rootX, int rootY, int width, int height) {
    Display *d = (Display *)display_;
    // The old cover goes first, since cover_ has room for one window id and the old one would be
    // lost.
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

void X11Injector::DropFocus() {
    XSetInputFocus((Display *)display_, None, RevertToNone, CurrentTime);
    XSync((Display *)display_, False);
}

void X11Injector::FocusUnderPointer() {
    XSetInputFocus((Display *)display_, PointerRoot, RevertToPointerRoot, CurrentTime);
    XSync((Display *)display_, False);
}

bool X11Injector::GrabScreen(ScreenImage &image) {
    Display *d = (Display *)display_;
    XWindowAttributes root{};
    XGetWindowAttributes(d, DefaultRootWindow(d), &root);
    XImage *shot = XGetImage(d, DefaultRootWindow(d), 0, 0, (unsigned)root.width, (unsigned)root.height, AllPlanes,
                             ZPixmap);
    if (shot == nullptr) return false;
    image.width = root.width;
    image.height = root.height;
    image.pixels.resize(static_cast<size_t>(root.width) * root.height);
    // The usual 24-bit screen already holds these words (its top byte is
    // padding, never read): its rows are copied whole. Reading every pixel
    // apart took most of a window test's own processor time, at every look
    // at the screen.
    const bool words = shot->bits_per_pixel == 32 && shot->byte_order == LSBFirst &&
                       __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ && shot->red_mask == 0xff0000 &&
                       shot->green_mask == 0xff00 && shot->blue_mask == 0xff;
    for (int y = 0; y < root.height; ++y) {
        // Rows in the X image lie bytes_per_line apart, which may include padding, while the
        // output is packed, so the two offsets are worked out separately.
        uint32_t *out = image.pixels.data() + static_cast<size_t>(y) * root.width;
        if (words) {
            std::memcpy(out, shot->data + static_cast<size_t>(y) * shot->bytes_per_line,
                        static_cast<size_t>(root.width) * 4);
            continue;
        }
        for (int x = 0; x < root.width; ++x) {
            const unsigned long p = XGetPixel(shot, x, y);
            out[x] = (uint32_t)((p & shot->red_mask) >> 16) << 16 | (uint32_t)((p & shot->green_mask) >> 8) << 8 |
                     (uint32_t)(p & shot->blue_mask);
        }
    }
    XDestroyImage(shot);
    return true;
}

namespace {

// Windows come and go while the tree is walked (a program closing its own);
// a request on one that is gone is no failure of the walk.
int IgnoreXError(Display *, XErrorEvent *) { return 0; }

// Searches depth first, testing a window before its children, and stops at the first exact match.
// It goes below the top level because a window manager may put a program's window inside a frame
// of its own. Returns 0 when nothing matches or the parent has gone.
Window FindTitled(Display *d, Window parent, const std::string &title) {
    Window root = 0, up = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, parent, &root, &up, &children, &count)) return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && found == 0; ++i) {
        char *name = nullptr;
        if (XFetchName(d, children[i], &name) && name != nullptr) {
            if (title == name) found = children[i];
            XFree(name);
        }
        if (found == 0) found = FindTitled(d, children[i], title);
    }
    if (children != nullptr) XFree(children);
    return found;
}

}  // namespace

bool X11Injector::WindowSize(const std::string &title, int &width, int &height) {
    Display *d = (Display *)display_;
    // The error handler is process-wide, and errors arrive late. This sync lets those of earlier
    // requests reach the old handler, and the one before the restore brings in the walk's own
    // while they are still ignored.
    XSync(d, False);
    XErrorHandler previous = XSetErrorHandler(IgnoreXError);
    const Window w = FindTitled(d, DefaultRootWindow(d), title);
    XWindowAttributes attributes{};
    const bool found = w != 0 && XGetWindowAttributes(d, w, &attributes) && attributes.map_state == IsViewable;
    XSync(d, False);
    XSetErrorHandler(previous);
    if (!found) return false;
    width = attributes.width;
    height = attributes.height;
    return true;
}

bool X11Injector::RequestClose(const std::string &title) {
    Display *d = (Display *)display_;
    XSync(d, False);
    XErrorHandler previous = XSetErrorHandler(IgnoreXError);
    const Window w = FindTitled(d, DefaultRootWindow(d), title);
    XSync(d, False);
    if (w == 0) {
        XSetErrorHandler(previous);
        return false;
    }
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = w;
    event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the message goes to the client that created the window. The result
    // says only that it was sent: the window may still be open on return.
    XSendEvent(d, w, False, NoEventMask, &event);
    XSync(d, False);
    XSetErrorHandler(previous);
    return true;
}

}  // namespace zm_test
