// Synthetic keyboard and pointer input through the X server's test extension.
// Kept apart from raylib.h: Xlib declares its own Font type.
#pragma once

namespace zm_test {

class X11Injector {
public:
    X11Injector();
    ~X11Injector();
    X11Injector(const X11Injector &) = delete;
    X11Injector &operator=(const X11Injector &) = delete;

    bool ok() const { return display_ != nullptr; }
    void MovePointer(int rootX, int rootY);
    void Key(unsigned long keysym, bool down);
    void Button(unsigned int button, bool down);
    void Sync();
    // A plain window mapped above every other at root coordinates, kept out of
    // any window manager's hands; one at a time, closed by Uncover or the destructor.
    void Cover(int rootX, int rootY, int width, int height);
    void Uncover();

private:
    void *display_ = nullptr;
    unsigned long cover_ = 0;
};

}  // namespace zm_test
