// The diagnostics overlay's layout, graph scale and headline tiles, headless.

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "application/client/view/render_debug_history.h"
#include "infra/ui/hud/hud_debug.h"

namespace {

namespace ui = infra::ui;
using ui::detail::LayoutDebugOverlay;

TEST(DiagnosticsOverlayLayout, FullHdIsWideAndDoesNotScroll) {
    // The third argument tells whether GPU timing is on, which adds a sixth tile; the last is the
    // scroll position as a share of the overflow.
    const auto l = LayoutDebugOverlay(1920.0f, 1080.0f, false, 0.7f);
    ASSERT_TRUE(l.drawn);
    EXPECT_EQ(l.margin, 16.0f);
    EXPECT_EQ(l.panelWidth, 790.0f);
    EXPECT_EQ(l.panelHeight, 818.0f);
    EXPECT_TRUE(l.wide);
    EXPECT_EQ(l.tileColumns, 5);
    EXPECT_EQ(l.overflow, 0.0f);
    // The position of 0.7 has no effect, since it is a share of an overflow of zero.
    EXPECT_EQ(l.scroll, 0.0f);
    EXPECT_EQ(l.contentTop, 16.0f + 44.0f + 68.0f + 8.0f);
    // Two columns of (766 − 8) / 2 and the wide world section.
    EXPECT_EQ(l.sections[0].width, 379.0f);
    EXPECT_EQ(l.sections[1].x, 28.0f + 379.0f + 8.0f);
    EXPECT_EQ(l.sections[2].width, 766.0f);
    EXPECT_EQ(l.sections[2].y, l.contentTop + 144.0f);
    // The last section ends 662 below the content's top. With 120 above the content and 36 below
    // it, that gives the panel height of 818.
    EXPECT_EQ(l.sections[6].y + l.sections[6].height, l.contentTop + 662.0f);
    EXPECT_EQ(LayoutDebugOverlay(1920.0f, 1080.0f, true, 0.0f).tileColumns, 6) << "with GPU timing";
}

TEST(DiagnosticsOverlayLayout, NarrowWindowsStackOneColumnAndScroll) {
    const auto l = LayoutDebugOverlay(500.0f, 700.0f, true, 0.5f);
    ASSERT_TRUE(l.drawn);
    EXPECT_EQ(l.panelWidth, 468.0f);
    EXPECT_FALSE(l.wide);
    EXPECT_EQ(l.tileColumns, 3) << "six tiles in two rows";
    EXPECT_EQ(l.contentTop, 16.0f + 44.0f + 112.0f + 8.0f);
    EXPECT_EQ(l.panelHeight, 668.0f);
    // 668 minus 44, 112 and 8 above the content and 36 below it leaves 468.
    EXPECT_EQ(l.visibleHeight, 468.0f);
    EXPECT_EQ(l.overflow, 1158.0f - 468.0f);
    EXPECT_EQ(l.scroll, (1158.0f - 468.0f) * 0.5f);
    const float tops[7] = {0.0f, 144.0f, 288.0f, 494.0f, 670.0f, 858.0f, 1012.0f};
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(l.sections[i].x, 28.0f);
        EXPECT_EQ(l.sections[i].width, 444.0f);
        // Scrolling moves the sections up by 690 * 0.5 = 345 and leaves the content's top where it
        // is, so the first section starts above the visible area.
        EXPECT_EQ(l.sections[i].y, l.contentTop - l.scroll + tops[i]) << i;
    }
    // Tall enough for everything: H − 2m of 1358 no longer scrolls.
    EXPECT_EQ(LayoutDebugOverlay(500.0f, 1390.0f, true, 1.0f).overflow, 0.0f);
    // The limit is exact: 1158 of content plus 200 around it plus two margins of 16 is 1390, and
    // one pixel less scrolls.
    EXPECT_GT(LayoutDebugOverlay(500.0f, 1389.0f, true, 1.0f).overflow, 0.0f);
}

