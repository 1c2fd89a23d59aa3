// The number field's texts and parsing, the play hub's secondary links and
// the direct-connection panel's layout at the rows of their tables, headless.

#include <string>

#include <gtest/gtest.h>

#include "infra/ui/menus/play_menu_screen.h"
#include "infra/ui/toolkit/number_field.h"

namespace {

namespace ui = infra::ui;

// Checks each edge by itself, so a failure names the field that is off; the label tells which
// rectangle of a table row it was.
void ExpectRect(Rectangle got, Rectangle want, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, 1e-3f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-3f) << what;
    EXPECT_NEAR(got.width, want.width, 1e-3f) << what;
    EXPECT_NEAR(got.height, want.height, 1e-3f) << what;
}

TEST(NumberFieldText, DecimalsAreClampedAndThePointIsAlwaysAPoint) {
    // The decimals are held between 0 and 6: −1 prints 2.6 as "3" and 8 prints six places. 1.25 is
    // exact in binary, hence a true tie, and printf settles it on the even digit, 1.2.
    struct Case {
        float value;
        int decimals;
        const char* text;
    };
    const Case cases[] = {
        {1.0f, 2, "1.00"}, {2.6f, -1, "3"}, {2.5f, 8, "2.500000"}, {2000.0f, 2, "2000.00"}, {0.5f, 2, "0.50"},
        {1.25f, 1, "1.2"},  // printf rounds the float's binary value
    };
    for (const Case& c : cases) EXPECT_EQ(ui::detail::NumberFieldText(c.value, c.decimals), c.text) << c.value;
}

// Unlike the printing above, a tie goes up here: 2.5 with no decimals gives 3 and 0.125 with two
// gives 0.13. The decimals have the same limits, so asking for 8 rounds 1.23456789 to 1.234568.
// One side of the point may be empty, but not both; signs, commas, blanks and letters refuse the
// whole text.
TEST(NumberFieldText, ParsingTakesDigitsAndOnePointAndRoundsHalfAwayFromZero) {
    struct Case {
        const char* text;
        int decimals;
        bool valid;
        float value;
    };
    const Case cases[] = {
        {"1.5", 2, true, 1.5f},   {"2.4", -1, true, 2.0f},   {"2.5", 0, true, 3.0f},   {"0.125", 2, true, 0.13f},
        {"007", 0, true, 7.0f},   {"1.", 2, true, 1.0f},     {".5", 1, true, 0.5f},    {"1.23456789", 8, true, 1.234568f},
        {".", 2, false, 0.0f},    {"1.2.3", 2, false, 0.0f}, {"", 2, false, 0.0f},     {"12a", 2, false, 0.0f},
        {"-1", 2, false, 0.0f},   {"1,5", 2, false, 0.0f},   {" 1", 2, false, 0.0f},
    };
    for (const Case& c : cases) {
        // No valid row expects −99, so a parser that reports success without writing its result is
        // caught. For refused texts the value is not checked.
        float value = -99.0f;
        EXPECT_EQ(ui::detail::ParseNumberField(c.text, c.decimals, value), c.valid) << "'" << c.text << "'";
        if (c.valid) { EXPECT_FLOAT_EQ(value, c.value) << c.text; }
    }
    // The integer part stops at 1e15 and the arithmetic stays in double precision.
    float huge = 0.0f;
    // Twenty nines are far above the limit, yet the text is accepted and the value held at 1e15,
    // not refused.
    ASSERT_TRUE(ui::detail::ParseNumberField("99999999999999999999.5", 2, huge));
    EXPECT_FLOAT_EQ(huge, 1e15f);
}

