// The achievements tab drawn straight into a window under the process's
// private Xvfb: header and grid sizes, the filters and their empty states,
// the progress lines and bars read back at the pixels the grid gives, the
// reward cards that hand their colour to the equipment page by click and by
// keyboard, and the outline of the target card in gold or in the focus colour.

#include <gtest/gtest.h>

#include "infra/ui/toolkit/modern_menu.h"
#include "tests/profile_pages/profile_window.h"

namespace zm_profile_test {
namespace {

// These are plain number checks without a window. Widths are compared after division by the scale:
// 1700 at scale 2 counts as 850 and gets the one-line header, 58 * 2 = 116.
TEST(ProfileAchievementsLayout, HeaderAndColumnsByWidth) {
    EXPECT_FLOAT_EQ(ui::ProfileAchievementHeaderHeight(849.0f, 1.0f, true), 106.0f);
    EXPECT_FLOAT_EQ(ui::ProfileAchievementHeaderHeight(850.0f, 1.0f, true), 58.0f);
    EXPECT_FLOAT_EQ(ui::ProfileAchievementHeaderHeight(300.0f, 1.0f, false), 48.0f);
    EXPECT_FLOAT_EQ(ui::ProfileAchievementHeaderHeight(1700.0f, 2.0f, true), 116.0f);
    const struct {
        float width, scale;
        int columns;
    } cases[] = {{839, 1, 1}, {840, 1, 2}, {1279, 1, 2}, {1280, 1, 3}, {2559, 2, 2}, {2560, 2, 3}, {128, 0.05f, 3}};
    // The column limits are 840 and 1280 in scaled units: 2559 at scale 2 is 1279.5 and keeps two
    // columns, while 128 at 0.05 is 2560 and gets three.
    for (const auto& c : cases) {
        const ui::detail::AchievementGrid g = ui::detail::ResolveAchievementGrid(c.width, c.scale);
        EXPECT_EQ(g.columns, c.columns) << c.width << " at " << c.scale;
        // Cards and the gaps between them must fill the width with nothing left over: at 1280,
        // three cards of 416 and two gaps of 16. The tolerance absorbs the float division.
        EXPECT_NEAR((float)c.columns * g.cardWidth + (float)(c.columns - 1) * g.gap, c.width, 1e-3f);
    }
    const ui::detail::AchievementGrid g = ui::detail::ResolveAchievementGrid(1280.0f, 1.0f);
    // Card indexes start at 0, so 4 is the second column of the second row: x = 10 + 416 + 16 =
    // 442 and y = 20 + 58 + 190 + 16 = 284.
    const Rectangle fifth = g.Card(10.0f, 20.0f, 58.0f, 4);
    EXPECT_NEAR(fifth.x, 10.0f + g.cardWidth + 16.0f, 1e-3f);
    EXPECT_FLOAT_EQ(fifth.y, 20.0f + 58.0f + 190.0f + 16.0f);
    // Seven cards need three rows and two gaps, 602. An empty list must give 0 and not the -16
    // that counting one gap fewer than rows would yield.
    EXPECT_FLOAT_EQ(g.Height(7), 3.0f * 190.0f + 2.0f * 16.0f);
    EXPECT_FLOAT_EQ(g.Height(0), 0.0f);
}

TEST(ProfileAchievementsLayout, TwelveRewardsWithTheirColourways) {
    int rewards = 0;
    for (const ac::PlayerAchievement& a : ac::BuildPlayerAchievements({}, std::nullopt)) {
        rewards += ui::detail::RewardOf(a.id) != nullptr;
    }
    EXPECT_EQ(rewards, 12);
    ASSERT_NE(ui::detail::RewardOf("wins_1"), nullptr);
    EXPECT_EQ(ui::detail::RewardOf("wins_1")->colour, 4);
    EXPECT_STREQ(ui::detail::RewardOf("wins_1")->name, "RUBY");
    EXPECT_EQ(ui::detail::RewardOf("eliminations_500")->colour, 15);
    EXPECT_EQ(ui::detail::RewardOf("matches_50"), nullptr);
    EXPECT_EQ(ui::detail::RewardOf("Wins_1"), nullptr) << "ids match exactly";
}

// The members below are read while a frame is drawn, so a test changes them between frames and
// draws again. A rectangle from CardOf depends on top and width and must be taken again after
// either changes.
class ProfileAchievements : public ProfileWindow {
protected:
    static constexpr float kX = 20.0f;
    float top = 10.0f;  // the page's top edge in the window
    float width = 1240.0f;
    // 0 shows the whole list, 1 the cards still to obtain, 2 the obtained ones. The page writes it
    // through a pointer when a tab is clicked.
    ui::AchievementFilter filter = 0;
    std::string target;
    bool withActions = true;