TEST(DiagnosticsOverlayLayout, ScrollPositionsAndWindowsTooSmall) {
    // NaN fails every ordered comparison and can slip through a plain range check, so it gets its
    // own case; it must count as position 0.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float width, height, position;
        bool drawn;
        float scrollShare;  // of the overflow
    };
    // At 189 high, two margins of 16 and 156 around the content leave one visible pixel; at 188
    // nothing is left and the overlay is not drawn. Positions outside 0..1 are held to the nearer
    // end.
    const Case cases[] = {
        {800.0f, 400.0f, 0.0f, true, 0.0f},  {800.0f, 400.0f, 1.0f, true, 1.0f},
        {800.0f, 400.0f, 2.0f, true, 1.0f},  {800.0f, 400.0f, -1.0f, true, 0.0f},
        {800.0f, 400.0f, nan, true, 0.0f},   {800.0f, 189.0f, 0.0f, true, 0.0f},
        {800.0f, 188.0f, 0.0f, false, 0.0f},  // no visible content left
        {200.0f, 800.0f, 0.0f, true, 0.0f},  {199.0f, 800.0f, 0.0f, false, 0.0f},  // a narrow panel under 200
    };
    for (const Case& c : cases) {
        const auto l = LayoutDebugOverlay(c.width, c.height, false, c.position);
        EXPECT_EQ(l.drawn, c.drawn) << c.width << " x " << c.height;
        if (c.drawn) { EXPECT_FLOAT_EQ(l.scroll, l.overflow * c.scrollShare) << c.width << " x " << c.height; }
    }
    // A margin of 16 would leave only 168 here. Dropping it keeps the full 200, the smallest width
    // that is drawn.
    EXPECT_EQ(LayoutDebugOverlay(200.0f, 800.0f, false, 0.0f).margin, 0.0f);
}

TEST(DiagnosticsOverlayGraph, ASpikeRaisesTheScale) {
    application::client::RenderDebugHistory history;
    for (int i = 0; i < 100; ++i) {
        // The samples run from 1.00 to 2.98 seconds, all before the 3.0 at which the history is
        // read.
        history.Append({1.0 + 0.02 * i, 16.0f, 9.0f, 40, true});
    }
    application::client::RenderDebugSnapshot snapshot;
    history.Fill(3.0, snapshot);
    auto figures = ui::DebugFiguresFrom(snapshot);
    // 16 ms frames stay well under 33.333, which acts as the lowest scale, so a steady graph does
    // not jump about.
    EXPECT_FLOAT_EQ(ui::detail::DebugGraphScale(figures), 33.333f);

    history.Append({3.0, 100.0f, 12.0f, 40, true});
    // The snapshot and the figures are filled afresh after the append; the earlier ones do not
    // know the spike. Its 100 ms get 15 percent of headroom, hence 115.
    history.Fill(3.0, snapshot);
    figures = ui::DebugFiguresFrom(snapshot);
    EXPECT_FLOAT_EQ(ui::detail::DebugGraphScale(figures), 115.0f);
    EXPECT_EQ(figures.samples.size(), snapshot.bucketCount);
}

TEST(DiagnosticsOverlayFigures, TakenFromTheRenderersSnapshot) {
    application::client::RenderDebugSnapshot snapshot;
    EXPECT_FALSE(ui::DebugFiguresFrom(snapshot).valid) << "before the first published frame";
    snapshot.frameIndex = 12;
    snapshot.frameMs = 16.5f;
    snapshot.cpuMs = 7.25f;
    snapshot.frameCounters = {true, 40, 900, 2700, 12, 3};
    snapshot.gpu = {true, true, 4.5, 10, 2};
    snapshot.platform.valid = true;
    snapshot.platform.present = 1.5;
    snapshot.objects[1] = {6, 4, 3, 0, 0, false};
    snapshot.memory[0] = {"Cibles scène", 4194304, 0};
    // The memory rows sit in indexed slots, so the count says how many are in use; one row here
    // gives one figure.
    snapshot.memoryRowCount = 1;
    snapshot.terrainChunks = 30;
    snapshot.terrainChunksDrawn = 11;
    snapshot.mapBoundsValid = true;
    snapshot.mapWidth = 3200.0f;
    // The fields are positional: the leading true makes the presentation known and 144 arrives as
    // the refresh rate.
    snapshot.presentation = {true, -1, 0, 144, true, true, true, true, false, 0};
    const auto f = ui::DebugFiguresFrom(snapshot);
    EXPECT_TRUE(f.valid);
    EXPECT_EQ(f.frameMs, 16.5f);
    EXPECT_EQ(f.cpuMs, 7.25f);
    EXPECT_TRUE(f.countersKnown);
    EXPECT_EQ(f.triangles, 900u);
    EXPECT_TRUE(f.gpuResult);
    EXPECT_EQ(f.gpuLagFrames, 2u);
    EXPECT_EQ(f.swapMs, 1.5f);
    EXPECT_EQ(f.objects[1].inView, 4u);
    EXPECT_FALSE(f.objects[1].drawnKnown);
    ASSERT_EQ(f.memory.size(), 1u);
    EXPECT_EQ(f.memory[0].name, "Cibles scène");
    EXPECT_EQ(f.mapBounds.width, 3200.0f);
    EXPECT_TRUE(f.presentationKnown);
    EXPECT_EQ(f.refreshHz, 144);
    EXPECT_FALSE(f.passesKnown) << "no pass times in the snapshot";
    EXPECT_TRUE(f.chunksKnown);
    EXPECT_EQ(f.chunksTotal, 30u);
    EXPECT_EQ(f.chunksSubmitted, 11u);
    // The times count only with this flag. They keep their order, so index 1 must come back as 3.0
    // and index 5 as 0.75.
    snapshot.passesValid = true;
    snapshot.passMs = {0.5f, 3.0f, 0.25f, 1.5f, 2.0f, 0.75f};
    const auto passes = ui::DebugFiguresFrom(snapshot);
    EXPECT_TRUE(passes.passesKnown);
    EXPECT_EQ(passes.passMs[1], 3.0f);
    EXPECT_EQ(passes.passMs[5], 0.75f);
}