TEST(PlayLinksLayout, OneRowFrom860ScaledPixelsElseATwoByTwoGrid) {
    // Three links run from the left with gaps of 8: 100 + 175 + 8 = 283, then 283 + 135 + 8 = 426.
    // The servers link is set from the right edge instead: 1000 − 132 = 868. Their height is 44
    // whatever the rectangle's.
    const ui::PlaySecondaryLinks row = ui::ResolvePlaySecondaryLinks(Rectangle{100, 500, 900, 54}, 1.0f);
    ExpectRect(row.training, {100, 500, 175, 44}, "training");
    ExpectRect(row.tutorial, {283, 500, 135, 44}, "tutorial");
    ExpectRect(row.customGame, {426, 500, 230, 44}, "custom game");
    ExpectRect(row.servers, {868, 500, 132, 44}, "servers");

    // 430 / 0.5 = 860 is the limit itself. Sizes scale as well: the servers link is 66 wide and
    // starts at 430 − 66 = 364.
    const ui::PlaySecondaryLinks edge = ui::ResolvePlaySecondaryLinks(Rectangle{0, 0, 430, 27}, 0.5f);
    ExpectRect(edge.servers, {364, 0, 66, 22}, "exactly 860 s is one row");

    // Below the limit there are two equal columns, (600 − 8) / 2 = 296, and the second row starts
    // at 500 + 44 + 8 = 552.
    const ui::PlaySecondaryLinks grid = ui::ResolvePlaySecondaryLinks(Rectangle{100, 500, 600, 98}, 1.0f);
    ExpectRect(grid.training, {100, 500, 296, 44}, "training");
    ExpectRect(grid.tutorial, {404, 500, 296, 44}, "tutorial");
    ExpectRect(grid.customGame, {100, 552, 296, 44}, "custom game");
    ExpectRect(grid.servers, {404, 552, 296, 44}, "servers");
}

// With the showcase on, the two tiles are returned unchanged. The custom game link then moves to
// the left edge of the links, as nothing stands before it, and the servers link keeps the right:
// 50 + 1000 − 132 = 918.
TEST(PlayLinksLayout, TheShowcaseTakesTrainingAndTutorialFromItsTiles) {
    ui::MatchmakingMenuLayout layout;
    layout.showcase = true;
    layout.scale = 1.0f;
    layout.links = Rectangle{50, 600, 1000, 54};
    layout.trainingTile = Rectangle{10, 10, 100, 120};
    layout.tutorialTile = Rectangle{120, 10, 100, 120};
    const ui::PlaySecondaryLinks links = ui::ResolvePlaySecondaryLinks(layout);
    ExpectRect(links.training, layout.trainingTile, "training");
    ExpectRect(links.tutorial, layout.tutorialTile, "tutorial");
    ExpectRect(links.customGame, {50, 600, 230, 44}, "custom game at the links' corner");
    ExpectRect(links.servers, {918, 600, 132, 44}, "servers");

    // The tile rectangles stay set, which shows that the flag decides and not their presence: the
    // custom game link returns to the grid's second row, 600 + 52 = 652.
    layout.showcase = false;
    layout.links = Rectangle{50, 600, 600, 98};
    ExpectRect(ui::ResolvePlaySecondaryLinks(layout).customGame, {50, 652, 296, 44}, "the plain grid");
}

