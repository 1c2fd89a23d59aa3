// The match result page's pure parts without a window: its layout from the
// window size, the standings order and columns, the rating change as the
// card writes it, the eliminations line, the scroll offset's rule and the
// history entry the rating change comes from.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "application/client/i18n/catalog.h"
#include "application/client/i18n/translate.h"
#include "application/client/online/managed_result_history.h"
#include "application/i18n.h"
#include "infra/ui/menus/match_result_screen.h"
#include "infra/ui/toolkit/menu_style.h"
#include "tests/play_menus/lobby_states.h"

namespace {

namespace ac = application::client;
namespace ui = infra::ui;
using application::MsgManagedMatchState;

bool SameColor(Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

// Four participants named A to D in message order with the given placements,
// between two rounds (the only phase the service leaves anyone unplaced in),
// as the client receives it.
MsgManagedMatchState Placed(std::vector<uint8_t> placements) {
    // Starts in phase 4 and goes through the codec, so the rules are tested on a state a client
    // can receive.
    MsgManagedMatchState m =
        zm_play_test::RankedState((int)placements.size(), 4, zm_play_test::PlayerUuid(800));
    m.mode = "ranked_classic";
    for (size_t i = 0; i < placements.size(); ++i) {
        m.participants[i].displayName = std::string(1, char('A' + i));
        m.participants[i].placement = placements[i];
    }
    const auto received = zm_play_test::Received(m);
    EXPECT_TRUE(received) << "the codec refused the fixture";
    // If the codec refuses the state, the failure is already reported and the unsent state is
    // returned so the caller can go on.
    return received ? *received : m;
}

// Turns the order, a list of participant indices, into a string such as "CADB" that a table can
// hold.
std::string Names(const MsgManagedMatchState& m) {
    std::string names;
    for (int i : ui::detail::MatchResultStandingsOrder(m)) names += m.participants[(size_t)i].displayName;
    return names;
}

TEST(MatchResultLayout, ScaleAndContentWidthFollowTheWindowWidth) {
    // The content width is the smaller of 1080 times the scale and the window width less 32. At
    // 800 the first gives 777.6, so 768 holds; at 2560 it is 1080 × 1.15 = 1242.
    const struct {
        float width;
        float scale;
        float content;
    } cases[] = {{800, 0.72f, 768}, {1280, 1.0f, 1080}, {2560, 1.15f, 1242}, {600, 0.72f, 568}, {1600, 1.15f, 1242}};
    for (const auto& c : cases) {
        const ui::detail::MatchResultLayout l = ui::detail::ResolveMatchResultLayout(c.width, 720, 4);
        EXPECT_FLOAT_EQ(l.scale, c.scale) << c.width;
        EXPECT_NEAR(l.width, c.content, 1e-3f) << c.width;
        EXPECT_NEAR(l.left, (c.width - c.content) / 2, 1e-3f) << c.width;
    }
}

TEST(MatchResultLayout, CardButtonsViewportAndContentAt1280x720) {
    const ui::detail::MatchResultLayout l = ui::detail::ResolveMatchResultLayout(1280, 720, 4);
    EXPECT_FLOAT_EQ(l.card.x, 100);
    EXPECT_FLOAT_EQ(l.card.y, 17);
    EXPECT_FLOAT_EQ(l.card.height, 148);
    // Three buttons share the content width less two gaps of 12: 1056 / 3 = 352 each, the last
    // ending at x = 1180.
    const float b = (1080 - 24) / 3.0f;
    for (int k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(l.buttons[k].x, 100 + k * (b + 12)) << k;
        EXPECT_FLOAT_EQ(l.buttons[k].y, 720 - 68) << k;
        EXPECT_FLOAT_EQ(l.buttons[k].width, b) << k;
        EXPECT_FLOAT_EQ(l.buttons[k].height, 52) << k;
    }
    EXPECT_FLOAT_EQ(l.viewport.y, 177);
    // The viewport runs from 177 to 640, 12 below the card's end at 165 and 12 above the buttons
    // at 652.
    EXPECT_FLOAT_EQ(l.viewport.height, 720 - 257);
    EXPECT_FLOAT_EQ(l.contentHeight, 4 * 52 + 138);
    EXPECT_FLOAT_EQ(l.maxOffset, 0) << "four rows fit";
    const ui::detail::MatchResultLayout full = ui::detail::ResolveMatchResultLayout(1280, 720, 16);
    // Sixteen rows need 970 units and 463 are visible, which leaves 507 to scroll.
    EXPECT_FLOAT_EQ(full.maxOffset, 16 * 52 + 138 - (720 - 257));
}

// In {2, 0, 1, 2}, C leads with 1, A and D tie on 2 and keep their message order, and B goes last
// because 0 means unplaced.
TEST(MatchResultStandings, PlacedFirstByPlacementUnplacedLastTiesInMessageOrder) {
    const struct {
        std::vector<uint8_t> placements;
        const char* order;
    } cases[] = {{{2, 0, 1, 2}, "CADB"}, {{1, 1, 3}, "ABC"}, {{0, 0, 0}, "ABC"},
                 {{0, 2, 0, 1}, "DBAC"}, {{3, 1, 1, 2}, "BCDA"}};
    for (const auto& c : cases) EXPECT_EQ(Names(Placed(c.placements)), c.order);
}

TEST(MatchResultStandings, ColumnsByModeAndCombatRecords) {
    const struct {
        const char* mode;
        bool combat;
        bool kind;
        float kindX;
        int figures;
        float firstFigure;
        // The name runs up to the next column that is shown: the kind column where there is one,
        // otherwise the first figure, as in ranked_team with 0.63.
        float nameEnd;
    } cases[] = {{"ranked_duel", true, true, 0.48f, 3, 0.63f, 0.48f},
                 {"casual_classic", false, true, 0.61f, 1, 0.8f, 0.61f},
                 {"ranked_team", true, false, 0.48f, 3, 0.63f, 0.63f},
                 {"casual_team", false, false, 0.61f, 1, 0.8f, 0.8f}};
    for (const auto& c : cases) {
        const ui::detail::StandingsColumns s = ui::detail::ResolveStandingsColumns(c.mode, c.combat);
        EXPECT_EQ(s.kind, c.kind) << c.mode;
        // Team modes have no kind column, so the kindX in their rows isn't compared.
        if (c.kind) { EXPECT_FLOAT_EQ(s.kindX, c.kindX) << c.mode; }
        EXPECT_EQ(s.figureCount, c.figures) << c.mode;
        EXPECT_FLOAT_EQ(s.figureX[0], c.firstFigure) << c.mode;
        EXPECT_FLOAT_EQ(s.nameEnd, c.nameEnd) << c.mode;
    }
    const ui::detail::StandingsColumns known = ui::detail::ResolveStandingsColumns("ranked_classic", true);
    EXPECT_NEAR(known.figureX[2] + known.figureWidth, 1.0f, 1e-6f) << "the last figure ends at the right edge";
}

TEST(MatchResultRating, OneDecimalWithSignAndTheLanguagesSeparator) {
    const Color loss{255, 135, 144, 255};
    // The sign and the colour follow the change before rounding: 0.04 is written +0.0 in the
    // success colour, while both zeros get no sign and the neutral one.
    const struct {
        double delta;
        const char* english;
        const char* french;
        Color color;
    } cases[] = {{12.46, "+12.5", "+12,5", ui::menu_style::Success},
                 {-3.04, "-3.0", "-3,0", loss},
                 {0.0, "0.0", "0,0", ui::hub_style::Label},
                 {-0.0, "0.0", "0,0", ui::hub_style::Label},
                 {0.04, "+0.0", "+0,0", ui::menu_style::Success},
                 {-1234.56, "-1234.6", "-1234,6", loss}};
    for (const auto& c : cases) {
        ac::i18n::SetLanguage("en");
        EXPECT_EQ(ui::detail::FormatRatingChange(c.delta), c.english) << c.delta;
        ac::i18n::SetLanguage("fr");
        EXPECT_EQ(ui::detail::FormatRatingChange(c.delta), c.french) << c.delta;
        EXPECT_TRUE(SameColor(ui::detail::RatingChangeColor(c.delta), c.color)) << c.delta;
    }
    // The language setting outlives the loop, whose last step leaves French on.
    ac::i18n::SetLanguage("en");
}

TEST(MatchResultRating, EliminationsTakeTheirSuffixWhole) {
    // With no resolver set, the line comes out in its French source text. Zero takes the plural
    // form here.
    EXPECT_EQ(ui::detail::EliminationsLine(1), "1 élimination");
    EXPECT_EQ(ui::detail::EliminationsLine(0), "0 éliminations");
    EXPECT_EQ(ui::detail::EliminationsLine(12), "12 éliminations");
    // In another language the number stays and the suffix is that language's.
    ac::i18n::InstallCatalog();
    ac::i18n::detail::resolver = &ac::i18n::detail::Resolve;
    ac::i18n::SetLanguage("en");
    EXPECT_EQ(ui::detail::EliminationsLine(1), "1 elimination");
    EXPECT_EQ(ui::detail::EliminationsLine(3), "3 eliminations");
    // Clears the resolver so that later tests get source texts again. The checks above are
    // EXPECTs, so a failure still reaches this line.
    ac::i18n::detail::resolver = nullptr;
}

TEST(MatchResultScroll, EnteringStartsAtTheTopAndEndWinsOverHome) {
    const struct {
        float offset;
        bool entering, home, end;
        float max;
        float expected;
    } cases[] = {{120, true, false, false, 400, 0},  {120, false, false, false, 400, 120},
                 {120, false, true, false, 400, 0},   {120, false, false, true, 400, 400},
                 {120, false, true, true, 400, 400},  {900, false, false, false, 400, 400},
                 {-5, false, false, false, 400, 0},   {50, false, false, true, 0, 0},
                 {80, false, false, false, 0, 0}};
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(ui::detail::MatchResultScrollOffset(c.offset, c.entering, c.home, c.end, c.max), c.expected)
            << c.offset << " " << c.entering << c.home << c.end << " " << c.max;
    }
}

TEST(MatchResultHistory, OnlyTheCompletedEntryOfTheSameFinishedMatchAndMode) {
    MsgManagedMatchState finished = Placed({1, 2});
    finished.phase = 5;
    ac::PlayerProfileView profile;
    const auto entry = [&](std::string id, std::string mode, std::string state, double delta) {
        ac::PlayerHistoryMatch m;
        m.id = std::move(id);
        m.mode = std::move(mode);
        m.state = std::move(state);
        m.ratingDelta = delta;
        return m;
    };
    // Each entry is wrong in one respect only: the state, the mode, then the match id. The
    // differing rating changes show which entry was returned.
    profile.history = {entry(finished.matchId, "ranked_classic", "running", 1.0),
                       entry(finished.matchId, "ranked_duel", "completed", 2.0),
                       entry(zm_play_test::PlayerUuid(801), "ranked_classic", "completed", 3.0)};
    EXPECT_EQ(ac::internal::FindManagedResultHistory(finished, profile), nullptr);
    profile.history.push_back(entry(finished.matchId, "ranked_classic", "completed", 4.0));
    const ac::PlayerHistoryMatch* found = ac::internal::FindManagedResultHistory(finished, profile);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->ratingDelta, 4.0);

    MsgManagedMatchState between = finished;
    between.phase = 4;
    EXPECT_EQ(ac::internal::FindManagedResultHistory(between, profile), nullptr) << "not finished yet";
    MsgManagedMatchState anonymous = finished;
    anonymous.matchId.clear();
    // Both ids are now empty and therefore equal, so the lookup must refuse an empty match id
    // instead of comparing it.
    profile.history.back().id.clear();
    EXPECT_EQ(ac::internal::FindManagedResultHistory(anonymous, profile), nullptr) << "no match id";
}

}  // namespace
