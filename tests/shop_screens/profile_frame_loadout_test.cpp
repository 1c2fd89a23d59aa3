// The profile-frame choice of the equipment page: the automatic tier from
// the ranked ratings, the layout table, and the tiles in a window under
// scripted pointer input with the frame store's save hook of the test's.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "application/client/online/profile_frame_history.h"
#include "infra/ui/pages/profile_frame_loadout.h"
#include "infra/ui/pages/profile_statistics.h"
#include "tests/setup_screens/setup_fixture.h"

namespace zm_profile_frame_loadout_test {

namespace ac = application::client;
using infra::ui::ResolveProfileFrameLoadoutLayout;

// Builds a signed-in view whose profile summary has the same id as the account. Both must be p1,
// since the ratings of another player's profile give no automatic tier.
ac::MenuViewState WithRatings(std::vector<ac::MatchmakingRating> ratings) {
    ac::MenuViewState view;
    view.account.accountState = 3;
    view.account.playerId = "p1";
    ac::PlayerProfileSummary summary;
    summary.id = "p1";
    summary.ratingsLoaded = true;
    summary.ratings = std::move(ratings);
    view.profile.summary = summary;
    return view;
}

// A tier of -1 means that no rating counts. Otherwise the best ranked rating with at least one
// match decides: 1199.9 and 1400 together give tier 2, from the 1400.
TEST(ProfileFrameLoadout, TheAutomaticTierIsTheBestPlayedRankedRating) {
    struct Case {
        const char* name;
        std::vector<ac::MatchmakingRating> ratings;
        int tier;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"none", {}, -1},
        {"just below 1200 and exactly 1400", {{"ranked_duel", 1199.9, 3}, {"ranked_classic", 1400, 1}}, 2},
        {"far above the top", {{"ranked_duel", 3500, 1}}, 9},
        {"casual never counts", {{"casual_classic", 2500, 9}}, -1},
        {"no match played", {{"ranked_duel", 2500, 0}}, -1},
        {"not finite", {{"ranked_duel", nan, 4}}, -1},
        {"below every bound", {{"ranked_classic", 300, 2}}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(infra::ui::AutomaticProfileFrameTier(WithRatings(c.ratings)), c.tier) << c.name;
    ac::MenuViewState other = WithRatings({{"ranked_duel", 2000, 1}});
    other.profile.summary->id = "p2";  // someone else's profile
    EXPECT_EQ(infra::ui::AutomaticProfileFrameTier(other), -1);
    // The id is put back first, so the missing ratings are the only reason left for -1.
    other.profile.summary->id = "p1";
    other.profile.summary->ratingsLoaded = false;
    EXPECT_EQ(infra::ui::AutomaticProfileFrameTier(other), -1);
}

TEST(ProfileFrameLoadout, ColumnsPreviewAndFooterFollowTheWidth) {
    struct Case {
        float width;
        int columns;
        float tileWidth, preview;
    };
    // The gaps are 6 px, so a width of 400 in four columns gives (400 - 18) / 4 = 95.5. The
    // expected previews fit 36 % of the width held between 96 and 168: 400 gives 144, 200 would
    // give 72 and is raised to 96, 1000 would give 360 and is cut to 168.
    const Case cases[] = {{400, 4, 95.5f, 144}, {300, 3, 96, 108}, {1000, 6, (1000 - 30) / 6.0f, 168},
                          {200, 3, (200 - 12) / 3.0f, 96}, {600, 6, 95, 168}};
    for (const Case& c : cases) {
        const auto layout = ResolveProfileFrameLoadoutLayout(Rectangle{10, 20, c.width, 0}, 11);
        EXPECT_EQ(layout.columns, c.columns) << c.width;
        EXPECT_FLOAT_EQ(layout.tiles[1].width, c.tileWidth) << c.width;
        EXPECT_FLOAT_EQ(layout.tiles[1].x, 10 + c.tileWidth + 6) << c.width;
        EXPECT_FLOAT_EQ(layout.preview.width, c.preview) << c.width;
    }
    // Eleven tiles in three columns: four rows, the footer 10 px under the last.
    const auto three = ResolveProfileFrameLoadoutLayout(Rectangle{0, 0, 300, 0}, 11);
    // The tiles start below 33 px, the 108 px preview and another 18 px, at 159. Tile 10 is in the
    // fourth row at 159 + 330 = 489, and the footer follows at 603.
    const float T = 33 + 108 + 18;
    EXPECT_FLOAT_EQ(three.tiles[10].y, T + 3 * 110);
    EXPECT_FLOAT_EQ(three.footer.y, T + 3 * 110 + 114);
    EXPECT_FLOAT_EQ(three.contentHeight, three.footer.y + 20);
    // Asking for 20 tiles yields 13, which is the automatic tile, the ten tiers and the two
    // special frames.
    EXPECT_EQ(ResolveProfileFrameLoadoutLayout(Rectangle{0, 0, 300, 0}, 20).tiles.size(), 13u);
}

// The frame store is shared by the whole process, so it is replaced with an empty one before and
// after each test. That also drops any save hook a test has installed.
class ProfileFrameLoadoutWindow : public zm_setup_test::SetupWindow {
protected:
    void SetUp() override {
        SetupWindow::SetUp();
        ac::frame_detail::Data() = ac::frame_detail::Store{};
        view = WithRatings({{"ranked_classic", 1500, 2}});  // automatic tier 2
        view.currentPage = 8;
        auto& record = ac::frame_detail::Account("p1");
        // Tiers count from 0, so a highest tier of 3 unlocks four of them.
        record.highestTier = 3;
    }
    void TearDown() override {
        ac::frame_detail::Data() = ac::frame_detail::Store{};
        SetupWindow::TearDown();
    }
    static constexpr Rectangle kArea{100, 80, 500, 0};
    // Draws only the frame choice, without the rest of the equipment page. The pointer state has
    // to reach BeginFrame before the tiles are drawn, or a scripted click would not be seen in
    // that frame.
    static void Page(ac::MenuViewState& v, ac::MenuActions&) {
        BeginDrawing();
        ClearBackground(BLACK);
        infra::ui::BeginFrame(Vector2{v.pointer.x, v.pointer.y}, v.input.pointerDown, v.input.primaryPressed,
                              v.input.primaryReleased);
        infra::ui::BeginModernMenu(v, v.currentPage);
        infra::ui::DrawProfileFrameLoadout(v, kArea, v.equipped, 1.0f);
        infra::ui::EndModernMenu();
        infra::ui::EndFrame();
        EndDrawing();
    }
    // Centred across but only 30 px below the top edge, which is still inside the tile.
    static Vector2 Centre(Rectangle r) { return Vector2{r.x + r.width / 2, r.y + 30}; }
    infra::ui::ProfileFrameLoadoutLayout Tiles(int count = 11) const {
        return ResolveProfileFrameLoadoutLayout(kArea, count);
    }
};

TEST_F(ProfileFrameLoadoutWindow, UnlockedTiersAreChosenAndLockedOnesSayHowToGetThem) {
    Open(1280, 720);
    Frame(Page);
    EXPECT_NE(recorder.FindText("4 / 10 débloqués"), nullptr);
    EXPECT_NE(recorder.FindText("Terre"), nullptr);  // the automatic tier shown
    EXPECT_EQ(recorder.FindText("Obsidienne"), nullptr);
    const auto layout = Tiles();
    ASSERT_EQ(layout.tiles.size(), 11u);

    // Tier 5 is above the highest tier reached.
    Click(Page, Centre(layout.tiles[6]));
    // The fresh record still holds -2, so the refused click has stored nothing.
    EXPECT_EQ(ac::frame_detail::Account("p1").equipped, -2);
    Frame(Page);
    EXPECT_NE(recorder.FindText("Atteins ce rang en partie classée pour le débloquer."), nullptr);

    // Tier 3 is reached: chosen and counted as a change.
    std::vector<std::pair<std::string, int>> saved;
    // The hook writes to the local vector by reference, so it must not stay in the store after
    // this test. It is replaced further down and TearDown clears the store.
    ac::frame_detail::Data().saveEquipped = [&](const std::string& account, int32_t frame) {
        saved.emplace_back(account, frame);
        return true;
    };
    Click(Page, Centre(layout.tiles[4]));
    EXPECT_EQ(ac::frame_detail::Account("p1").equipped, 3);
    EXPECT_EQ(ac::frame_detail::Account("p1").revision, 1u);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0], (std::pair<std::string, int>{"p1", 3}));
    Frame(Page);
    EXPECT_EQ(recorder.FindText("Atteins ce rang en partie classée pour le débloquer."), nullptr);
    // The chosen tile wears the gold border, 2 px wide.
    const Rectangle chosen = layout.tiles[4];
    // One pixel in from the left lies within the 2 px border, and 52 px down is well away from the
    // corners.
    const Color border = GetImageColor(zm_setup_test::presented, (int)chosen.x + 1, (int)(chosen.y + 52));
    EXPECT_NEAR(border.r, 228, 30);
    EXPECT_NEAR(border.g, 187, 30);
    EXPECT_NEAR(border.b, 117, 30);

