// Lines read off a grabbed screen: the window tests and the client benchmark
// look for the same drawn lines.
#pragma once

#include <algorithm>

#include "raylib_core/raylib.h"
#include "tests/raylib/x11_inject.h"

namespace zm_test {

// The longest run of neighbouring columns of the rectangle that each hold a
// pixel `keep` accepts: a line across the rectangle, where scattered dots
// give short runs.
inline int LongestRun(const ScreenImage& image, Rectangle rect, bool (*keep)(int, int, int)) {
    int longest = 0, run = 0;
    for (int x = std::max(0, (int)rect.x); x < std::min(image.width, (int)(rect.x + rect.width)); ++x) {
        bool hit = false;
        for (int y = std::max(0, (int)rect.y); y < std::min(image.height, (int)(rect.y + rect.height)) && !hit; ++y) {
            int r = 0, g = 0, b = 0;
            image.Pixel(x, y, r, g, b);
            hit = keep(r, g, b);
        }
        run = hit ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

}  // namespace zm_test
