#pragma once

// The window of a drawing benchmark: a private Xvfb, llvmpipe on eight
// threads unless LP_NUM_THREADS says otherwise, and the drawing library's
// window on it. False, with the display stopped, when either cannot start.

#include <cstdio>
#include <cstdlib>

#include "bench/private_display.h"
#include "raylib_core/raylib.h"

namespace bench_display {

inline bool OpenBenchWindow(Display& display, int width, int height, const char* title) {
    if (!StartDisplay(&display)) {
        std::fprintf(stderr, "%s: no private display (Xvfb)\n", title);
        return false;
    }
    setenv("DISPLAY", display.name.c_str(), 1);
    setenv("LP_NUM_THREADS", "8", 0);
    SetTraceLogLevel(LOG_WARNING);
    InitWindow(width, height, title);
    if (IsWindowReady()) return true;
    StopDisplay(&display);
    return false;
}

}  // namespace bench_display
