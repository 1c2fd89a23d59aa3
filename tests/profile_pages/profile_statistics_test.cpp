// The statistics tab and the refresh line above the tabs, drawn straight into
// a window under the process's private Xvfb without a scroll area (so every
// block draws): the texts found by their labels, the rate bars and the
// results bar read back at the pixels the layout gives, and the same page
// measured with every block scrolled away.

#include <gtest/gtest.h>

#include "infra/ui/toolkit/modern_menu.h"
#include "tests/profile_pages/profile_window.h"

namespace zm_profile_test {
namespace {

// Draws the statistics tab one frame at a time and checks it through the texts the recorder kept
// and the pixels of the presented image. A test first fills the view (summary, history, tutorial
// progress, replays on disk), then calls Draw, then queries the result. Each lookup therefore
// speaks of the latest frame, and a changed view shows nothing new until the next Draw. ValueOf
// and TextsBetween depend on the order in which texts were drawn, while the inherited TextIn
// depends on where they landed. Tests that need a clip, another width or a single block run their
// own frame instead of Draw.
class ProfileStatistics : public ProfileWindow {
protected:
    static constexpr float kWidth = 1100.0f;
    // Draw reads this on every call, so a test may change it before drawing. A negative value
    // lifts the lower blocks into the 720-pixel window, which matters only for pixel checks, since
    // texts are recorded off the window too.
    float top = 10.0f;  // the page's top edge in the window

