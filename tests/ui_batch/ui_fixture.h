// The program's shared window with every UI drawing resource released after
// each test, so each test starts from the process's first state.
#pragma once

#include "infra/draw/hud_batch.h"
#include "infra/draw/hud_text.h"
#include "infra/draw/sdf_box.h"
#include "infra/draw/ui_shaders.h"
#include "infra/ui/hud/expressions.h"
#include "raylib_core/raylib.h"
#include "raylib_core/rlgl.h"
#include "tests/raylib/display.h"

namespace zm_test {

class UiTest : public WindowTest {
protected:
    void SetUp() override { ASSERT_TRUE(OpenSharedWindow(kWidth, kHeight, "test")); }
    void TearDown() override {
        infra::ui::EndHudBatch();
        infra::ui::UnloadSdfShader();  // releases the batch too
        infra::ui::UnloadBoxShader();
        infra::ui::UnloadAimReticle();
        infra::ui::UnloadExpressionPaint();
        infra::ui::UnloadExpressionIcons();
        infra::ui::ClearBlurTexture();
        infra::ui::SetMenuEffectsEnabled(true);
        infra::ui::detail::SetSurfaceShaderBrokenForTests(false);
    }

    // Draws one frame over a black background and reads it back.
    template <typename Draw>
    Image Frame(Draw draw) {
        BeginDrawing();
        ClearBackground(BLACK);
        draw();
        Image shot = Capture();
        EndDrawing();
        return shot;
    }

    static uint64_t Draws() { return infra::ui::GetHudBatchStats().draws; }
};

// Every pixel of a region equal in two images.
inline ::testing::AssertionResult SameRegion(const Image& a, const Image& b, Rectangle r, int tolerance = 0) {
    for (int y = (int)r.y; y < (int)(r.y + r.height); y++) {
        for (int x = (int)r.x; x < (int)(r.x + r.width); x++) {
            ::testing::AssertionResult near = ColorNear(PixelAt(a, x, y), PixelAt(b, x, y), tolerance);
            if (!near) return near << " at (" << x << ", " << y << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace zm_test
