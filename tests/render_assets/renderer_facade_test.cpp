// The renderer's entry points that need no window: labels, the frame-rate
// choices, the menu panel layout, the camera zoom and counter differences.
#include <gtest/gtest.h>

#include <cstring>

#include "application/client/session/client_ports.h"
#include "infra/frame/renderer.h"
#include "infra/render/state/render_state.h"

namespace {

using infra::MenuLayout;
using infra::MenuLayoutVariant;
using infra::RenderCounters;

// Replaces the stored list directly, which allows lists that the normal build does not give, such
// as an empty one or one with a repeated entry.
void SetOptions(std::vector<int32_t> options) { infra::render_internal::GetRenderState().fpsLimitOptions = std::move(options); }

// Exact comparison is sound here because the expected coordinates are small whole numbers, which a
// float holds without rounding.
bool SameRect(const Rectangle& a, const Rectangle& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

TEST(RendererFacadeLabels, FrameRateAndWindowModeTexts) {
    // -5 gives the same text as -1, so the label does not depend on the one listed negative value.
    EXPECT_STREQ(infra::FpsLimitLabel(-5), "Auto (monitor)");
    EXPECT_STREQ(infra::FpsLimitLabel(-1), "Auto (monitor)");
    EXPECT_STREQ(infra::FpsLimitLabel(0), "Unlimited");
    const char* first = infra::FpsLimitLabel(144);
    EXPECT_STREQ(first, "144");
    // The longest positive int, ten digits, so the shared buffer needs room for eleven characters.
    // The call overwrites the text behind the first pointer, so a caller must use or copy one
    // numeric label before asking for the next.
    const char* second = infra::FpsLimitLabel(2147483647);
    EXPECT_EQ(first, second);  // one buffer for every numeric label
    EXPECT_STREQ(first, "2147483647");
    EXPECT_STREQ(infra::WindowModeLabel(0), "Windowed");
    EXPECT_STREQ(infra::WindowModeLabel(1), "Borderless");
    EXPECT_STREQ(infra::WindowModeLabel(2), "Fullscreen");
    EXPECT_STREQ(infra::WindowModeLabel(3), "Unknown");
    EXPECT_STREQ(infra::WindowModeLabel(-1), "Unknown");
}

TEST(RendererFacadeLabels, FrameRateIndicesFallBackToNoLimit) {
    // Without a window there is no monitor rate to add.
    infra::BuildFpsLimitOptions();
    EXPECT_EQ(infra::render_internal::GetRenderState().fpsLimitOptions,
              (std::vector<int32_t>{-1, 30, 60, 120, 144, 165, 240, 0}));
    struct Case {
        int value;
        int index;
    };
    // 75 and -7 are not in the list and get index 7, the closing 0 entry, which means no limit.
    for (const Case c : {Case{-1, 0}, Case{30, 1}, Case{144, 4}, Case{240, 6}, Case{0, 7}, Case{75, 7}, Case{-7, 7}}) {
        EXPECT_EQ(infra::FpsValueToIndex(c.value), c.index) << c.value;
    }
    // Indices 8 and -1 lie just outside the eight entries and give 0, the same value as the real
    // last entry at 7.
    for (const Case c : {Case{-1, 0}, Case{60, 2}, Case{165, 5}, Case{0, 7}, Case{0, 8}, Case{0, -1}}) {
        EXPECT_EQ(infra::FpsIndexToValue(c.index), c.value) << c.index;
    }
    SetOptions({});
    // An empty list has no closing entry to fall back on. The result is then -1, which a caller
    // must not use as a subscript, though FpsIndexToValue accepts it.
    EXPECT_EQ(infra::FpsValueToIndex(60), -1);
    EXPECT_EQ(infra::FpsIndexToValue(0), 0);
    SetOptions({-1, 60, 60, 0});
    EXPECT_EQ(infra::FpsValueToIndex(60), 1);  // the first equal entry
}

TEST(RendererFacadeLayout, PanelCentredByIntegerDivision) {
    struct Case {
        int width;
        float left;
    };
    // The left edge is (width - 520) / 2 in integers: 1280 gives 380, 521 gives 1 / 2 = 0 and not
    // 0.5, and 1921 gives 1401 / 2 = 700. A screen narrower than the panel is not clamped, so 400
    // gives -60.
    for (const Case c : {Case{1280, 380.0f}, Case{521, 0.0f}, Case{1921, 700.0f}, Case{400, -60.0f}}) {
        SCOPED_TRACE(c.width);
        const MenuLayout buttons = infra::GetMenuLayout(MenuLayoutVariant::Buttons, c.width, 720);
        const float l = c.left;
        EXPECT_TRUE(SameRect(buttons.rects[0], {l, 110, 520, 490}));
        EXPECT_TRUE(SameRect(buttons.rects[1], {l + 50, 240, 420, 48}));
        EXPECT_TRUE(SameRect(buttons.rects[2], {l + 50, 315, 420, 48}));
        EXPECT_TRUE(SameRect(buttons.rects[3], {l + 50, 395, 420, 54}));
        // Two half-width buttons share the 420 column: 204 + 12 + 204, which puts the second one
        // at 50 + 204 + 12 = 266.
        EXPECT_TRUE(SameRect(buttons.rects[5], {l + 50, 520, 204, 46}));
        EXPECT_TRUE(SameRect(buttons.rects[7], {l + 266, 520, 204, 46}));
        // Slots that a variant does not use stay zero, so a caller can index the whole array
        // without meeting leftover values.
        for (int unused : {4, 6, 8, 9}) EXPECT_TRUE(SameRect(buttons.rects[static_cast<size_t>(unused)], {0, 0, 0, 0}));

        // A height of 1 gives the same panel as 720 did above: vertical positions are fixed and do
        // not follow the screen.
        const MenuLayout page = infra::GetMenuLayout(MenuLayoutVariant::Page, c.width, 1);
        EXPECT_TRUE(SameRect(page.rects[0], {l, 110, 520, 490}));
        EXPECT_TRUE(SameRect(page.rects[8], {l + 50, 536, 420, 44}));
        // Right-aligned with the column: 360 + 110 = 470, the same edge as 50 + 420.
        EXPECT_TRUE(SameRect(page.rects[9], {l + 360, 188, 110, 34}));
        for (int unused = 1; unused <= 7; ++unused) EXPECT_TRUE(SameRect(page.rects[static_cast<size_t>(unused)], {0, 0, 0, 0}));
    }
}

TEST(RendererFacadeZoom, CameraZoomFollowsScreenWidthAndUnclampedUserZoom) {
    infra::SetUserZoom(2.0f);
    EXPECT_EQ(infra::GetUserZoom(), 2.0f);
    // The zoom is width / 1440 times the user's zoom: 2880 / 1440 x 2 = 4.
    EXPECT_FLOAT_EQ(infra::WorldCameraZoom(2880), 4.0f);
    // A negative zoom is stored and used as it is, so any limits are up to the caller.
    infra::SetUserZoom(-0.5f);
    EXPECT_EQ(infra::GetUserZoom(), -0.5f);
    EXPECT_FLOAT_EQ(infra::WorldCameraZoom(1440), -0.5f);
    // The user zoom is kept between calls, so it is set back to 1 for the tests that follow.
    infra::SetUserZoom(1.0f);
}

TEST(RendererFacadeCounters, DifferenceIsInvalidWhenASideIsInvalidOrACounterWentBack) {
    const RenderCounters before{true, 10, 200, 300, 40, 5};
    const RenderCounters now{true, 15, 260, 390, 41, 5};
    const RenderCounters delta = infra::RenderCountersDelta(now, before);
    EXPECT_TRUE(delta.valid);
    EXPECT_EQ(delta.drawCalls, 5u);
    EXPECT_EQ(delta.triangles, 60u);
    EXPECT_EQ(delta.vertices, 90u);
    EXPECT_EQ(delta.textureBinds, 1u);
    // 5 - 5 = 0: a counter that stood still is a valid difference, and only a decrease is refused.
    EXPECT_EQ(delta.textureUploads, 0u);

    struct Case {
        const char* name;
        RenderCounters now;
        RenderCounters before;
    };
    // Each row spoils one thing and leaves the rest usable, so no check can hide behind another.
    // The counter rows sit one below the earlier value, such as 199 against 200 triangles.
    const Case invalid[] = {
        {"now invalid", {false, 15, 260, 390, 41, 5}, before},
        {"before invalid", now, {false, 10, 200, 300, 40, 5}},
        {"draws went back", {true, 9, 260, 390, 41, 5}, before},
        {"triangles went back", {true, 15, 199, 390, 41, 5}, before},
        {"vertices went back", {true, 15, 260, 299, 41, 5}, before},
        {"binds went back", {true, 15, 260, 390, 39, 5}, before},
        {"uploads went back", {true, 15, 260, 390, 41, 4}, before},
    };
    for (const Case& c : invalid) {
        const RenderCounters d = infra::RenderCountersDelta(c.now, c.before);
        EXPECT_FALSE(d.valid) << c.name;
        // An invalid result carries zeros too, so adding it up without looking at the flag
        // contributes nothing.
        EXPECT_EQ(d.drawCalls + d.triangles + d.vertices + d.textureBinds + d.textureUploads, 0u) << c.name;
    }
}

}  // namespace

namespace {

TEST(RendererFacadePacing, TargetFrameRateByLimitFocusAndScreen) {
    struct Case {
        int limit, refresh;
        bool focused, inGame;
        int target;
    };
    // Focused in game, the limit holds as given and -1 takes the monitor's rate, or 60 if that is
    // 0. The menu caps at 120 and a lost focus at 30, in the menu as well. Since 0 means
    // unlimited, a plain minimum would be wrong: min(0, 120) would keep it unlimited, where the
    // result must be 120. A limit already below the cap stays, as 24 does.
    const Case cases[] = {
        {144, 60, true, true, 144},    {0, 60, true, true, 0},       {-1, 75, true, true, 75},
        {-1, 0, true, true, 60},       {-1, 0, false, true, 30},     {240, 60, true, false, 120},
        {60, 60, true, false, 60},     {0, 60, true, false, 120},    {-1, 144, true, false, 120},
        {144, 60, false, true, 30},    {0, 60, false, false, 30},    {24, 60, false, false, 24},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(infra::DeriveTargetFrameRate(c.limit, c.refresh, c.focused, c.inGame), c.target)
            << c.limit << " " << c.refresh << " " << c.focused << " " << c.inGame;
    }
}

}  // namespace
