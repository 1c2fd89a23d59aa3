// The renderer's own count of GPU draw calls, for the tests that check how
// many a frame issues.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "raylib_core/rlgl.h"

namespace zm_test {

inline uint64_t DrawCalls() {
    unsigned long long values[5] = {};  // draws, triangles, vertices, binds, uploads
    EXPECT_EQ(ZelmoranReadRenderCounters(values, 5), 1);
    return values[0];
}

}  // namespace zm_test
