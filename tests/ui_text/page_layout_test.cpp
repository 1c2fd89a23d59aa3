// Page layouts as tables of window sizes and the rectangles they give.

#include <cmath>

#include <gtest/gtest.h>

#include "infra/ui/toolkit/page_layout.h"

namespace {

namespace ui = infra::ui;

::testing::AssertionResult Near(Rectangle actual, Rectangle expected, float tolerance = 0.01f) {
    // The four fields go into arrays so that one loop compares them and a failure can print both
    // rectangles whole.
    const float a[4] = {actual.x, actual.y, actual.width, actual.height};
    const float e[4] = {expected.x, expected.y, expected.width, expected.height};
    for (int i = 0; i < 4; i++) {
        // Written as a negated "within tolerance" so that a NaN, for which every comparison is
        // false, fails instead of passing.
        if (!(std::fabs(a[i] - e[i]) <= tolerance)) {
            return ::testing::AssertionFailure() << "(" << a[0] << ", " << a[1] << ", " << a[2] << ", " << a[3]
                                                 << ") instead of (" << e[0] << ", " << e[1] << ", " << e[2] << ", "
                                                 << e[3] << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

TEST(PageLayout, AFullHdWindowScalesTheCanvasByItsHeight) {
    const ui::PageLayout p = ui::ResolvePageLayout(1920, 1080, false);
    EXPECT_FALSE(p.stacked);
    // The canvas is 1672 × 941. The height ratio 1080 / 941 = 1.1477 is below the width ratio 1920
    // / 1672 = 1.1483, and the smaller one wins so that both dimensions fit.
    EXPECT_NEAR(p.scale, 1080.0f / 941.0f, 1e-5f);
    // The scaled canvas is 1918.98 wide and centred, which leaves 0.51 at its left: the content
    // starts at 304 × scale + 0.51 = 349.415 and the sidebar at 24 × scale + 0.51 = 28.055.
    EXPECT_TRUE(Near(p.content, Rectangle{349.415f, 157.237f, 1534.495f, 886.036f}));
    EXPECT_TRUE(Near(p.sidebar, Rectangle{28.055f, 243.316f, 292.667f, 654.198f}));
    EXPECT_TRUE(Near(p.profile, Rectangle{1920 - 370 * p.scale, 24 * p.scale, 340 * p.scale, 66 * p.scale}))
        << "the profile card hangs from the window's right edge";
}

TEST(PageLayout, TheHeaderBandTakesTheTitleAndTheBackButton) {
    // The same window without the band is the baseline for what must not move: brand, profile and
    // the content's left edge.
    const ui::PageLayout plain = ui::ResolvePageLayout(1920, 1080, false);
    const ui::PageLayout p = ui::ResolvePageLayout(1920, 1080, true);
    EXPECT_TRUE(Near(p.back, Rectangle{1540, 107, 160, 60}));
    // The title stops 20 scaled units short of the back button: 28.055 + 1488.990 + 22.954 = 1540.
    EXPECT_TRUE(Near(p.title, Rectangle{28.055f, 83.182f, 1488.990f, 48.204f}));
    EXPECT_NEAR(p.content.y, 147.454f, 0.01f);
    // Only the top edge moves. The bottom stays where it was without the band: 147.454 + 895.819 =
    // 157.237 + 886.036 = 1043.273.
    EXPECT_NEAR(p.content.height, 895.819f, 0.01f);
    // With the band the sidebar lines up with the content at top and bottom; without it the
    // sidebar starts lower, at 243.316.
    EXPECT_NEAR(p.sidebar.y, p.content.y, 1e-4f);
    EXPECT_NEAR(p.sidebar.height, p.content.height, 1e-4f);
    EXPECT_TRUE(Near(p.brand, plain.brand));
    EXPECT_TRUE(Near(p.profile, plain.profile));
    EXPECT_NEAR(p.content.x, plain.content.x, 1e-4f);
}

// Stacked scales follow width / 1250 held between 0.6 and 0.9: 999 gives 0.7992, 600 would give
// 0.48 and is raised to 0.6, 2000 would give 1.6 and is cut to 0.9. The unstacked row uses the
// canvas ratio instead.
TEST(PageLayout, NarrowOrSquareWindowsStack) {
    struct Case {
        float w, h;
        bool stacked;
        float scale;
    } cases[] = {
        {1000, 720, true, 0.8f},
        {999, 500, true, 0.7992f},
        {600, 400, true, 0.6f},
        {2000, 1500, true, 0.9f},
        {1400, 800, false, 1400.0f / 1672.0f},  // width-bound
    };
    for (const Case& c : cases) {
        const ui::PageLayout p = ui::ResolvePageLayout(c.w, c.h, false);
        EXPECT_EQ(p.stacked, c.stacked) << c.w << " × " << c.h;
        EXPECT_NEAR(p.scale, c.scale, 1e-5f) << c.w << " × " << c.h;
    }
    const ui::PageLayout p = ui::ResolvePageLayout(999, 500, false);
    const float a = 0.7992f;
    // The stacked content keeps 20 scaled units free at the left, right and bottom: 248 is the 228
    // above it plus the 20 below.
    EXPECT_TRUE(Near(p.content, Rectangle{20 * a, 228 * a, 999 - 40 * a, 500 - 248 * a}));
    EXPECT_TRUE(Near(p.sidebar, Rectangle{20 * a, 157 * a, 999 - 40 * a, 48 * a}));
}

// At the same width of 700 the button sits at 119 in a window 600 high and at 101 in one 400 high.
// Its width here is 11 % of the window's: 77, 55 and 110.
TEST(PageLayout, LowWindowsRaiseTheHeaderBand) {
    struct Case {
        float w, h;
        Rectangle back;
    } cases[] = {
        {700, 600, {700 - 16 - 77, 119, 77, 38}},
        {700, 400, {700 - 16 - 77, 101, 77, 38}},
        {500, 400, {500 - 12 - 55, 95, 55, 38}},
        {1000, 450, {852, 60.68f + 21, 110, 38}},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(Near(ui::ResolvePageLayout(c.w, c.h, true).back, c.back)) << c.w << " × " << c.h;
    }
}

TEST(PageLayout, TheHubSidebarGoesBesideTheBodyFrom901Pixels) {
    // 900 and 901 sit on either side of the switch, so the limit itself still counts as narrow.
    EXPECT_TRUE(ui::ResolveHubPageLayout(900, 700).stacked);
    EXPECT_FALSE(ui::ResolveHubPageLayout(901, 700).stacked);

    const ui::PageLayout hub = ui::ResolveHubPageLayout(1920, 1080);
    EXPECT_TRUE(Near(hub.title, Rectangle{220, 107, 1480, 60})) << "the band itself";
    // Sidebar and content share the band's outer edges, 220 and 1700, and end 12 pixels above the
    // window's bottom; the 30 in the next line is the gap between them.
    EXPECT_TRUE(Near(hub.sidebar, Rectangle{220, 184, 239.891f, 1080 - 12 - 184}));
    EXPECT_TRUE(Near(hub.content, Rectangle{220 + 239.891f + 30, 184, 1480 - 239.891f - 30, 1080 - 12 - 184}));
    EXPECT_TRUE(Near(hub.back, ui::ResolvePageLayout(1920, 1080, true).back));

    const ui::PageLayout narrow = ui::ResolveHubPageLayout(500, 700);
    const float a = narrow.scale;
    // Stacked, the sidebar becomes a row 44 scaled units high across the window less 12 pixels
    // each side. The content begins 12 pixels under it and takes the rest.
    EXPECT_TRUE(Near(narrow.sidebar, Rectangle{12, 144, 476, 44 * a}));
    EXPECT_TRUE(Near(narrow.content, Rectangle{12, 144 + 44 * a + 12, 476, 700 - 12 - (144 + 44 * a + 12)}));
    // The body widened over the sidebar above it.
    EXPECT_TRUE(Near(ui::PageContentWithoutSidebar(narrow), Rectangle{12, 144, 476, 700 - 12 - 144}));
    // Beside the content, the sidebar only gives up its width: the result runs from the sidebar's
    // left edge to the content's old right edge, but keeps the content's top and height, since
    // this sidebar starts lower than the content.
    const ui::PageLayout wide = ui::ResolvePageLayout(1920, 1080, false);
    EXPECT_TRUE(Near(ui::PageContentWithoutSidebar(wide),
                     Rectangle{wide.sidebar.x, wide.content.y, wide.content.x + wide.content.width - wide.sidebar.x,
                               wide.content.height}));
}

TEST(PageLayout, TinyWindowsKeepHeightsOfAtLeastOne) {
    // These windows are lower than the rows above the content need. By the stacked formula without
    // a band, a height of 60 would leave 60 − 248 × 0.6 = −88.8, so a floor has to replace the
    // plain subtraction.
    for (const ui::PageLayout& p : {ui::ResolvePageLayout(120, 60, true), ui::ResolvePageLayout(1000, 100, true),
                                    ui::ResolveHubPageLayout(120, 60), ui::ResolveHubPageLayout(1400, 150)}) {
        EXPECT_GE(p.content.height, 1.0f);
        EXPECT_GE(p.sidebar.height, 1.0f);
        EXPECT_GE(p.title.width, 1.0f);
    }
}

}  // namespace
