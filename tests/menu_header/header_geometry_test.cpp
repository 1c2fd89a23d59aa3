// The header's geometry from the window size, its destinations and the frame
// shown around the player's portrait: headless.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "application/client/online/profile_frame_history.h"
#include "infra/ui/menus/global_header.h"

namespace {

namespace ac = application::client;
using infra::ui::detail::GlobalHeaderGeometry;
using infra::ui::detail::ResolveGlobalHeaderGeometry;

// Checks the header's layout as plain arithmetic on the window size, then which destination a menu
// page lights up, and last which frame surrounds the player's portrait. The layout tests feed a
// resolved geometry into the item packing and compare rectangles here to a thousandth of a pixel.
// The frame tests combine a menu view with a process-wide store of account records, which their
// fixture empties around each test.
void ExpectRect(const Rectangle& r, float x, float y, float w, float h) {
    EXPECT_NEAR(r.x, x, 1e-3f);
    EXPECT_NEAR(r.y, y, 1e-3f);
    EXPECT_NEAR(r.width, w, 1e-3f);
    EXPECT_NEAR(r.height, h, 1e-3f);
}

TEST(GlobalHeaderGeometry, WideScreensKeepTheBarInACentredBand) {
    // The parts meet edge to edge: brand 204 + 145, plus the gap of 38, starts the row at 387. The
    // row ends at 1563, one gap before the account box, whose right edge at 1716 leaves the same
    // margin of 204.
    const GlobalHeaderGeometry g = ResolveGlobalHeaderGeometry(1920.0f, 1080.0f, false);
    EXPECT_FLOAT_EQ(g.scale, 1.0f);
    EXPECT_FALSE(g.twoRows);
    EXPECT_FLOAT_EQ(g.barHeight, 74.0f);
    EXPECT_FLOAT_EQ(g.margin, 204.0f);
    EXPECT_FLOAT_EQ(g.gap, 38.0f);
    ExpectRect(g.brand, 204.0f, 0.0f, 145.0f, 74.0f);
    ExpectRect(g.accountBox, 1601.0f, 15.5f, 115.0f, 43.0f);
    EXPECT_NEAR(g.row.x, 387.0f, 1e-3f);
    EXPECT_NEAR(g.row.x + g.row.width, 1563.0f, 1e-3f);
    EXPECT_FLOAT_EQ(g.row.height, 73.0f);
    // The wider box grows to the left: 1531 + 185 is still 1716.
    ExpectRect(ResolveGlobalHeaderGeometry(1920.0f, 1080.0f, true).accountBox, 1531.0f, 15.5f, 185.0f, 43.0f);
}

TEST(GlobalHeaderGeometry, TableOfWindowSizes) {
    struct Case {
        float w, h;
        bool twoRows;
        float scale, bar, margin, gap;
        Rectangle brand, row;
        float boxY, label, glyph;
    };
    // In one row the destinations fill what brand and account box leave: at 1280, 48.64 + 115.2 +
    // 26.88 = 190.72. In two rows they get the lower half at full width less the margins, 800 - 32
    // = 768. A scale of 0.82 shrinks heights and text, 74 to 60.68 and 100 to 82, but not the 112
    // px brand or the side margins. The row is one pixel shorter than its band.
    const Case cases[] = {
        {1280, 720, false, 1.0f, 74.0f, 48.64f, 26.88f, {48.64f, 0, 115.2f, 74}, {190.72f, 0, 898.76f, 73}, 15.5f,
         22.968f, 27.0f},
        {800, 600, true, 1.0f, 100.0f, 16.0f, 10.0f, {16, 0, 112, 50}, {16, 50, 768, 49}, 3.5f, 20.416f, 24.0f},
        {1024, 400, false, 0.82f, 60.68f, 20.0f, 10.0f, {20, 0, 112, 60.68f}, {142, 0, 737, 59.68f},
         (60.68f - 43.0f * 0.82f) / 2.0f, 16.74112f, 19.68f},
        {580, 700, true, 0.82f, 82.0f, 16.0f, 10.0f, {16, 0, 112, 41}, {16, 41, 548, 40}, (41.0f - 35.26f) / 2.0f,
         16.74112f, 19.68f},
    };
    for (const Case& c : cases) {
        // A failure inside ExpectRect reports the helper's own line, so the trace is what names
        // the window size.
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        const GlobalHeaderGeometry g = ResolveGlobalHeaderGeometry(c.w, c.h, false);
        EXPECT_EQ(g.twoRows, c.twoRows);
        EXPECT_FLOAT_EQ(g.scale, c.scale);
        EXPECT_NEAR(g.barHeight, c.bar, 1e-4f);
        EXPECT_NEAR(g.margin, c.margin, 1e-3f);
        EXPECT_NEAR(g.gap, c.gap, 1e-3f);
        ExpectRect(g.brand, c.brand.x, c.brand.y, c.brand.width, c.brand.height);
        ExpectRect(g.row, c.row.x, c.row.y, c.row.width, c.row.height);
        EXPECT_NEAR(g.accountBox.y, c.boxY, 1e-3f);
        EXPECT_NEAR(g.labelSize, c.label, 1e-4f);
        EXPECT_NEAR(g.glyphSize, c.glyph, 1e-4f);
    }
}

TEST(GlobalHeaderGeometry, DestinationsPackLeftAndShrinkTogether) {
    const GlobalHeaderGeometry g = ResolveGlobalHeaderGeometry(1280.0f, 720.0f, false);
    // Room to spare: natural widths, packed from the left with 4 px between.
    const auto loose = infra::ui::detail::HeaderItemRects(g, {100, 100, 100, 100, 100, 100});
    // Six widths of 100 and five gaps of 4 take 620 px of a row 898.76 px wide, so nothing
    // shrinks.
    EXPECT_FLOAT_EQ(loose[0].x, g.row.x);
    EXPECT_FLOAT_EQ(loose[0].width, 100.0f);
    EXPECT_FLOAT_EQ(loose[5].x, g.row.x + 5 * 104.0f);
    // Too wide: one factor for all, the last one ending at the row's end.
    const auto tight = infra::ui::detail::HeaderItemRects(g, {300, 150, 150, 150, 150, 300});
    // The wanted widths add up to 1200 px, more than the row holds. After shrinking, a 300 px item
    // must still be twice as wide as a 150 px one.
    EXPECT_NEAR(tight[5].x + tight[5].width, g.row.x + g.row.width, 1e-3f);
    EXPECT_NEAR(tight[0].width, 2.0f * tight[1].width, 1e-3f);
}

TEST(GlobalHeaderDestinations, ActiveSectionAndUpdateLabel) {
    // Several pages can share one destination, and page 0 belongs to none, which is answered with
    // -1.
    const struct { int page, row; } active[] = {{1, 0}, {2, 0}, {4, 0}, {7, 0}, {9, 0}, {12, 0}, {13, 0}, {14, 0},
                                                {8, 1}, {15, 2}, {6, 3}, {10, 3}, {11, 3}, {3, 4}, {5, 5}, {0, -1}};
    for (const auto& c : active) EXPECT_EQ(infra::ui::detail::ActiveHeaderDestination(c.page), c.row) << c.page;

    ac::MenuViewState view;
    // The label and UpdateOffered follow different rules. State 4 counts as offered even without a
    // version, but the label changes only when a version is there too. State 2 with a version
    // gives neither.
    const struct { const char* version; int state; const char* label; bool blocked; } updates[] = {
        {"", 0, "Nouveautés", false},          {"1.2.0", 1, "Mise à jour", true},
        {"1.2.0", 2, "Nouveautés", false},     {"", 4, "Nouveautés", true},
        {"", 5, "Nouveautés", true},           {"1.2.0", 4, "Mise à jour", true},
    };
    for (const auto& u : updates) {
        // The view is reused between cases, so both fields are set each time.
        view.updateVersion = u.version;
        view.updateState = u.state;
        EXPECT_STREQ(infra::ui::detail::HeaderDestinations(view)[5].label, u.label) << u.version << " " << u.state;
        EXPECT_EQ(infra::ui::detail::UpdateOffered(view), u.blocked) << u.version << " " << u.state;
    }
}

class GlobalHeaderFrameChoice : public testing::Test {
protected:
    // The store outlives a single test. Without the reset, the record written for p1 in one test
    // would decide the frame in the next.
    void SetUp() override { ac::frame_detail::Data() = ac::frame_detail::Store{}; }
    void TearDown() override { ac::frame_detail::Data() = ac::frame_detail::Store{}; }
    static ac::MatchmakingRating Rating(const char* mode, double rating, int played) {
        ac::MatchmakingRating r;
        r.mode = mode;
        r.rating = rating;
        r.played = played;
        return r;
    }
    // Replaces the whole summary and marks its ratings as loaded, so no rating from an earlier
    // step remains.
    void Summary(const char* id, std::vector<ac::MatchmakingRating> ratings) {
        ac::PlayerProfileSummary s;
        s.id = id;
        s.ratings = std::move(ratings);
        s.ratingsLoaded = true;
        view.profile.summary = s;
    }
    ac::MenuViewState view;
};

TEST_F(GlobalHeaderFrameChoice, EquippedFramesAndTheirConditions) {
    EXPECT_EQ(infra::ui::ChooseAccountFrame(view), -1);  // no player id
    view.account.playerId = "p1";
    // Held by reference, so each assignment below changes the stored record itself and not a copy.
    ac::frame_detail::AccountFrames& record = ac::frame_detail::Account("p1");
    record.highestTier = 4;
    record.equipped = 3;
    EXPECT_EQ(infra::ui::ChooseAccountFrame(view), 3);
    record.equipped = 5;  // above the highest tier reached
    EXPECT_EQ(infra::ui::ChooseAccountFrame(view), -1);
    // Frame 10 is not measured against the highest tier, which is still 4 here. It needs an
    // administrator and account state 3 together; the steps below take away one at a time.
    record.equipped = 10;
    view.account.isAdministrator = true;
    view.account.accountState = 2;
    EXPECT_EQ(infra::ui::ChooseAccountFrame(view), -1);
    view.account.accountState = 3;
    EXPECT_EQ(infra::ui::ChooseAccountFrame(view), 10);
    view.account.isAdministrator = false;
    EXPECT_EQ(infra::ui::ChooseAccountFrame(view), -1);
    // Frame 11 is granted under the same two conditions.
    record.equipped = 11;
    view.account.isAdministrator = true;
    EXPECT_EQ(infra::ui::ChooseAccountFrame(view), 11);
}

TEST_F(GlobalHeaderFrameChoice, FallsBackToTheBestRankedTierOfTheOwnSummary) {
    view.account.playerId = "p1";
    ac::frame_detail::Account("p1").equipped = 10;  // not an administrator: ignored
    // Both ratings count, 2450 as tier 7 and 1999 as tier 4, and the better one wins.
    Summary("p1", {Rating("ranked_duel", 2450.0, 12), Rating("ranked_classic", 1999.0, 3)});
    EXPECT_EQ(infra::ui::ChooseAccountFrame(view), 7);

    // Each of the first three entries drops out for its own reason: no games played, a mode that
    // is not ranked, and a rating that is not a number. That leaves 1999, tier 4.
    Summary("p1", {Rating("ranked_duel", 2450.0, 0), Rating("casual", 2900.0, 5),
                   Rating("ranked_classic", std::numeric_limits<double>::quiet_NaN(), 5),
                   Rating("ranked_classic", 1999.0, 3)});
    EXPECT_EQ(infra::ui::ChooseAccountFrame(view), 4);  // only the last one counts
    Summary("p1", {Rating("ranked_duel", 1100.0, 1)});
    // Tier 0 is a real frame; only -1 means none.
    EXPECT_EQ(infra::ui::ChooseAccountFrame(view), 0);
    // The id p10 begins with p1, so a comparison by prefix would wrongly accept this summary.
    Summary("p10", {Rating("ranked_duel", 2450.0, 12)});  // another player's summary
    EXPECT_EQ(infra::ui::ChooseAccountFrame(view), -1);
    // Ratings that are loaded but empty give no frame, not tier 0.
    Summary("p1", {});
    EXPECT_EQ(infra::ui::ChooseAccountFrame(view), -1);
}

}  // namespace