    // The colour preview lives outside the fixture, so it is taken and discarded here and in
    // TearDown; one left by another test would otherwise be read as this test's result.
    void SetUp() override {
        ProfileWindow::SetUp();
        Open(1280, 720, ui::detail::kProfilePage);
        SignedIn();
        (void)ui::TakeRewardColorPreview();
    }
    void TearDown() override {
        (void)ui::TakeRewardColorPreview();
        ProfileWindow::TearDown();
    }
    // The lambda captures this, not the values, so it draws the members as they are when the frame
    // runs; it must not outlive the fixture.
    std::function<void(ac::MenuViewState&, ac::MenuActions&)> Page() {
        return [this](ac::MenuViewState& v, ac::MenuActions& a) {
            BeginDrawing();
            ClearBackground(BLACK);
            ui::BeginFrame(Vector2{v.pointer.x, v.pointer.y}, v.input.pointerDown, v.input.primaryPressed,
                           v.input.primaryReleased);
            ui::BeginModernMenu(v, v.currentPage);
            // The rectangle's height of 100 does not bound the page, whose real height is the
            // return value, for example 660 for seven cards in three columns.
            height = ui::DrawProfileAchievements(v, Rectangle{kX, top, width, 100.0f}, 1.0f, target,
                                                 withActions ? &a : nullptr, &filter);
            ui::EndModernMenu();
            ui::EndFrame();
            EndDrawing();
        };
    }
    float Draw() {
        SetupWindow::Frame(Page());
        return height;
    }
    // Statistics with `completed` matches, `wins` wins and a play time.
    void Summary(uint64_t completed, uint64_t wins, uint64_t seconds) {
        // A new summary replaces the previous one whole, so eliminations, round wins or modes set
        // earlier are lost and have to be set after this call.
        ac::PlayerProfileSummary summary;
        summary.id = kOwner;
        summary.totalSeconds = seconds;
        ac::PlayerLifetimeStatistics stats;
        stats.completed = completed;
        stats.wins = wins;
        summary.statistics = stats;
        view.profile.summary = summary;
    }
    void EverythingUnlocked() {
        // One bit per chapter: 31 is binary 11111, the five chapters.
        view.tutorial.progress.completed = 31;
        Summary(50, 50, 36'000);
        auto& stats = *view.profile.summary->statistics;
        stats.eliminations = 500;
        stats.roundWins = 25;
        stats.modes = {{"ranked_duel", 1, 0}, {"ranked_classic", 1, 0}, {"casual_duel", 1, 0}, {"casual_classic", 1, 0}};
    }
    // The card of the k-th entry with every card shown.
    Rectangle CardOf(const std::string& id) const {
        // The index is the one in the unfiltered list, so the result does not fit a page drawn
        // with filter 1 or 2. An unknown id runs to the end and gives the slot after the last
        // card.
        const auto list = ac::BuildPlayerAchievements(view.tutorial.progress, view.profile.summary);
        int k = 0;
        while (k < (int)list.size() && list[(size_t)k].id != id) ++k;
        const float H = ui::ProfileAchievementHeaderHeight(width, 1.0f, true);
        return ui::detail::ResolveAchievementGrid(width, 1.0f).Card(kX, top, H, k);
    }
    const ac::PlayerAchievement Entry(const std::string& id) const {
        for (const ac::PlayerAchievement& a : ac::BuildPlayerAchievements(view.tutorial.progress, view.profile.summary)) {
            if (a.id == id) return a;
        }
        return {};
    }
    static Color Pixel(float x, float y) { return GetImageColor(zm_setup_test::presented, (int)x, (int)y); }

    float height = 0.0f;
};

TEST_F(ProfileAchievements, HeaderPlacesTheTabsBesideOrBelowTheTitle) {
    width = 850.0f;
    Draw();
    const UiDrawRecord* title = recorder.FindText("0 / 20 SUCCÈS DÉBLOQUÉS");
    ASSERT_NE(title, nullptr);
    // The tabs take 410 at the right edge and the title stays 14 clear of them, so it must end by
    // 20 + 850 - 410 - 14 = 446. Half a pixel is allowed for rounding.
    EXPECT_LE(title->rect.x + title->rect.width, kX + 850.0f - 410.0f - 14.0f + 0.5f);
    const float tab = (410.0f - 12.0f) / 3.0f;
    EXPECT_NE(TextIn("Tous", Rectangle{kX + 850.0f - 410.0f, top, tab, 42.0f}), nullptr);
    EXPECT_NE(TextIn("Obtenus", Rectangle{kX + 850.0f - 410.0f + 2.0f * (tab + 6.0f), top, tab, 42.0f}), nullptr);

    width = 849.0f;
    Draw();
    // One unit narrower, the tabs start at the left edge, 46 below the page's top: the second one
    // is at x = 20 + 132.67 + 6 = 158.67.
    EXPECT_NE(TextIn("À obtenir", Rectangle{kX + tab + 6.0f, top + 46.0f, tab, 42.0f}), nullptr);
    // The first card under the taller header.
    const Rectangle first = CardOf("tutorial_chapter_1");
    EXPECT_FLOAT_EQ(first.y, top + 106.0f);
    EXPECT_NE(TextIn(Entry("tutorial_chapter_1").title, first), nullptr);
}

TEST_F(ProfileAchievements, FiltersShowTheirCardsOrTheirEmptyStateAndResetTheScroll) {
    // Seven unlocked: the five chapters, a match and a win.
    width = 1280.0f;
    view.tutorial.progress.completed = 31;
    Summary(1, 1, 0);
    // The interaction state outlives a frame and holds one offset per page. The non-zero value set
    // here makes the reset by the click visible.
    auto& offset = ui::MenuInteractionState().scrollOffset[(size_t)view.currentPage];
    offset = 240.0f;
    Draw();
    const float H = 58.0f;
    const float tab = (410.0f - 12.0f) / 3.0f;
    const Rectangle obtained{kX + width - 410.0f + 2.0f * (tab + 6.0f), top, tab, 42.0f};
    SetupWindow::Click(Page(), Centre(obtained));
    EXPECT_EQ(filter, 2u);
    EXPECT_EQ(offset, 0.0f);
    EXPECT_FLOAT_EQ(Draw(), H + 3.0f * 190.0f + 2.0f * 16.0f);
    EXPECT_NE(recorder.FindText("7 / 20 SUCCÈS DÉBLOQUÉS"), nullptr);
    EXPECT_NE(recorder.FindText(Entry("wins_1").title), nullptr);
    EXPECT_EQ(recorder.FindText(Entry("matches_10").title), nullptr);

    filter = 1;
    EXPECT_FLOAT_EQ(Draw(), H + 5.0f * 190.0f + 4.0f * 16.0f) << "13 to obtain in 3 columns";
    EXPECT_EQ(recorder.FindText(Entry("wins_1").title), nullptr);

    // Filter 1 is still set and nothing remains to obtain, so the page shrinks to the header and a
    // message one card high, 58 + 190 = 248.
    EverythingUnlocked();
    EXPECT_FLOAT_EQ(Draw(), H + 190.0f);
    EXPECT_NE(TextIn("Tous les succès sont débloqués", Rectangle{kX, top + H, width, 190.0f}), nullptr);

    view.tutorial.progress.completed = 0;
    view.profile.summary.reset();
    filter = 2;
    EXPECT_FLOAT_EQ(Draw(), H + 190.0f);
    EXPECT_NE(TextIn("Aucun succès obtenu pour le moment", Rectangle{kX, top + H, width, 190.0f}), nullptr);
}

TEST_F(ProfileAchievements, StateLinesAndBarsFollowProgressAndAvailability) {
    width = 1240.0f;  // two columns
    // 5400 s is 1 h 30 min, 15 % of the 36000 s in ten hours.
    Summary(3, 0, 5400);
    Draw();
    Rectangle hours = CardOf("playtime_10h");
    EXPECT_NE(TextIn("1 h 30 min / 10 h 0 min", hours), nullptr);
    EXPECT_NE(TextIn("3 / 10", CardOf("matches_10")), nullptr);
    EXPECT_NE(TextIn("DÉBLOQUÉ", CardOf("matches_1")), nullptr);
    EXPECT_EQ(TextIn("DÉBLOQUÉ", CardOf("matches_10")), nullptr);

    // Scrolled so that the play-time card's row is in the window.
    top = 300.0f - hours.y;
    Draw();
    // hours.y was taken with top at 10, so the card now lands at 300 - 10 = 290 and its old
    // rectangle is stale.
    hours = CardOf("playtime_10h");

    // The fill covers 15 % of the track in the locked, available accent.
    const ui::detail::AchievementGrid grid = ui::detail::ResolveAchievementGrid(width, 1.0f);
    const Rectangle bar = ui::detail::AchievementBar(hours, grid, Entry("playtime_10h"));
    const float track = hours.x + hours.width - 18.0f - bar.x;
    EXPECT_NEAR(bar.width, 0.15f * track, 1e-3f);
    ASSERT_LT(bar.y + bar.height, 720.0f) << "the card must be in the window";
    const float y = bar.y + bar.height / 2.0f;
    // The samples lie in the middle of the fill, 2 pixels before its end and 3 past it, which
    // brackets the end without reading its blended edge.
    EXPECT_TRUE(zm_test::ColorNear(Pixel(bar.x + 0.5f * bar.width, y), Color{164, 176, 202, 255}, 8));
    EXPECT_TRUE(zm_test::ColorNear(Pixel(bar.x + bar.width - 2.0f, y), Color{164, 176, 202, 255}, 8));
    EXPECT_TRUE(zm_test::ColorNear(Pixel(bar.x + bar.width + 3.0f, y), Color{62, 79, 88, 255}, 8)) << "the track";

    // Without statistics the counts are not available: no bar, and the line
    // says why; the play time still counts.
    view.profile.summary->statistics.reset();
    Draw();
    EXPECT_NE(TextIn("Statistiques indisponibles", CardOf("matches_10")), nullptr);
    // The total seconds are stored beside the statistics, not in them, so this line survives the
    // reset. The rectangle is still valid because top has not moved.
    EXPECT_NE(TextIn("1 h 30 min / 10 h 0 min", hours), nullptr);
    const Rectangle empty = ui::detail::AchievementBar(CardOf("matches_10"), grid, Entry("matches_10"));
    EXPECT_EQ(empty.width, 0.0f);
    // The statistics are still missing, so this also shows that the account's reason takes
    // precedence over theirs.
    view.account.canPlayPublic = false;
    Draw();
    EXPECT_NE(TextIn("Connecte ton compte", CardOf("matches_10")), nullptr);
}

TEST_F(ProfileAchievements, AnUnlockedRewardCardOpensTheEquipmentPageOnItsColour) {
    Summary(50, 1, 0);  // "matches_50" and "wins_1" unlocked
    // Three rows of 190 + 16 = 206 are moved above the window, so a card in the fourth row starts
    // at 10 + 58 = 68.
    top = 10.0f - 3.0f * 206.0f;  // their rows in the window
    Draw();
    const Rectangle wins = CardOf("wins_1"), veteran = CardOf("matches_50");
    EXPECT_NE(TextIn("Teinte RUBY", wins), nullptr);
    EXPECT_EQ(ControlAt(veteran), -1) << "no reward: no focus target";
    EXPECT_NE(recorder.FindText("Teinte CORAL"), nullptr) << "a locked reward still shows its colour";

    SetupWindow::Click(Page(), Centre(veteran));
    EXPECT_EQ(actions.requestedPage, -1);
    EXPECT_FALSE(ui::TakeRewardColorPreview().has_value());

    view.currentPage = ui::detail::kProfilePage;
    view.returnPage = 0;
    SetupWindow::Click(Page(), Centre(wins));
    EXPECT_EQ(actions.requestedPage, 8);
    EXPECT_EQ(view.returnPage, ui::detail::kProfilePage);
    EXPECT_TRUE(view.returnPageKnown);
    // Taking the preview also empties it, so the same value after the key press below must come
    // from that press.
    EXPECT_EQ(ui::TakeRewardColorPreview(), std::optional<application::Colorway>(4));
    EXPECT_EQ(recorder.clicks, 1);

    // By keyboard.
    const int index = ControlAt(wins);
    ASSERT_GE(index, 0);
    Keys(Page(), index, Input{-1, -1, false, false, false, true});
    EXPECT_EQ(actions.requestedPage, 8);
    EXPECT_EQ(ui::TakeRewardColorPreview(), std::optional<application::Colorway>(4));

    // Without actions every card is inert.
    withActions = false;
    Draw();
    EXPECT_EQ(ControlAt(wins), -1);
}

TEST_F(ProfileAchievements, TheTargetCardIsOutlinedInGoldAndInTheFocusColourWhenFocused) {
    Summary(50, 1, 0);
    top = 10.0f - 3.0f * 206.0f;
    const Rectangle veteran = CardOf("matches_50"), wins = CardOf("wins_1");
    const auto border = [&](Rectangle card) { return Pixel(card.x + 1.0f, card.y + card.height / 2.0f); };
    // The two colours differ by 29 in green and 76 in blue, so a tolerance of 12 cannot take one
    // for the other.
    const Color gold{255, 213, 144, 255}, focus{255, 242, 220, 255};
    Draw();
    EXPECT_FALSE(zm_test::ColorNear(border(veteran), gold, 12)) << "no outline without a reason";

    target = "matches_50";  // not clickable, outlined all the same
    Draw();
    EXPECT_TRUE(zm_test::ColorNear(border(veteran), gold, 12));
    EXPECT_FALSE(zm_test::ColorNear(border(wins), gold, 12));

    target = "wins_1";
    Draw();
    EXPECT_TRUE(zm_test::ColorNear(border(wins), gold, 12));
    EXPECT_FALSE(zm_test::ColorNear(border(veteran), gold, 12));
    const int index = ControlAt(wins);
    ASSERT_GE(index, 0);
    // An empty Input moves the focus without activating the card. The card is still the target, so
    // this also shows the focus colour replacing gold.
    Keys(Page(), index, Input{});
    EXPECT_TRUE(zm_test::ColorNear(border(wins), focus, 12));
}

TEST_F(ProfileAchievements, ArtworkComesFromTheAtlasCellOfTheId) {
    view.tutorial.progress.completed = 1;
    Draw();
    const Rectangle card = CardOf("tutorial_chapter_1");
    const float side = 190.0f - 32.0f;
    const Rectangle art{card.x + 16.0f, card.y + 16.0f, side, side};
    // The unlocked medal is drawn untinted: its centre is not the card's dark panel.
    const Color centre = Pixel(art.x + side / 2.0f, art.y + side / 3.0f);
    EXPECT_GT((int)centre.r + centre.g + centre.b, 150);
    // The cut corner stays the panel's.
    const Color corner = Pixel(art.x + 1.0f, art.y + 1.0f);
    EXPECT_LT((int)corner.r + corner.g + corner.b, 200);

    // Without the atlas nothing is drawn where the medal was; the frame stays.
    auto& menu = infra::render_internal::GetRenderState().assets.mainMenu;
    // Only the handle is swapped, so the texture itself stays loaded. It is put back before the
    // assertion because the render state is shared beyond this test.
    const Texture atlas = menu.achievementAtlas;
    menu.achievementAtlas = Texture{};
    Draw();
    const Color bare = Pixel(art.x + side / 2.0f, art.y + side / 3.0f);
    menu.achievementAtlas = atlas;
    EXPECT_LT((int)bare.r + bare.g + bare.b, 150);
}

}  // namespace
}  // namespace zm_profile_test
