#pragma once
// One pixel of the X server's screen through a connection of its own, kept
// apart from the drawing library's headers, whose names Xlib's macros take.

namespace bench_display {

class ScreenPixel {
public:
    ScreenPixel();  // the display DISPLAY names
    ~ScreenPixel();
    ScreenPixel(const ScreenPixel&) = delete;
    ScreenPixel& operator=(const ScreenPixel&) = delete;

    bool ok() const { return display_ != nullptr; }
    // The colour at (x, y) of the root window as 0xRRGGBB; -1 when unread.
    long Read(int x, int y);

private:
    void* display_ = nullptr;
};

}  // namespace bench_display
