// The display adapter in a real window under a private Xvfb: the windowed
// size rule, the window mode, text sharpness and the frame pacing it reaches.
#include "infra/client_platform/raylib_display_adapter.h"

#include <gtest/gtest.h>

#include "infra/draw/ui_shaders.h"
#include "infra/frame/renderer.h"
#include "infra/render/state/render_state.h"
#include "tests/raylib/display.h"

namespace {

class DisplayAdapter : public zm_test::WindowTest {};

TEST_F(DisplayAdapter, WindowedSizeIsClampedAndOnlyAWindowedWindowIsResized) {
    infra::adapters::RaylibDisplayAdapter display;
    EXPECT_EQ(display.ScreenWidth(), kWidth);
    EXPECT_EQ(display.ScreenHeight(), kHeight);
    EXPECT_EQ(display.GetWindowMode(), 0);
    struct Case {
        int width, height, expectedWidth, expectedHeight;
    };
    // Each side is clamped by itself, the width to 640..3840 and the height to 360..2160, so 1024
    // x 200 becomes 1024 x 360 with its width untouched.
    for (const Case c : {Case{100, 100, 640, 360}, Case{800, 500, 800, 500}, Case{9000, 9000, 3840, 2160},
                         Case{1024, 200, 1024, 360}}) {
        display.SetWindowedSize(c.width, c.height);
        EXPECT_EQ(display.ScreenWidth(), c.expectedWidth) << c.width;
        EXPECT_EQ(display.ScreenHeight(), c.expectedHeight) << c.height;
    }
    display.SetWindowMode(1);
    ASSERT_EQ(display.GetWindowMode(), 1);
    // Read from the window because it depends on the monitor. In mode 1 the request for 700 x 400
    // must leave it unchanged.
    const int borderlessWidth = display.ScreenWidth();
    display.SetWindowedSize(700, 400);
    EXPECT_EQ(display.ScreenWidth(), borderlessWidth);
    display.SetWindowMode(0);
    EXPECT_EQ(display.GetWindowMode(), 0);
}

TEST_F(DisplayAdapter, SharpnessPacingAndFrameRateChoicesReachTheRenderer) {
    infra::adapters::RaylibDisplayAdapter display;
    display.SetTextSharpness(0.25f);
    EXPECT_FLOAT_EQ(infra::ui::GetTextSharpness(), 0.25f);
    // The list must be built before the index conversions below can use it.
    infra::BuildFpsLimitOptions();
    const std::vector<int32_t>& options = infra::render_internal::GetRenderState().fpsLimitOptions;
    ASSERT_GE(options.size(), 8u);
    // With 8 options, index 0 gives -1 and index 8, one past the end, gives 0 instead of reading
    // outside the list. A value that is not in the list falls back to the last index, 7.
    EXPECT_EQ(display.FpsIndexToValue(0), -1);
    EXPECT_EQ(display.FpsIndexToValue(static_cast<int>(options.size())), 0);
    EXPECT_EQ(display.FpsValueToIndex(77777), static_cast<int>(options.size()) - 1);
    display.SetPresentationMode(144, false);
    display.SetFrameActivity(true, true);
    // A reference to the live state, so the checks after each call see its new values.
    const infra::render_internal::FramePacingState& pacing = infra::render_internal::GetRenderState().pacing;
    EXPECT_EQ(pacing.appliedTargetFps, 144);
    // Losing focus lowers the applied rate from the chosen 144 to 30.
    display.SetFrameActivity(false, true);
    EXPECT_EQ(pacing.appliedTargetFps, 30);
    EXPECT_FALSE(pacing.windowSyncDirty);  // the focus change re-applied the sync
    application::client::RenderQualityOptions quality;
    quality.crtEnabled = false;
    display.SetRenderQualityOptions(quality);
    EXPECT_FALSE(infra::render_internal::GetRenderState().quality.crtEnabled);
    quality.crtEnabled = true;
    // The quality options are global, so the effect is turned on again before the test ends.
    display.SetRenderQualityOptions(quality);
}

}  // namespace