    // The window has to be open before anything is drawn. The flow is marked started and answered
    // so that tests begin from a settled page; those about loading or missing data override these
    // flags.
    void SetUp() override {
        ProfileWindow::SetUp();
        Open(1280, 720, ui::detail::kProfilePage);
        SignedIn();
        view.profile.started = true;
        view.profile.answered = true;
    }
    // One frame of the statistics page alone at (20, top), kWidth wide.
    float Draw(const SetupWindow::Input& in = {}) {
        float height = 0.0f;
        SetupWindow::Frame(
            [&](ac::MenuViewState& v, ac::MenuActions& a) {
                BeginDrawing();
                ClearBackground(BLACK);
                ui::BeginFrame(Vector2{v.pointer.x, v.pointer.y}, v.input.pointerDown, v.input.primaryPressed,
                               v.input.primaryReleased);
                ui::BeginModernMenu(v, v.currentPage);
                // The 100 passed as height does not bound the page, whose header alone is taller.
                // The real extent is the returned value.
                height = ui::DrawProfileStatistics(v, a, Rectangle{20.0f, top, kWidth, 100.0f}, 1.0f);
                ui::EndModernMenu();
                ui::EndFrame();
                EndDrawing();
            },
            in);
        return height;
    }
    // Taking the statistics by value leaves the caller's copy intact, so a test can alter its own
    // and call this again. Altering that copy alone has no effect on the view.
    void Statistics(ac::PlayerLifetimeStatistics stats) {
        ac::PlayerProfileSummary summary;
        summary.id = kOwner;
        summary.createdAt = "2025-01-04T10:00:00.000Z";
        // 5400 seconds is the 1 h 30 min that the header test looks for.
        summary.totalSeconds = 5400;
        summary.ratingsLoaded = true;
        summary.statistics = std::move(stats);
        view.profile.summary = std::move(summary);
    }
    // The value a group tile draws just before its label.
    std::string ValueOf(const std::string& label, int occurrence = 0) const {
        const UiDrawRecord* previous = nullptr;
        for (const UiDrawRecord& d : recorder.draws) {
            if (d.kind != ui::UiDrawKind::Text) continue;
            // The occurrence counts down only on a matching label, because the text comparison
            // comes first: with 1, the first match is passed over and the second one answers. A
            // label that is the very first text drawn gives an empty string.
            if (d.text == label && occurrence-- == 0) return previous != nullptr ? previous->text : "";
            previous = &d;
        }
        // A missing label comes back named in the result, so a failed comparison tells which label
        // was not drawn.
        return "(no " + label + ")";
    }
    // The texts drawn after `from` up to (not with) `to`, joined by spaces.
    std::string TextsBetween(const std::string& from, const std::string& to) const {
        std::string joined;
        bool on = false;
        for (const UiDrawRecord& d : recorder.draws) {
            if (d.kind != ui::UiDrawKind::Text) continue;
            // The order of these three checks keeps both ends out: the stop is tested before
            // appending, and the start switches on only after it. A stop text drawn before the
            // start is ignored, and if none follows, the texts run to the end of the frame.
            if (on && d.text == to) break;
            if (on) joined += (joined.empty() ? "" : " ") + d.text;
            if (d.text == from) on = true;
        }
        return joined;
    }
    static ac::PlayerHistoryMatch Completed(int eliminations, std::optional<int> deaths) {
        ac::PlayerHistoryMatch m;
        // The id derives from the eliminations, so two matches in one history need different
        // counts to have different ids.
        m.id = "m" + std::to_string(eliminations);
        m.mode = "casual_duel";
        m.state = "completed";
        m.createdAt = m.endedAt = "2025-03-01T09:40:00.000Z";
        m.rank = 1;
        m.eliminations = eliminations;
        // An empty optional means the deaths are unknown, which the page treats differently from
        // 0.
        m.deaths = deaths;
        return m;
    }
};

// The threshold applies to the width divided by the scale. At scale 2, 1400 is 700 units and gives
// 106 * 2 = 212, while 1399 is 699.5 units and gives the narrow 140 * 2 = 280.
TEST(ProfileStatisticsLayout, HeaderIsWideFromSevenHundredUnits) {
    EXPECT_FLOAT_EQ(ui::detail::StatisticsHeaderHeight(700.0f, 1.0f), 106.0f);
    EXPECT_FLOAT_EQ(ui::detail::StatisticsHeaderHeight(699.9f, 1.0f), 140.0f);
    EXPECT_FLOAT_EQ(ui::detail::StatisticsHeaderHeight(1400.0f, 2.0f), 212.0f);
    EXPECT_FLOAT_EQ(ui::detail::StatisticsHeaderHeight(1399.0f, 2.0f), 280.0f);
}

TEST_F(ProfileStatistics, FirstMatchCardUntilAMatchIsCompletedAndItsButtonOpensThePlayHub) {
    Statistics({});
    Draw();
    EXPECT_NE(recorder.FindText("Ta première partie"), nullptr);
    EXPECT_EQ(recorder.FindText("Bilan des parties"), nullptr);
    // The button's place is computed from the page top at 10, the wide header of 106 and a gap of
    // 18, so the card starts at y = 134.
    const Rectangle button = ui::detail::FirstMatchButton(20.0f, 10.0f + 106.0f + 18.0f, kWidth, 1.0f);
    EXPECT_NE(TextIn("Choisir une partie", button), nullptr);
    // A click takes two frames at the same point, one with the pointer going down and one with it
    // released. The requested page is read after the second.
    SetupWindow::Input press{Centre(button).x, Centre(button).y, true, true, false};
    SetupWindow::Input release{Centre(button).x, Centre(button).y, false, false, true};
    Draw(press);
    Draw(release);
    EXPECT_EQ(actions.requestedPage, 7);
    // The rating changes, replays and progress still follow the card.
    EXPECT_EQ(ValueOf("Succès débloqués"), "1 / 20") << "an hour and a half of play";

    // One completed loaded match, the account's counts still at 0: the full page.
    view.profile.history = {Completed(2, std::nullopt)};
    // The loaded history alone is enough to leave the first match card, although the summary still
    // counts no completed match.
    Draw();
    EXPECT_EQ(recorder.FindText("Ta première partie"), nullptr);
    EXPECT_NE(recorder.FindText("Bilan des parties"), nullptr);
    // The average divides by the account's completed count, not by the loaded matches. With 0
    // there is no figure to show, hence the dash.
    EXPECT_EQ(ValueOf("Éliminations / partie"), "\u2014") << "no completed match in the account's counts";
    EXPECT_EQ(recorder.FindText("Survie cumulée"), nullptr);
    EXPECT_EQ(recorder.FindText("Records sur une partie"), nullptr);
    EXPECT_EQ(recorder.FindText("Bilan par mode"), nullptr);
}

// The results block alone at (20, 300): its texts where the layout puts
// them, the column counts in their colours and the bar read back in pixels.
TEST_F(ProfileStatistics, ResultsBlockNamesItsCountsAndLaysThemOnTheBar) {
    // The texts must match these colours exactly, while the bar's pixels are allowed a difference
    // of 6.
    const Color success{118, 222, 174, 255}, loss{239, 165, 145, 255}, muted{186, 201, 206, 255};
    struct Column {
        const char* label;
        const char* value;
        Color color;
        int count;
    };
    struct Case {
        const char* what;
        float width;
        // Without a value the block gets a null pointer and falls back on the loaded counts below.
        std::optional<ac::PlayerLifetimeStatistics> lifetime;
        int loadedCompleted, loadedWins;
        // This is how many matches are displayed, which may exceed the completed ones: the last
        // case shows 8 but counts 5.
        size_t shown;
        const char* finished;
        const char* scope;
        const char* rate;
        std::vector<Column> columns;
        // The bar's full width stands for this total, which is the completed count and not the sum
        // of the columns. In one case 2 and 3 out of 10 leave half of the track uncovered.
        int total;
        const char* footnote;
    };
    const auto lifetime = [](uint64_t completed, uint64_t wins, uint64_t losses, uint64_t draws, uint64_t forfeits) {
        ac::PlayerLifetimeStatistics l;
        l.completed = completed;
        l.wins = wins;
        l.losses = losses;
        l.draws = draws;
        l.forfeits = forfeits;
        return l;
    };
    // The rate is wins over completed matches: 7 / 12 gives 58.3 % and 2 / 5 gives 40.0 %. The
    // loaded history has only two columns, the second being completed minus won, 5 - 2 = 3.
    const Case cases[] = {
        {"the account's counts", 1100.0f, lifetime(12, 7, 4, 1, 1), 0, 0, 0, "12 parties terminées",
         "Toutes les parties confirmées du compte", "58.3 %",
         {{"Victoires", "7", success, 7}, {"Défaites", "4", loss, 4}, {"Égalités", "1", muted, 1}}, 12,
         "1 forfait, compris dans les défaites"},
        {"one match, two forfeits, narrow", 600.0f, lifetime(1, 0, 1, 0, 2), 0, 0, 0, "1 partie terminée",
         "Toutes les parties confirmées du compte", "0.0 %",
         {{"Victoires", "0", success, 0}, {"Défaites", "1", loss, 1}, {"Égalités", "0", muted, 0}}, 1,
         "2 forfaits, compris dans les défaites"},
        {"nothing finished", 1100.0f, lifetime(0, 0, 0, 0, 0), 0, 0, 0, "0 parties terminées",
         "Toutes les parties confirmées du compte", "\u2014",
         {{"Victoires", "0", success, 0}, {"Défaites", "0", loss, 0}, {"Égalités", "0", muted, 0}}, 0,
         "0 forfait, compris dans les défaites"},
        {"counts short of the total", 1100.0f, lifetime(10, 2, 3, 0, 0), 0, 0, 0, "10 parties terminées",
         "Toutes les parties confirmées du compte", "20.0 %",
         {{"Victoires", "2", success, 2}, {"Défaites", "3", loss, 3}, {"Égalités", "0", muted, 0}}, 10,
         "0 forfait, compris dans les défaites"},
        {"the loaded history", 1100.0f, std::nullopt, 5, 2, 8, "5 parties terminées",
         "Bilan limité aux 8 parties affichées", "40.0 %", {{"Victoires", "2", success, 2}, {"Autres", "3", loss, 3}},
         5, "Le bilan complet du compte est indisponible."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const float x = 20.0f, y = 300.0f, w = c.width;
        ac::LoadedMatchStatistics loaded;
        loaded.completed = c.loadedCompleted;
        loaded.wins = c.loadedWins;
        float height = 0.0f;
        SetupWindow::Frame([&](ac::MenuViewState&, ac::MenuActions&) {
            BeginDrawing();
            ClearBackground(BLACK);
            // The pointer is kept outside the window so that no hover can alter the colours read
            // back.
            ui::BeginFrame(Vector2{-1, -1}, false, false, false);
            height = ui::detail::Results(Rectangle{x, y, w, 10.0f}, 1.0f, c.lifetime ? &*c.lifetime : nullptr, loaded,
                                         c.shown);
            ui::EndFrame();
            EndDrawing();
        });
        EXPECT_FLOAT_EQ(height, 218.0f);
        EXPECT_NE(TextIn("Bilan des parties", Rectangle{x + 20.0f, y + 13.0f, 0.55f * w, 31.0f}), nullptr);
        const UiDrawRecord* finished = TextIn(c.finished, Rectangle{x + 0.57f * w, y + 18.0f, 0.43f * w - 20.0f, 25.0f});
        ASSERT_NE(finished, nullptr) << c.finished;
        // TextIn only asks that a text's centre lie in the rectangle, so the alignment needs this
        // separate check of the right edge.
        EXPECT_NEAR(finished->rect.x + finished->rect.width, x + w - 20.0f, 1.0f) << "right-aligned";
        EXPECT_NE(TextIn(c.scope, Rectangle{x + 20.0f, y + 48.0f, w - 40.0f, 23.0f}), nullptr) << c.scope;
        // Below 620 units the rate column shrinks from 210 to 126; the 600-wide case covers that
        // branch.
        const float col = w < 620.0f ? 126.0f : 210.0f;
        EXPECT_NE(TextIn(c.rate, Rectangle{x + 20.0f, y + 81.0f, col - 10.0f, 43.0f}), nullptr) << c.rate;
        // Under the dash the label names the figure rather than going on from it.
        const char* rateLabel = c.total == 0 ? "Taux de victoire" : "de victoires";
        EXPECT_NE(TextIn(rateLabel, Rectangle{x + 20.0f, y + 127.0f, col - 10.0f, 23.0f}), nullptr) << rateLabel;
        // The columns share what remains beside the rate. At width 1100 they start at 20 + 210 +
        // 25 = 255, and three of them get 845 / 3, about 281.7 each; the history's two get 422.5.
        const float x0 = x + col + 25.0f, k = (w - col - 45.0f) / (float)c.columns.size();
        for (size_t i = 0; i < c.columns.size(); ++i) {
            const Column& column = c.columns[i];
            const float cx = x0 + (float)i * k;
            const UiDrawRecord* value = TextIn(column.value, Rectangle{cx, y + 84.0f, k - 16.0f, 38.0f});
            ASSERT_NE(value, nullptr) << column.label;
            EXPECT_TRUE(zm_test::ColorNear(value->color, column.color, 0)) << column.label;
            EXPECT_NE(TextIn(column.label, Rectangle{cx, y + 127.0f, k - 16.0f, 23.0f}), nullptr) << column.label;
        }
        EXPECT_NE(TextIn(c.footnote, Rectangle{x + 20.0f, y + 187.0f, w - 40.0f, 21.0f}), nullptr) << c.footnote;

        // Each count's share of the track in its colour, the rest the dark track.
        const float trackLeft = x + 20.0f, trackWidth = w - 40.0f;
        // Reads the presented image on one line through the bar, at a distance counted from the
        // track's left end.
        const auto at = [&](float along) {
            return GetImageColor(zm_setup_test::presented, (int)(trackLeft + along), (int)(y + 170.0f));
        };
        // Running left edge of the next segment. In the first case the track is 1060 wide: 7 / 12
        // covers about 618.3 and is sampled at its middle, 309.2, then 4 / 12 starts at 618.3 and
        // is sampled near 795.
        float start = 0.0f;
        for (const Column& column : c.columns) {
            // An empty count has no width, so its sample would fall on a neighbour. Skipping it
            // also avoids dividing by the total of 0 in the case where nothing is finished.
            if (column.count == 0) continue;
            const float segment = (float)column.count / (float)c.total * trackWidth;
            EXPECT_TRUE(zm_test::ColorNear(at(start + 0.5f * segment), column.color, 6)) << column.label;
            start += segment;
        }
        // The slack of 4 keeps rounding in the summed segments from passing for a gap. With 5 of
        // 10 covered, the sample lies at 795 of 1060; with nothing finished, it lies in the middle
        // of the track.
        if (start < trackWidth - 4.0f) {
            const Color rest = at(0.5f * (start + trackWidth));
            EXPECT_LT(rest.g, 110) << "the track left uncovered stays dark";
        }
    }
}

TEST_F(ProfileStatistics, DeathsComeFromTheCombatBlockElseFromTheHistoryElseStayUnknown) {
    ac::PlayerLifetimeStatistics stats;
    stats.completed = 4;
    stats.eliminations = 9;
    stats.survivalSeconds = 125;
    stats.bestEliminations = 5;
    stats.bestRoundWins = 2;
    Statistics(stats);
    view.profile.history = {Completed(3, std::nullopt), Completed(1, std::nullopt)};
    Draw();
    // Both loaded matches leave their deaths unknown and there is no combat block, so neither
    // deaths nor the ratio can be given, even though eliminations are known.
    EXPECT_EQ(ValueOf("Morts"), "\u2014");
    EXPECT_EQ(ValueOf("K/D"), "\u2014");
    // 9 eliminations over 4 matches is 2.25, shown with one decimal.
    EXPECT_EQ(ValueOf("Éliminations / partie"), "2.2");
    // 125 seconds is shown in whole minutes, without the remaining 5 seconds.
    EXPECT_EQ(ValueOf("Survie cumulée"), "2 min");
    // The records group repeats labels already used higher on the page, so occurrence 1 is needed
    // to reach it.
    EXPECT_EQ(ValueOf("Éliminations", 1), "5") << "the records group";
    EXPECT_EQ(ValueOf("Manches gagnées", 1), "2");

    // The history's deaths stand in; a negative count adds nothing.
    view.profile.history = {Completed(3, 2), Completed(-4, 0), Completed(7, std::nullopt)};
    Draw();
    EXPECT_EQ(ValueOf("Morts"), "2");
    // Only matches with known deaths enter the ratio: 3 / 2 = 1.50. The 7 eliminations of the last
    // match stay out because its deaths are unknown; counting them would give 5.00.
    EXPECT_EQ(ValueOf("K/D"), "1.50");

    // The account's combat block wins over the history.
    stats.combatKnown = true;
    stats.combatMatches = 4;
    // The ratio pairs this count with the deaths of the same block, 8 / 5 = 1.60. Using the
    // account's 9 eliminations would give 1.80.
    stats.combatMatchEliminations = 8;
    stats.combatMatchDeaths = 5;
    Statistics(stats);
    Draw();
    EXPECT_EQ(ValueOf("Morts"), "5");
    EXPECT_EQ(ValueOf("K/D"), "1.60");
}

TEST_F(ProfileStatistics, ModeRatesAreCappedAtOneHundredAndFillTheirBars) {
    ac::PlayerLifetimeStatistics stats;
    stats.completed = 6;
    // Each entry holds the mode, its completed matches and its wins. The first claims 5 wins in 3
    // matches, which would be 166.7 % without the cap; the last gives 1 / 3, or 33.3 %.
    stats.modes = {{"casual_duel", 3, 5}, {"casual_classic", 0, 0}, {"ranked_duel", 3, 1}};
    Statistics(stats);
    // The bars are read from the presented image, so the table has to lie inside the window,
    // unlike texts that are only looked up.
    top = -450.0f;  // the table in the window
    Draw();
    ASSERT_NE(recorder.FindText("Bilan par mode"), nullptr);
    const UiDrawRecord* full = recorder.FindText("100.0 %");
    const UiDrawRecord* third = recorder.FindText("33.3 %");
    ASSERT_NE(full, nullptr);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(CountText(ui::ProfileModeName("casual_classic", view.matchmaking)), 0) << "a mode never finished has no row";
    // One row of 55 between the two rates also shows that the skipped mode leaves no gap.
    EXPECT_NEAR(third->rect.y - full->rect.y, 55.0f, 0.5f) << "the next row";

    // The rate column: 0.78 to 1.0 of the table's inner width, less 8 units.
    const float W = kWidth - 40.0f;
    // With an inner width of 1060, the column starts at 40 + 826.8 = 866.8 and its bar is 233.2 -
    // 8 = 225.2 wide.
    const float left = 20.0f + 20.0f + 0.78f * W, width = 0.22f * W - 8.0f;
    EXPECT_NEAR(full->rect.x, left, 0.5f);
    const Color orange{255, 173, 77, 255};
    // Finds a bar from its recorded rate text, so the test need not know where the table starts.
    // The second argument is a fraction of the bar's width, not a distance in pixels.
    const auto bar = [&](const UiDrawRecord* rate, float along) {
        // The rate text sits centred in its 26-unit row at 22 units.
        const float rowTop = rate->rect.y - (26.0f - rate->rect.height) / 2.0f;
        return GetImageColor(zm_setup_test::presented, (int)(left + along * width), (int)(rowTop + 33.0f));
    };
    EXPECT_TRUE(zm_test::ColorNear(bar(full, 0.05f), orange, 6));
    EXPECT_TRUE(zm_test::ColorNear(bar(full, 0.97f), orange, 6));
    // The samples at 0.2 and 0.5 lie on either side of the expected end at one third.
    EXPECT_TRUE(zm_test::ColorNear(bar(third, 0.2f), orange, 6));
    EXPECT_LT(bar(third, 0.5f).r, 120) << "two thirds of the track stay dark";
}

TEST_F(ProfileStatistics, ReplaysOfThisPcCountMatchesOnceAndTheTutorialCountsItsFiveChapters) {
    Statistics({});
    // Two rounds of one match make two replays but one match, so the page has 3 replays from 2
    // matches. Kills and deaths are summed over the replays: 2 + 1 + 4 = 7 and 1 + 1 + 0 = 2.
    Keep("match-a", "casual_duel", 1, 1'000, 2, 1);
    Keep("match-a", "casual_duel", 2, 2'000, 1, 1);
    Keep("match-b", "casual_classic", 0, 3'000, 4, 0);
    // Bits 0, 2, 3 and 5 are set. Only the low five count as chapters, so bit 5 is left out and
    // the result is 3, not 4.
    view.tutorial.progress.completed = 0b101101;
    Draw();
    EXPECT_EQ(ValueOf("Replays"), "3");
    EXPECT_EQ(ValueOf("Éliminations"), "7");
    EXPECT_EQ(ValueOf("Morts"), "2");
    // A reverse search limited to position 0 tests for a prefix, since other texts may follow the
    // sentence before the next block.
    EXPECT_EQ(TextsBetween("K/D", "Progression").rfind("Les 3 derniers replays de ce PC, issus de 2 parties.", 0), 0u)
        << TextsBetween("K/D", "Progression");
    EXPECT_EQ(ValueOf("Chapitres du tutoriel"), "3 / 5");

    // The earlier replays are removed so that the singular sentence is reached with one file. The
    // Keep that follows configures the store again, which makes it drop its old list.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    Keep("match-c", "casual_duel", 0, 4'000, 0, 0);
    Draw();
    EXPECT_EQ(TextsBetween("K/D", "Progression").rfind("Le dernier replay de ce PC, issus de 1 partie.", 0), 0u)
        << TextsBetween("K/D", "Progression");
}

TEST_F(ProfileStatistics, EmptyStatesFollowTheAccountAndTheFlow) {
    // Each row sets the flags and the history it depends on, since the same view serves every row.
    const struct {
        bool publicPlay, answered, loading, finishedMatch;
        const char* title;
    } cases[] = {
        {false, false, false, false, "Statistiques du compte"},
        {true, false, true, false, "Chargement des statistiques"},
        {true, false, false, false, "Statistiques indisponibles"},
        {true, true, false, true, "Bilan des parties"},  // the loaded matches stand in
        // A new account: the service has no statistics and the history no match.
        {true, true, false, false, "Ta première partie"},
    };
    for (const auto& c : cases) {
        view.account.canPlayPublic = c.publicPlay;
        view.profile.answered = c.answered;
        view.profile.loading = c.loading;
        // With no summary in any row, the title has to come from the flags and the loaded history
        // alone.
        view.profile.summary.reset();
        view.profile.history.clear();
        if (c.finishedMatch) view.profile.history = {Completed(2, std::nullopt)};
        Draw();
        EXPECT_NE(recorder.FindText(c.title), nullptr) << c.title;
        EXPECT_NE(recorder.FindText("Progression"), nullptr) << c.title;
        // The fallback on the loaded matches must not appear with an empty history, where it would
        // announce a record limited to 0 matches.
        EXPECT_EQ(recorder.FindText("Bilan limité aux 0 parties affichées"), nullptr) << c.title;
    }
}

TEST_F(ProfileStatistics, BlocksScrolledAwayDrawNothingButKeepTheHeight) {
    ac::PlayerLifetimeStatistics stats;
    stats.completed = 3;
    stats.modes = {{"casual_duel", 3, 1}};
    Statistics(stats);
    Keep("match-a", "casual_duel", 0, 1'000, 2, 1);
    // This drawing with no clip is the reference, and the title check proves that the mode table
    // is really part of its height.
    const float drawn = Draw();
    ASSERT_NE(recorder.FindText("Bilan par mode"), nullptr);
    float culled = 0.0f;
    SetupWindow::Frame([&](ac::MenuViewState& v, ac::MenuActions& a) {
        BeginDrawing();
        ui::BeginFrame(Vector2{-1, -1}, false, false, false);
        ui::GetFrameContext().clipActive = true;
        // The clip ends far above the page, which starts at y = 10, so no block can touch it.
        ui::GetFrameContext().clip = Rectangle{0, -10000, 10, 10};
        culled = ui::DrawProfileStatistics(v, a, Rectangle{20.0f, 10.0f, kWidth, 100.0f}, 1.0f);
        // The frame context is shared, so the clip is switched off again before it can hide what
        // is drawn later.
        ui::GetFrameContext().clipActive = false;
        EndDrawing();
    });
    // A height that varied with the visible blocks would change the scrolling range while the page
    // is being scrolled.
    EXPECT_FLOAT_EQ(culled, drawn);
    EXPECT_EQ(recorder.OfKind(ui::UiDrawKind::Text).size(), 0u);
}

TEST_F(ProfileStatistics, HeaderNamesThePlayerAndThePlayTimeByWidth) {
    Statistics({});
    Draw();
    // The name starts 113 units into the header and leaves 290 on the right, so a long name and
    // the play time have separate room.
    EXPECT_NE(TextIn("Ana", Rectangle{20.0f + 113.0f, 10.0f + 14.0f, kWidth - 113.0f - 290.0f, 39.0f}), nullptr);
    EXPECT_NE(TextIn("Compte créé le 04/01/2025", Rectangle{133.0f, 71.0f, kWidth - 403.0f, 25.0f}), nullptr);
    const UiDrawRecord* played = recorder.FindText("1 h 30 min");
    ASSERT_NE(played, nullptr);
    EXPECT_NEAR(played->rect.x + played->rect.width, 20.0f + kWidth - 22.0f, 1.0f) << "right-aligned";
    EXPECT_NE(TextIn("Temps de jeu confirmé", Rectangle{20.0f + kWidth - 275.0f, 73.0f, 253.0f, 23.0f}), nullptr);

    // 699.9 units: the narrow header with one play-time line.
    float height = 0.0f;
    SetupWindow::Frame([&](ac::MenuViewState& v, ac::MenuActions& a) {
        BeginDrawing();
        ui::BeginFrame(Vector2{-1, -1}, false, false, false);
        // This width falls just under the 700-unit threshold, so the same data takes the other
        // header layout.
        height = ui::DrawProfileStatistics(v, a, Rectangle{20.0f, 10.0f, 699.9f, 100.0f}, 1.0f);
        EndDrawing();
    });
    EXPECT_NE(TextIn("Jeu confirmé : 1 h 30 min", Rectangle{40.0f, 108.0f, 659.9f, 25.0f}), nullptr);
    EXPECT_EQ(recorder.FindText("Temps de jeu confirmé"), nullptr);
    const UiDrawRecord* first = recorder.FindText("Ta première partie");
    ASSERT_NE(first, nullptr);
    // The narrow header is 140 high instead of 106, so the first card moves down to 10 + 140 + 18
    // = 168 and its title must lie below that.
    EXPECT_GT(first->rect.y, 10.0f + 140.0f + 18.0f);
}

TEST_F(ProfileStatistics, StatusLineWhileTheFlowRefreshes) {
    const struct {
        bool publicPlay, started, loading, answered, summary;
        const char* message;
        // A value of -1 marks the rows with a message, whose height depends on how the text wraps
        // and is computed in the loop.
        float height;  // without a message
        const char* title;
    } cases[] = {
        {true, true, true, false, false, "", 60, "Actualisation en cours…"},
        {true, true, false, false, false, "", 60, "Données en attente"},
        {true, true, false, false, true, "", 0, nullptr},
        {true, true, true, true, false, "", 0, nullptr},  // the history is in
        {true, false, true, false, false, "", 0, nullptr},
        {false, true, true, false, false, "", 0, nullptr},
        {true, true, true, false, false, "Le service ne répond pas.", -1, "Actualisation en cours…"},
        {true, true, false, true, true, "Le service ne répond pas.", -1, "Actualisation incomplète"},
    };
    for (const auto& c : cases) {
        view.account.canPlayPublic = c.publicPlay;
        view.profile.started = c.started;
        view.profile.loading = c.loading;
        view.profile.answered = c.answered;
        view.profile.summary.reset();
        // An empty summary is enough here: its presence decides whether the line shows, not its
        // contents.
        if (c.summary) view.profile.summary = ac::PlayerProfileSummary{};
        view.profile.profileMessage = c.message;
        const float expected =
            c.height >= 0.0f ? c.height : 68.0f + ui::MenuParagraphHeight(c.message, kWidth - 36.0f, 20.0f);
        // Measuring and drawing are separate functions. They are held to the same expected height
        // because a caller that reserves space by the first would otherwise overlap or leave a
        // gap.
        EXPECT_FLOAT_EQ(ui::ProfileDataStatusHeight(view, kWidth, 1.0f), expected) << c.title << c.message;
        float drawn = 0.0f;
        SetupWindow::Frame([&](ac::MenuViewState& v, ac::MenuActions&) {
            BeginDrawing();
            ui::BeginFrame(Vector2{-1, -1}, false, false, false);
            drawn = ui::DrawProfileDataStatus(v, Rectangle{20.0f, 10.0f, kWidth, 1.0f}, 1.0f);
            EndDrawing();
        });
        EXPECT_FLOAT_EQ(drawn, expected);
        // Rows without a title expect height 0 and no text at all, so the checks below do not
        // apply to them.
        if (c.title == nullptr) {
            EXPECT_TRUE(recorder.OfKind(ui::UiDrawKind::Text).empty());
            continue;
        }
        const UiDrawRecord* title = TextIn(c.title, Rectangle{38.0f, 18.0f, kWidth - 36.0f, 32.0f});
        ASSERT_NE(title, nullptr) << c.title;
        const bool problem = c.message[0] != '\0';
        // The green channel alone tells the two title colours apart, 213 against 201.
        EXPECT_EQ(title->color.g, problem ? 213 : 201) << "gold with a message, else quiet";
        if (problem) {
            const UiDrawRecord* message = recorder.FindText(c.message);
            ASSERT_NE(message, nullptr);
            EXPECT_EQ(message->color.b, 144);
            // The message must start at least 43 units below the line's top, under the title, with
            // half a pixel allowed for rounding.
            EXPECT_GE(message->rect.y, 10.0f + 43.0f - 0.5f);
        }
    }
}

}  // namespace
}  // namespace zm_profile_test