// The button is 11 % of the width up to 160 (1280 gives 140.8, 1500 gives 160) and 3.7 % of it
// high but at least 38. Rows with equal width and different height show the lift in low windows:
// 830 × 800 puts it at 119, 830 × 450 at 101. At width 600 both heights give 95.
TEST(ServerAccessLayout, TheHeaderBandFollowsTheWidthRowsAndTheLowHeights) {
    struct Case {
        float width, height;
        Rectangle back;
        // Here g is the button's bottom edge, for example 100.88 + 47.36 = 148.24, and e the
        // panel's scale, 0.9 in that row. The scrolled area must begin below the band, hence the 8
        // e.
        float viewportTop;  // g + 8 e
    };
    const Case cases[] = {
        {600, 400, {522, 95, 66, 38}, 133 + 4.8f},
        {600, 800, {522, 95, 66, 38}, 133 + 4.8f},
        {830, 450, {722.7f, 101, 91.3f, 38}, 139 + 4.8f},
        {830, 800, {722.7f, 119, 91.3f, 38}, 157 + 4.8f},
        {1280, 720, {1090.56f, 100.88f, 140.8f, 47.36f}, 148.24f + 7.2f},
        {1400, 450, {1192.8f, 90.08f, 154, 51.8f}, 141.88f + 4.8f},
        {1400, 800, {1192.8f, 103.4f, 154, 51.8f}, 155.2f + 8},
        {1500, 800, {1284, 105.5f, 160, 55.5f}, 161 + 8},
        {1600, 450, {1380, 93.68f, 160, 59.2f}, 152.88f + 0.6f * 8},
        {1600, 900, {1380, 107, 160, 59.2f}, 166.2f + 9},
    };
    for (const Case& c : cases) {
        const std::string what = std::to_string((int)c.width) + "x" + std::to_string((int)c.height);
        const ui::PlayServerAccessLayout l = ui::ResolvePlayServerAccessLayout(c.width, c.height);
        ExpectRect(l.back, c.back, what + " back");
        EXPECT_NEAR(l.viewport.y, c.viewportTop, 1e-3f) << what;
    }
}

TEST(ServerAccessLayout, TheFormStacksWhenTheTextColumnIsNarrow) {
    // 1280 x 720: e = 0.9, margin 28 e, the join button beside the field.
    const ui::PlayServerAccessLayout wide = ui::ResolvePlayServerAccessLayout(1280, 720);
    EXPECT_FLOAT_EQ(wide.scale, 0.9f);
    ExpectRect(wide.title, {25.2f, 194.4f, 738, 55.8f}, "title");
    // Field, gap and button together fill the title's width: 556.2 + 10.8 + 171 = 738, the gap
    // being 12 e.
    ExpectRect(wide.input, {25.2f, 333, 556.2f, 48.6f}, "input");
    ExpectRect(wide.join, {592.2f, 333, 171, 48.6f}, "join");
    ExpectRect(wide.message, {25.2f, 392.4f, 738, 50.4f}, "message");
    // Each part starts from the bottom of the one above: the message ends at 392.4 + 50.4 = 442.8
    // and this button follows 9 e = 8.1 lower.
    ExpectRect(wide.developmentServers, {25.2f, 450.9f, 351, 39.6f}, "development servers");
    ExpectRect(wide.viewport, {25.2f, 155.44f, 1243.6f, 556.46f}, "viewport");

    // 400 x 700: e = 0.6, T = 366.4 < 390: the button goes under the field.
    const ui::PlayServerAccessLayout narrow = ui::ResolvePlayServerAccessLayout(400, 700);
    EXPECT_FLOAT_EQ(narrow.scale, 0.6f);
    // The field takes the whole text column, 400 − 2 × 16.8 = 366.4. Its distance from the title
    // is the wide form's 154 e: 92.4 here, 138.6 there.
    ExpectRect(narrow.input, {16.8f, narrow.title.y + 92.4f, 366.4f, 32.4f}, "full-width input");
    // The button keeps its 190 e width and the 12 e gap, now below the field: 32.4 + 7.2 = 39.6.
    ExpectRect(narrow.join, {16.8f, narrow.input.y + 39.6f, 114, 32.4f}, "join below");
    EXPECT_NEAR(narrow.title.y, 0.27f * 700, 1e-3f) << "at most 0.27 of the height";
    EXPECT_FLOAT_EQ(narrow.developmentServers.width, 234.0f);

    // The top never rises above the header band: 600 x 400 gives g + 22 e.
    EXPECT_NEAR(ui::ResolvePlayServerAccessLayout(600, 400).title.y, 133 + 13.2f, 1e-3f);
    // Both ends of the scale are held: 400 × 700 gives the lowest value, 0.6, and this large
    // window the highest, 1.4.
    EXPECT_FLOAT_EQ(ui::ResolvePlayServerAccessLayout(4000, 3000).scale, 1.4f);
}

}  // namespace
