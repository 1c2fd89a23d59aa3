// A shed leaf drawn under a private Xvfb lands where its closed-form motion
// puts it at the chosen time.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "infra/render/terrain/vegetation_reaction_effects.h"
#include "raylib_core/rlgl.h"
#include "tests/raylib/display.h"

namespace vegetation_reaction_test {
namespace {

namespace ri = infra::render_internal;
using VegetationReactionLeavesWindow = zm_test::WindowTest;

TEST_F(VegetationReactionLeavesWindow, AShedLeafIsDrawnWhereItsMotionPutsItAtTheChosenTime) {
    auto state = std::make_shared<ri::VegetationReactionState>();
    ri::ShedLeaf leaf;
    leaf.origin = {50.0f, 40.0f};
    leaf.velocity = {20.0f, -40.0f};
    leaf.fall = 56.0f;
    leaf.phase = 0.7f;
    leaf.spin = 1.0f;
    leaf.size = 3.0f;
    leaf.lifetime = 1.8f;
    leaf.spawnTime = 1.0f;
    leaf.color = {240, 200, 40, 255};
    state->leaves[0] = leaf;
    state->effectsEnabled = true;
    state->sceneTime = 1.4f;

    // Where the leaf is 0.4 s after its release: the push dies away
    // while it sways; gravity pulls it back down.
    const float t = 0.4f;
    const float x = 50.0f + (1.0f - std::exp(-1.5f * t)) * 20.0f / 1.5f + 1.6f * (std::sin(9.0f * t + 0.7f) - std::sin(0.7f));
    const float y = 40.0f + 28.0f * t * t - 40.0f * t;
    Camera2D camera{};
    camera.zoom = 8.0f;
    camera.target = {x, y};
    camera.offset = {kWidth * 0.5f, kHeight * 0.5f};

    BeginDrawing();
    ClearBackground(BLACK);
    BeginMode2D(camera);
    ri::DrawVegetationReactionLeaves(state, Rectangle{x - 20.0f, y - 15.0f, 40.0f, 30.0f});
    EndMode2D();
    Image shot = Capture();
    EndDrawing();

    const Color centre = zm_test::PixelAt(shot, kWidth / 2, kHeight / 2);
    EXPECT_GE(centre.r, 170);
    EXPECT_GE(centre.g, 140);
    EXPECT_LE(centre.b, 45);
    // The leaf is 3 units (24 pixels) from its centre to a tip.
    for (const Vector2 d : {Vector2{30, 0}, Vector2{-30, 0}, Vector2{0, 30}, Vector2{0, -30}}) {
        EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(shot, kWidth / 2 + static_cast<int>(d.x),
                                                        kHeight / 2 + static_cast<int>(d.y)),
                                       BLACK, 0))
            << d.x << ", " << d.y;
    }

    // Off the view by more than its size: not drawn.
    BeginDrawing();
    ClearBackground(BLACK);
    BeginMode2D(camera);
    ri::DrawVegetationReactionLeaves(state, Rectangle{x + 3.5f, y - 15.0f, 40.0f, 30.0f});
    EndMode2D();
    Image culled = Capture();
    EndDrawing();
    EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(culled, kWidth / 2, kHeight / 2), BLACK, 0));
    UnloadImage(culled);
    UnloadImage(shot);
}

}  // namespace
}  // namespace vegetation_reaction_test