    // A store that cannot save keeps the old choice.
    ac::frame_detail::Data().saveEquipped = [](const std::string&, int32_t) { return false; };
    // Tile 2 is tier 1, which is unlocked, so only the failing save can refuse it. The revision
    // must stay at 1 as well.
    Click(Page, Centre(layout.tiles[2]));
    EXPECT_EQ(ac::frame_detail::Account("p1").equipped, 3);
    EXPECT_EQ(ac::frame_detail::Account("p1").revision, 1u);
    Frame(Page);
    EXPECT_NE(recorder.FindText("Choix impossible pour le moment."), nullptr);

    // Another account: the message goes.
    view.account.playerId = "p2";
    // The notice belongs to the account it arose for. The new account has no record of a reached
    // tier, hence 0 of 10.
    Frame(Page);
    EXPECT_EQ(recorder.FindText("Choix impossible pour le moment."), nullptr);
    EXPECT_NE(recorder.FindText("0 / 10 débloqués"), nullptr);
}

TEST_F(ProfileFrameLoadoutWindow, OnlyASignedInAdministratorSeesTheSpecialFrames) {
    Open(1280, 720);
    view.account.isAdministrator = true;
    Frame(Page);
    EXPECT_NE(recorder.FindText("Obsidienne"), nullptr);
    EXPECT_NE(recorder.FindText("Porcelaine"), nullptr);
    const auto layout = Tiles(13);
    Click(Page, Centre(layout.tiles[11]));
    // The special frames are numbered on from the ten tiers, so tile 11 stores 10.
    EXPECT_EQ(ac::frame_detail::Account("p1").equipped, 10);
    // isAdministrator stays true, so this shows that the flag counts only while the account is
    // signed in.
    view.account.accountState = 2;
    Frame(Page);
    EXPECT_EQ(recorder.FindText("Obsidienne"), nullptr);
    EXPECT_NE(recorder.FindText("Terre"), nullptr);  // the stored frame no longer valid: automatic
    EXPECT_NE(recorder.FindText("Rang actuel"), nullptr);
    EXPECT_EQ(ac::frame_detail::Account("p1").equipped, 10);  // not rewritten

    // Without an account id no frame is unlocked, the administrator's neither.
    view.account.accountState = 3;
    view.account.playerId.clear();
    Frame(Page);
    // The special tiles are still shown without an account id, but clicking one must give the
    // locked notice and not the one for a failed save.
    ASSERT_NE(recorder.FindText("Obsidienne"), nullptr);
    Click(Page, Centre(layout.tiles[11]));
    Frame(Page);
    EXPECT_NE(recorder.FindText("Atteins ce rang en partie classée pour le débloquer."), nullptr);
    EXPECT_EQ(recorder.FindText("Choix impossible pour le moment."), nullptr);
}

}  // namespace zm_profile_frame_loadout_test
