#pragma once

// The test program's shared window, handed from test to test, with a vector
// map state per test that is released at the test's end, and a few helpers
// for drawing the terrain program directly.

#include <gtest/gtest.h>

#include "infra/render/terrain/vector_map.h"
#include "tests/raylib/display.h"
#include "tests/render/known_map.h"

namespace terrain_draw {

class TerrainWindowTest : public zm_test::WindowTest {
protected:
    // A new window is a new context, for which the software rasteriser starts
    // over; the map's own programs are still compiled per test, in its state.
    void SetUp() override { ASSERT_TRUE(zm_test::OpenSharedWindow(kWidth, kHeight, "test")); }

    void TearDown() override { infra::render_internal::UnloadVectorMap(state); }

    void Prepare(const application::MapDocument& doc) {
        infra::render_internal::PrepareVectorMap(state, doc.map, doc.visual);
    }

    infra::render_internal::VectorMapRenderState state;
};

// The rim shade rule: channel times factor, rounded.
inline unsigned char Shaded(unsigned char channel, float factor) {
    return static_cast<unsigned char>(static_cast<float>(channel) * factor + 0.5f);
}

inline Color RgbaColor(uint32_t rgba) {
    return Color{static_cast<unsigned char>(rgba >> 24), static_cast<unsigned char>(rgba >> 16),
                 static_cast<unsigned char>(rgba >> 8), static_cast<unsigned char>(rgba)};
}

inline Color Times(Color a, Color b) {
    auto m = [](unsigned char x, unsigned char y) {
        return static_cast<unsigned char>(static_cast<float>(x) * static_cast<float>(y) / 255.0f + 0.5f);
    };
    return Color{m(a.r, b.r), m(a.g, b.g), m(a.b, b.b), m(a.a, b.a)};
}

}  // namespace terrain_draw
