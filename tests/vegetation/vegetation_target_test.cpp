/*
 * Creates a render target on the GPU, draws into it through two kinds of binding and reads the
 * texels back. The first binding covers the whole target, the second only a part of it, so the
 * colours show where the part ends. A size of zero has to give a target without ids.
 */
#include "infra/render/vegetation/vegetation_target.h"

#include <gtest/gtest.h>

#include "raylib_core/rlgl.h"
#include "tests/raylib/display.h"

namespace {

using namespace infra::render_internal;

class VegetationPlanTarget : public zm_test::WindowTest {};

TEST_F(VegetationPlanTarget, ATargetHoldsOneColourTextureThatDrawsAndReadsBack) {
    RenderTexture target = Target(64, 32, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
    ASSERT_NE(target.id, 0u);
    EXPECT_EQ(target.texture.width, 64);
    EXPECT_EQ(target.texture.height, 32);
    EXPECT_EQ(target.texture.mipmaps, 1);
    EXPECT_EQ(target.texture.format, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
    EXPECT_EQ(target.depth.id, 0u);

    // Clear the whole target, then fill its top-left quarter through a part-sized binding.
    BeginTextureMode(target);
    ClearBackground(Color{10, 20, 30, 255});
    EndTextureMode();
    vegetation::TargetMode(target, 32, 16);
    DrawRectangle(0, 0, 32, 16, Color{200, 100, 50, 255});
    // rlgl collects draws in a batch. The batch must be sent while the target and its part
    // viewport are still bound, or the rectangle would land in whatever is bound later.
    rlDrawRenderBatchActive();
    rlDisableFramebuffer();
    // The part binding is undone by hand here, so the viewport has to be set back to the window's
    // size as well.
    rlViewport(0, 0, GetScreenWidth(), GetScreenHeight());

    Image image = LoadImageFromTexture(target.texture);
    ASSERT_NE(image.data, nullptr);
    // The part's viewport starts at the target's first stored row.
    EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(image, 5, 3), Color{200, 100, 50, 255}));
    EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(image, 31, 15), Color{200, 100, 50, 255}));
    // These two points lie just outside the 32 x 16 part, one to its right and one past its last
    // row, and must keep the clear colour.
    EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(image, 40, 3), Color{10, 20, 30, 255}));
    EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(image, 5, 20), Color{10, 20, 30, 255}));
    UnloadImage(image);
    UnloadRenderTexture(target);

    const RenderTexture none = Target(0, 16, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
    EXPECT_EQ(none.id, 0u);
    EXPECT_EQ(none.texture.id, 0u);
}

}  // namespace