TEST(DiagnosticsOverlayTiles, GridCellsAndFitting) {
    ui::detail::DebugPanelText text;
    // Tile 7 of a three-column grid is column 7 % 3 = 1 and row 7 / 3 = 2. Rows are 56 apart,
    // hence the 112, and the text starts 8 inside the tile.
    ui::detail::OverviewTile(text, 100.0f, 50.0f, 120.0f, 3, 7, "FPS", "144", "frame complète", Color{1, 2, 3, 255});
    ASSERT_EQ(text.runs.size(), 3u);
    EXPECT_EQ(text.runs[0].position.x, 100.0f + 120.0f + 8.0f) << "column 1";
    EXPECT_EQ(text.runs[0].position.y, 50.0f + 112.0f + 5.0f) << "row 2";
    EXPECT_EQ(text.runs[1].position.y, 50.0f + 112.0f + 21.0f);
    EXPECT_EQ(text.runs[1].size, 21.0f);
    EXPECT_EQ(text.runs[1].color.r, 1);
    EXPECT_EQ(text.runs[2].position.y, 50.0f + 112.0f + 45.0f);

    text.runs.clear();
    ui::detail::OverviewTile(text, 0.0f, 0.0f, 16.0f, 3, 0, "FPS", "144", "frame complète", Color{});
    EXPECT_TRUE(text.runs.empty()) << "no room once 16 pixels are taken";

    // 60 wide leaves 44 for text: the long value at size 21 is cut and ends in an ellipsis, while
    // the short label stays whole.
    ui::detail::OverviewTile(text, 0.0f, 0.0f, 60.0f, 1, 0, "FPS", "123456789012345", "détail", Color{});
    ASSERT_EQ(text.runs.size(), 3u);
    EXPECT_EQ(text.runs[1].text.substr(text.runs[1].text.size() - 3), "\xE2\x80\xA6");
    EXPECT_EQ(text.runs[0].text, "FPS");
}

TEST(DiagnosticsOverlayTiles, RightAlignedTextEndsAtItsSpan) {
    ui::detail::DebugPanelText text;
    text.Right("n/d", 50.0f, 10.0f, 80.0f);
    ASSERT_EQ(text.runs.size(), 1u);
    const float width = ui::MeasureUiText("n/d", 11.0f).x;
    // The text must end at 50 + 80 = 130, so its start depends on the width measured at size 11,
    // the size Right draws with.
    EXPECT_FLOAT_EQ(text.runs[0].position.x, 50.0f + 80.0f - width);
    // A span of zero adds no run, so the count stays at the one from before.
    text.Right("n/d", 50.0f, 10.0f, 0.0f);
    EXPECT_EQ(text.runs.size(), 1u);
    EXPECT_EQ(ui::detail::DebugFormat("%02d", 3), "03");
    // Longer text is cut to 191 characters, what 192 bytes hold with the terminator. The temporary
    // string lives until the end of the full expression, so its pointer stays valid during the
    // call.
    EXPECT_EQ(ui::detail::DebugFormat("%s", std::string(400, 'x').c_str()).size(), 191u);
}

}  // namespace
