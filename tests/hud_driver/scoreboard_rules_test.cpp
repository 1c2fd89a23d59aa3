// The scoreboard's layout, scrolling and count line without a window.

#include <cstring>

#include <gtest/gtest.h>

#include "application/i18n.h"
#include "infra/ui/hud/hud_scoreboard.h"

namespace {

namespace ui = infra::ui;

// The table pins a scale of min(h / 600, w / 960) held to 0.9..1.25, and a width of 860 times the
// scale that leaves at least 32 pixels of the window free. At 720 wide, 860 * 0.9 = 774 does not
// fit, so the panel gets 720 - 32 = 688.
TEST(ScoreboardLayout, ScaleWidthAndTheKillDeathColumnByWindowSize) {
    const struct {
        float w, h;
        float scale, width;
        bool wide;
    } cases[] = {
        {960, 600, 1.0f, 860.0f, true},
        {1280, 720, 1.2f, 1032.0f, true},  // min(720 / 600, 1280 / 960)
        {800, 600, 0.9f, 768.0f, true},  // 800 / 960 raised to 0.9; 768 >= 702
        {720, 600, 0.9f, 688.0f, false},
        {3840, 2160, 1.25f, 1075.0f, true},
    };
    for (const auto& c : cases) {
        const auto l = ui::detail::SizeHudScoreboard(c.w, c.h);
        EXPECT_FLOAT_EQ(l.scale, c.scale) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(l.panelWidth, c.width) << c.w << "x" << c.h;
        EXPECT_EQ(l.wide, c.wide) << c.w << "x" << c.h;
    }
}

TEST(ScoreboardLayout, RowsThatFitAndTheColumns) {
    // 600 high at scale 1 with two legend lines: (600 - 48 - 177) / 38 = 9 rows.
    auto l = ui::detail::LayoutHudScoreboard(960, 600, 20, 5, 2);
    EXPECT_EQ(l.visibleRows, 9);
    EXPECT_EQ(l.hiddenRows, 11);
    EXPECT_FLOAT_EQ(l.listHeight, 9 * 38.0f);
    EXPECT_FLOAT_EQ(l.panel.height, 177.0f + 9 * 38.0f);
    EXPECT_FLOAT_EQ(l.panel.x, 50.0f);
    // The panel is centred on its final height, so fewer rows move its top down: here (600 - 519)
    // / 2 = 40.5.
    EXPECT_FLOAT_EQ(l.panel.y, (600.0f - l.panel.height) / 2);
    EXPECT_FLOAT_EQ(l.firstRowY, l.panel.y + 112.0f);
    EXPECT_FLOAT_EQ(l.statusX, 50.0f + 860.0f - 24.0f - 140.0f);
    // The columns are laid out from the right: five of 64 pixels end 14 before the status, and the
    // name gets what remains, 412 - 113 - 16 = 283.
    EXPECT_FLOAT_EQ(l.columnX[0], l.statusX - 14.0f - 5 * 64.0f);
    EXPECT_FLOAT_EQ(l.columnX[4], l.statusX - 14.0f - 64.0f);
    EXPECT_FLOAT_EQ(l.nameWidth, l.columnX[0] - (50.0f + 20.0f + 43.0f) - 16.0f);

    l = ui::detail::LayoutHudScoreboard(1280, 720, 3, 0, 0);
    EXPECT_EQ(l.visibleRows, 3) << "never more than the rows";
    EXPECT_EQ(l.hiddenRows, 0);
    l = ui::detail::LayoutHudScoreboard(1280, 720, 0, 0, 1);
    EXPECT_EQ(l.visibleRows, 1) << "an empty list keeps one row's height";
    // The space for rows is negative here, so the row count needs its lower bound of one.
    l = ui::detail::LayoutHudScoreboard(1280, 100, 10, 0, 1);
    EXPECT_EQ(l.visibleRows, 1) << "at least one row on a tiny window";
}

TEST(ScoreboardScroll, WheelKeysAndClamping) {
    using In = ui::detail::ScoreboardScrollInput;
    // The initializers are positional, so the field order matters: wheel, down, up, page down,
    // page up, home, end. The call passes 12 as the last valid first row and 8 as the page size;
    // one notch moves three rows.
    const struct {
        const char* what;
        int first;
        In in;
        int expected;
    } cases[] = {
        {"wheel down one notch", 0, In{-1.0f}, 3},
        {"wheel up past the top", 2, In{1.0f}, 0},
        {"down", 4, In{0.0f, true}, 5},
        {"up", 4, In{0.0f, false, true}, 3},
        {"page down", 1, In{0.0f, false, false, true}, 9},
        {"page down past the end", 10, In{0.0f, false, false, true}, 12},
        {"page up", 9, In{0.0f, false, false, false, true}, 1},
        {"home", 9, In{0.0f, false, false, false, false, true}, 0},
        {"end", 0, In{0.0f, false, false, false, false, false, true}, 12},
        {"end after the wheel", 0, In{-2.0f, false, false, false, false, false, true}, 12},
    };
    for (const auto& c : cases) EXPECT_EQ(ui::detail::ScrollHudScoreboard(c.first, 12, 8, c.in), c.expected) << c.what;
}

TEST(ScoreboardCount, CountAndPageLines) {
    EXPECT_EQ(ui::detail::ScoreboardCountLine(1, 1, 0), "1 joueur");
    EXPECT_EQ(ui::detail::ScoreboardCountLine(0, 1, 0), "0 joueurs");
    EXPECT_EQ(ui::detail::ScoreboardCountLine(5, 8, 0), "5 joueurs");
    // The literal is split because a hex escape takes every hex digit after it and would swallow
    // the "20". Row 12 alone would fall on page 2 of 8-row pages; a view that ends at the last row
    // counts as page 3.
    EXPECT_EQ(ui::detail::ScoreboardCountLine(20, 8, 12), "20 joueurs  /  13\xE2\x80\x93" "20  /  page 3/3");
    EXPECT_EQ(ui::detail::ScoreboardCountLine(20, 8, 0), "20 joueurs  /  1\xE2\x80\x93" "8  /  page 1/3");
}

const char* SwappedCountTranslations(const char* key) {
    // Here an integer would be read as a string pointer, so using this text as a format would be
    // undefined behaviour.
    if (std::strcmp(key, "%d joueur%s") == 0) return "%s players %d";
    if (std::strcmp(key, "%d joueurs  /  %d\xE2\x80\x93%d  /  page %d/%d") == 0) return "%d players, page %d/%d";
    return key;
}

TEST(ScoreboardCount, ATranslationWithOtherConversionsFallsBackToTheFrenchFormat) {
    // The resolver is a global, so it is put back at the end; the EXPECT checks between do not
    // return early and skip that.
    const auto saved = application::client::i18n::detail::resolver;
    application::client::i18n::detail::resolver = SwappedCountTranslations;
    EXPECT_EQ(ui::detail::ScoreboardCountLine(2, 8, 0), "2 joueurs");
    EXPECT_EQ(ui::detail::ScoreboardCountLine(20, 8, 12), "20 joueurs  /  13\xE2\x80\x93" "20  /  page 3/3");
    application::client::i18n::detail::resolver = saved;
}

}  // namespace
