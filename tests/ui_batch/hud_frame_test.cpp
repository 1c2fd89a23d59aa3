// A HUD-like frame of boxes, texts, shapes, sprites and the reticle drawn
// batched and unbatched: the same pixels, and one GPU draw per batch flush.

#include "infra/draw/ui_text.h"
#include "tests/ui_batch/render_counters.h"
#include "tests/ui_batch/ui_fixture.h"

namespace zm_test {
namespace {

namespace ui = infra::ui;

using HudBatchFrameTest = UiTest;

// Both passes run this one function, so positions, colours and order are identical and a differing
// pixel points to the batching. The texts lie on top of the surface and the chip, so draw order
// matters too.
void DrawSampleHud(Texture sprite) {
    ui::DrawHudSurface(Rectangle{8, 8, 140, 44}, 220);
    ui::Modifier chip;
    chip.fill = Color{40, 140, 220, 255};
    chip.fillEnd = Color{20, 60, 160, 255};
    chip.radii = {10, 10, 10, 10};
    chip.borderTop = chip.borderRight = chip.borderBottom = chip.borderLeft = Color{255, 255, 255, 200};
    chip.borderWidths = {2, 2, 2, 2};
    ui::DrawSdfBox(Rectangle{170, 12, 120, 36}, chip, false);
    ui::DrawUiText("12:04", Vector2{20, 20}, 20, WHITE);
    ui::DrawUiText(ui::FitHudText("Joueur au nom bien trop long", 14, 110).c_str(), Vector2{176, 24}, 14, YELLOW);
    ui::DrawHudRectangle(Rectangle{20, 200, 120, 8}, Color{105, 224, 175, 255});
    ui::DrawHudCircle(Vector2{260, 200}, 14, Color{230, 80, 60, 255});
    ui::DrawHudTexture(sprite, Rectangle{0, 0, 8, 8}, Rectangle{200, 90, 32, 32}, WHITE);
    ui::DrawAimReticle(core::Vec2{120, 120});
}

TEST_F(HudBatchFrameTest, TheBatchedFrameMatchesAndDrawsOncePerFlush) {
    Image checker = GenImageChecked(8, 8, 2, 2, ORANGE, DARKBLUE);
    Texture sprite = LoadTextureFromImage(checker);
    UnloadImage(checker);
    ASSERT_TRUE(ui::IsUiSurfaceShaderReady());

    Image plain = Frame([&] { DrawSampleHud(sprite); });
    uint64_t flushes = 0, gpuDraws = 0;
    Image batched = Frame([&] {
        // Anything already queued goes out first, or its draw would be counted as the HUD's.
        rlDrawRenderBatchActive();
        const uint64_t before = Draws(), calls = DrawCalls();
        // A failed assertion here leaves only the lambda; both counts then stay 0 and the
        // expectation of one flush fails.
        ASSERT_TRUE(ui::BeginHudBatch());
        DrawSampleHud(sprite);
        EXPECT_TRUE(ui::IsHudBatchActive()) << "nothing in the sample ends the batch";
        ui::EndHudBatch();
        // One more flush before the counters are read, so that geometry still queued is included.
        rlDrawRenderBatchActive();
        flushes = Draws() - before;
        gpuDraws = DrawCalls() - calls;
    });
    EXPECT_EQ(flushes, 1u);
    EXPECT_EQ(gpuDraws, flushes);
    // Points inside the shapes and right at their edges: 147 is the last column of the surface (8
    // + 140 = 148), 289 the last of the chip (170 + 120 = 290), and 246 the circle's left edge
    // (260 − 14).
    const struct {
        int x, y;
    } probes[] = {{12, 12}, {78, 30}, {147, 30}, {175, 30}, {230, 14}, {289, 30}, {80, 204}, {260, 200},
                  {246, 200}, {205, 95}, {229, 119}, {129, 120}, {120, 111}, {124, 120}, {120, 120}};
    for (const auto& p : probes) {
        EXPECT_TRUE(ColorNear(PixelAt(batched, p.x, p.y), PixelAt(plain, p.x, p.y), 2)) << p.x << ", " << p.y;
    }
    EXPECT_TRUE(SameRegion(plain, batched, Rectangle{0, 0, 320, 240}, 2));
    // Two blank frames would agree with each other, so one pixel of the bar is checked against its
    // known colour.
    EXPECT_TRUE(ColorNear(PixelAt(plain, 80, 204), Color{105, 224, 175, 255})) << "the sample draws";
    UnloadImage(plain);
    UnloadImage(batched);
    UnloadTexture(sprite);
}

}  // namespace
}  // namespace zm_test
