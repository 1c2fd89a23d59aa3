// Synthetic keyboard and pointer input through the X server's test extension.
// Kept apart from raylib.h: Xlib declares its own Font type.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zm_test {

// The root window's pixels, one 0xXXRRGGBB word each (the top byte unused),
// rows from the top: the layout of the usual 24-bit X screen, so a grab
// copies rows whole.
struct ScreenImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    void Pixel(int x, int y, int &r, int &g, int &b) const {
        const uint32_t p = pixels[static_cast<size_t>(y) * width + x];
        r = static_cast<int>((p >> 16) & 0xff);
        g = static_cast<int>((p >> 8) & 0xff);
        b = static_cast<int>(p & 0xff);
    }
    // 8-bit RGB rows from the top, as image files take them.
    std::vector<uint8_t> Rgb() const {
        std::vector<uint8_t> rgb(pixels.size() * 3);
        const uint32_t *in = pixels.data();
        uint8_t *out = rgb.data();
        for (size_t i = 0; i < pixels.size(); ++i, out += 3) {
            out[0] = static_cast<uint8_t>(in[i] >> 16);
            out[1] = static_cast<uint8_t>(in[i] >> 8);
            out[2] = static_cast<uint8_t>(in[i]);
        }
        return rgb;
    }
};

class X11Injector {
public:
    X11Injector();
    ~X11Injector();
    X11Injector(const X11Injector &) = delete;
    X11Injector &operator=(const X11Injector &) = delete;

    bool ok() const { return display_ != nullptr; }
    void MovePointer(int rootX, int rootY);
    // Moves the pointer by a distance, as a mouse does: a captured cursor reads it as motion.
    void MovePointerBy(int dx, int dy);
    void Key(unsigned long keysym, bool down);
    void Button(unsigned int button, bool down);
    void Sync();
    // A plain window mapped above every other at root coordinates, kept out of
    // any window manager's hands; one at a time, closed by Uncover or the destructor.
    void Cover(int rootX, int rootY, int width, int height);
    void Uncover();
    // Gives the keyboard focus to no window, or back to the one under the
    // pointer (the server's default without a window manager).
    void DropFocus();
    void FocusUnderPointer();
    // Reads what the screen shows now; false when the server refuses.
    bool GrabScreen(ScreenImage &image);
    // Asks the top-level window titled `title` to close as a window manager
    // would (WM_DELETE_WINDOW); false when no such window is mapped.
    bool RequestClose(const std::string &title);
    // The size of the mapped top-level window titled `title`; false when none is mapped.
    bool WindowSize(const std::string &title, int &width, int &height);
    // How many times something was drawn to the screen since the first call
    // (each present of a program's frame counts at least once), from the
    // server's damage reports; -1 when the server has no damage extension.
    long ScreenUpdates();

private:
    void *display_ = nullptr;
    unsigned long cover_ = 0;
    unsigned long damage_ = 0;
    int damageEvent_ = -1;
    long updates_ = 0;
};

}  // namespace zm_test
