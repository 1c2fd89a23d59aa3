// UI and menu text and the HUD's text helpers on screen.

#include <cmath>

#include "infra/draw/ui_text.h"
#include "infra/render/state/render_state.h"
#include "tests/ui_batch/render_counters.h"
#include "tests/ui_batch/ui_fixture.h"

namespace zm_test {
namespace {

namespace ui = infra::ui;
namespace ri = infra::render_internal;

// The tests that need real glyphs load this face from disk, so they depend on it being installed
// at this path; the italic test asserts that its load gave a texture.
constexpr const char* kFace = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class UiTextTest : public UiTest {
protected:
    // Fonts own GPU textures, so they are unloaded before the base fixture's own teardown, and an
    // id of 0 means the test never loaded that face. Assigning a fresh RenderAssets then clears
    // the stale ids and the uiFontSdf flag, which would otherwise leak into the next test through
    // the global render state. A test that loads another face has to add its unload here.
    void TearDown() override {
        auto& assets = ri::GetRenderState().assets;
        if (assets.mainMenu.bodyFont.texture.id != 0) UnloadFont(assets.mainMenu.bodyFont);
        if (assets.uiFont.texture.id != 0) UnloadFont(assets.uiFont);
        assets = ri::RenderAssets{};
        UiTest::TearDown();
    }
};

// The leftmost lit column of a row inside [x0, x1), or -1.
int LeftmostLit(const Image& shot, int y, int x0, int x1) {
    for (int x = x0; x < x1; x++) {
        // The threshold of 60 skips the faintest antialiased edge pixels. Red stands in for
        // brightness, which works for the white and yellow these tests draw with.
        if (PixelAt(shot, x, y).r > 60) return x;
    }
    return -1;
}

// Counts with the same threshold as LeftmostLit. The right and bottom edges are exclusive, so
// rectangles that share an edge never count a pixel twice.
int LitPixels(const Image& shot, Rectangle r) {
    int lit = 0;
    for (int y = (int)r.y; y < (int)(r.y + r.height); y++) {
        for (int x = (int)r.x; x < (int)(r.x + r.width); x++) lit += PixelAt(shot, x, y).r > 60;
    }
    return lit;
}

TEST_F(UiTextTest, ItalicLeansItsTopByAFifteenthAndAHalf) {
    // Stored in the shared assets because DrawMenuText takes no font argument; TearDown unloads
    // it.
    ri::GetRenderState().assets.mainMenu.bodyFont = LoadFontEx(kFace, 64, nullptr, 0);
    ASSERT_NE(ri::GetRenderState().assets.mainMenu.bodyFont.texture.id, 0u);
    // "l" is one vertical stroke: its left edge shows the shear row by row.
    Image upright = Frame([] { ui::DrawMenuText("l", Vector2{100, 100}, 20, WHITE, false, false, 0.0f); });
    Image italic = Frame([] { ui::DrawMenuText("l", Vector2{100, 100}, 20, WHITE, false, true, 0.0f); });
    for (int y : {105, 110, 114}) {
        // Only the upright column is checked for -1. If the italic stroke were missing, the
        // difference would be -91 or lower, far outside the tolerance below.
        const int plain = LeftmostLit(upright, y, 90, 140), leaning = LeftmostLit(italic, y, 90, 140);
        ASSERT_GE(plain, 0) << y;
        // The line box's bottom (y = 120) stays at x = 100, its top (y = 100) moves to 103.
        EXPECT_NEAR(leaning - plain, 0.15f * (120.0f - (float)y), 1.0f) << y;
    }
    UnloadImage(upright);
    UnloadImage(italic);
}

TEST_F(UiTextTest, InvalidSizesDrawNothingAndEmptyRunsBindNothing) {
    Image shot = Frame([] {
        ui::DrawUiText("Bonjour", Vector2{10, 10}, 0.0f, WHITE);
        ui::DrawUiText("Bonjour", Vector2{10, 10}, -4.0f, WHITE);
        ui::DrawUiText("Bonjour", Vector2{10, 10}, NAN, WHITE);
        ui::DrawMenuText("Bonjour", Vector2{10, 10}, NAN, WHITE, true, false, 0.025f);
        // One run has no text and the other has no size, so neither has anything to draw although
        // the array itself is not empty.
        const ui::UiTextRun runs[2] = {{"", Vector2{10, 10}, 20, WHITE}, {"x", Vector2{10, 10}, 0, WHITE}};
        // Flushing before the count keeps earlier queued geometry out of it, and the flush after
        // the runs forces out whatever they queued.
        rlDrawRenderBatchActive();
        const uint64_t before = DrawCalls();
        ui::DrawUiTextRuns(runs, 2);
        rlDrawRenderBatchActive();
        EXPECT_EQ(DrawCalls(), before);
    });
    EXPECT_EQ(LitPixels(shot, Rectangle{0, 0, 200, 60}), 0);
    UnloadImage(shot);
}

TEST_F(UiTextTest, SdfRunsShareOneShaderBindingAndOneDraw) {
    auto& assets = ri::GetRenderState().assets;
    assets.uiFont = LoadFontEx(kFace, 32, nullptr, 0);
    assets.uiFontSdf = true;  // plain coverage reads as a distance field well enough to probe
    const ui::UiTextRun runs[3] = {
        {"Un", Vector2{10, 10}, 20, WHITE}, {"Deux", Vector2{10, 40}, 20, WHITE}, {"Trois", Vector2{10, 70}, 20, WHITE}};
    uint64_t draws = 0;
    Image shot = Frame([&] {
        // Starts from an empty batch, so the difference in draw calls belongs to the three runs
        // alone.
        rlDrawRenderBatchActive();
        const uint64_t before = DrawCalls();
        ui::DrawUiTextRuns(runs, 3);
        rlDrawRenderBatchActive();
        draws = DrawCalls() - before;
    });
    // raylib flushes its batch when the shader changes, so binding the shader once per run would
    // give more than one draw.
    EXPECT_EQ(draws, 1u);
    // Looks at each run's own row, so the single draw is known to hold all three texts and not
    // just the first.
    for (float y : {10.0f, 40.0f, 70.0f}) EXPECT_GT(LitPixels(shot, Rectangle{10, y, 80, 24}), 20) << y;
    UnloadImage(shot);
}

TEST_F(UiTextTest, BatchedTextMatchesTextDrawnAlone) {
    auto draw = [&](bool batched) {
        return Frame([&] {
            if (batched) {
                // A failed ASSERT returns only from this inner lambda, which it can do because the
                // lambda returns void; the frame is still finished and compared.
                ASSERT_TRUE(ui::BeginHudBatch());
            }
            ui::DrawUiText("Score 12 - 7", Vector2{10.0f, 20.0f}, 20, YELLOW);
            ui::DrawMenuText("Jouer", Vector2{10.0f, 60.0f}, 30, WHITE, true, false, 0.025f);
            if (batched) {
                EXPECT_TRUE(ui::IsHudBatchActive());
            }
            // Reached in both modes, so the unbatched frame also covers ending a batch that was
            // never begun.
            ui::EndHudBatch();
        });
    };
    Image alone = draw(false), batched = draw(true);
    // Two blank frames would also match each other, so the reference has to show some text first.
    EXPECT_GT(LitPixels(alone, Rectangle{0, 0, 320, 120}), 100);
    EXPECT_TRUE(SameRegion(alone, batched, Rectangle{0, 0, 320, 120}));
    UnloadImage(alone);
    UnloadImage(batched);
}

TEST_F(UiTextTest, HudTextInAlignsRightAndCentredTextNeverGrows) {
    const Rectangle box{40, 40, 200, 30};
    Image shot = Frame([&] {
        ui::DrawHudTextIn("12", box, 20, WHITE, true);
        ui::MatchCentered("OK", Rectangle{40, 120, 200, 60}, 20, WHITE, false);
    });
    int right = -1;
    // Scans columns from beyond the box towards its left edge. The break leaves only the row loop;
    // the outer loop then stops because right is no longer negative.
    for (int x = 260; x >= 40 && right < 0; x--) {
        for (int y = 40; y < 70; y++) {
            if (PixelAt(shot, x, y).r > 60) {
                right = x;
                break;
            }
        }
    }
    // The box spans x = 40 to 240, so its last column is 239.
    EXPECT_NEAR(right, 239, 3) << "the text's right edge on the box's";
    const Vector2 ok = ui::MeasureMenuText("OK", 20, false, 0.025f);
    const int left = LeftmostLit(shot, 150, 40, 240);
    // Half of the free width lies on each side. Text enlarged to fill the 200 by 60 box would
    // start further left than this.
    EXPECT_NEAR(left, 40 + (200 - ok.x) * 0.5f, 3) << "centred at its own size";
    UnloadImage(shot);
}

TEST_F(UiTextTest, HudTextInClipsToItsBoxEvenWhileTheBatchRecords) {
    // A 20-pixel text in a 6-pixel-high box: only the box's rows may show.
    const Rectangle box{40, 100, 200, 6};
    Image shot = Frame([&] {
        ASSERT_TRUE(ui::BeginHudBatch());
        ui::DrawHudTextIn("HHHH", box, 20, WHITE, false);
        ui::EndHudBatch();
    });
    // Guards the two checks below, which would also pass if the clip had removed the whole text.
    EXPECT_GT(LitPixels(shot, box), 0);
    EXPECT_EQ(LitPixels(shot, Rectangle{0, 0, 320, 100}), 0);
    // The box covers rows 100 to 105, so everything from row 106 down has to stay dark.
    EXPECT_EQ(LitPixels(shot, Rectangle{0, 106, 320, 134}), 0);
    UnloadImage(shot);
}

TEST_F(UiTextTest, TheReticleDrawsItsRingAndArmsOrNothingForNaN) {
    Image shot = Frame([] {
        ui::DrawAimReticle(core::Vec2{100.0f, 100.5f});  // row 100 on the horizontal arms
        ui::DrawAimReticle(core::Vec2{NAN, 50});
        ui::DrawAimReticle(core::Vec2{200, INFINITY});
    });
    EXPECT_GT(PixelAt(shot, 100 + 8, 100).r, 200) << "the ring, 8.5 from the centre";
    // Pixel 91 has its middle at 91.5, which is 8.5 left of the centre, just as pixel 108 has its
    // middle 8.5 to the right. That is why the offsets are -9 and +8.
    EXPECT_GT(PixelAt(shot, 100 - 9, 100).r, 200);
    EXPECT_GT(PixelAt(shot, 100 + 4, 100).r, 150) << "an arm";
    EXPECT_LT(PixelAt(shot, 100, 100).r, 30) << "the clear centre";
    // About 20 pixels from the centre on the diagonal, outside the ring and away from both arms.
    EXPECT_LT(PixelAt(shot, 100 + 14, 100 + 14).r, 10);
    // The reticle with an infinite y has a valid x of 200, so any stray part of it would be looked
    // for in this region.
    EXPECT_EQ(LitPixels(shot, Rectangle{150, 0, 170, 240}), 0);
    UnloadImage(shot);
}

}  // namespace
}  // namespace zm_test
