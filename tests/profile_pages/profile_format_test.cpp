// The profile's formatters and block rules as tables, without a window: the
// dates, play times, ratios and mode names; the decimal comma; the group and
// results heights (taken with the blocks scrolled out of view, so nothing is
// drawn); the tiers' next-tier texts and bars; the rating chart's selection;
// the history's result labels and counts.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "application/client/i18n/translate.h"
#include "application/client/online/profile_frame_history.h"
#include "application/i18n.h"
#include "infra/ui/menus/matchmaking_mode_card.h"
#include "infra/ui/pages/profile_records.h"
#include "infra/ui/pages/profile_screen.h"
#include "infra/ui/pages/profile_statistics.h"
#include "infra/ui/toolkit/ui_frame.h"

namespace zm_profile_test {
namespace {

namespace ac = application::client;
namespace ui = infra::ui;

// A catalogue that knows only the units, as another language would.
const char* EnglishUnits(const char* source) {
    if (std::strcmp(source, " min") == 0) return " mn";
    if (std::strcmp(source, "Sans mort") == 0) return "No death";
    if (std::strcmp(source, "%+.1f Elo") == 0) return "%+.1f rating";
    return source;
}

// Replaces the process-wide resolver for the life of the object and then puts the previous one
// back, so a test that returns early cannot leak its texts into the next. The old pointer is saved
// before the swap, and nested objects must end in reverse order.
class Catalog {
public:
    explicit Catalog(ac::i18n::detail::Resolver r) : saved_(ac::i18n::detail::resolver) { ac::i18n::detail::resolver = r; }
    ~Catalog() { ac::i18n::detail::resolver = saved_; }

private:
    ac::i18n::detail::Resolver saved_;
};

// Blocks laid out here are outside the open clip, so they measure without drawing.
class Culled {
public:
    // The whole context is copied first because the clip is set directly, without a matching
    // close. The clip covers y from -10000 to -9990, far from the blocks laid out at 0.
    Culled() : saved_(ui::GetFrameContext()) {
        ui::GetFrameContext().clipActive = true;
        ui::GetFrameContext().clip = Rectangle{0, -10000, 10, 10};
    }
    ~Culled() { ui::GetFrameContext() = saved_; }

private:
    ui::FrameContext saved_;
};

// Bytes 8-9, 5-6 and 0-3 are joined with slashes and not checked to be digits: "abcdefghijk" gives
// "ij/fg/abcd". Fewer than ten bytes give an empty text, as with the nine of "2024-3-07".
TEST(ProfileFormat, DatesCopyDayMonthYearBytesOfLongEnoughTexts) {
    const struct {
        const char* iso;
        const char* date;
    } cases[] = {{"2024-03-07T18:22:05Z", "07/03/2024"}, {"2024-03-07", "07/03/2024"}, {"2024-3-7", ""},
                 {"2024-3-07", ""},                      {"abcdefghijk", "ij/fg/abcd"}, {"", ""}};
    for (const auto& c : cases) EXPECT_EQ(ui::ProfileDate(c.iso), c.date) << c.iso;
}

// Units are truncated, not rounded: 119 s is 1 min, and 3725 s is 1 h 2 min with 5 s dropped.
// Hours do not roll over into days, so 90061 s is 25 h 1 min.
TEST(ProfileFormat, DurationsSwitchUnitsAtTheMinuteAndTheHour) {
    const struct {
        unsigned long long seconds;
        const char* french;
        const char* other;
    } cases[] = {{0, "0 s", "0 s"},           {59, "59 s", "59 s"},         {60, "1 min", "1 mn"},
                 {119, "1 min", "1 mn"},      {3599, "59 min", "59 mn"},    {3600, "1 h 0 min", "1 h 0 mn"},
                 {3725, "1 h 2 min", "1 h 2 mn"}, {90061, "25 h 1 min", "25 h 1 mn"}};
    for (const auto& c : cases) EXPECT_EQ(ui::ProfileDuration(c.seconds), c.french) << c.seconds;
    Catalog english(EnglishUnits);
    for (const auto& c : cases) EXPECT_EQ(ui::ProfileDuration(c.seconds), c.other) << c.seconds;
}

// A zero divisor selects a text instead of a number: 5 / 0 gives the deathless wording and 0 / 0 a
// dash, while 0 / 4 is an ordinary 0.00.
TEST(ProfileFormat, RatiosUseTwoDecimalsWithTheLanguagesSeparatorAndNameTheDeathlessCases) {
    const struct {
        unsigned long long n, d;
        const char* text;
    } cases[] = {{3, 2, "1.50"}, {2, 3, "0.67"}, {1, 3, "0.33"}, {10, 1, "10.00"},
                 {0, 4, "0.00"}, {5, 0, "Sans mort"}, {0, 0, "\u2014"}};
    for (const auto& c : cases) EXPECT_EQ(ui::ProfileCombatRatio(c.n, c.d), c.text) << c.n << "/" << c.d;
    // The separator follows the language setting, not the resolver. The setting is global, so it
    // goes back to "en" below; checks that expect a decimal point without setting a language rely
    // on that.
    ac::i18n::SetLanguage("es");
    EXPECT_EQ(ui::ProfileCombatRatio(3, 2), "1,50");
    ac::i18n::SetLanguage("en");
    Catalog english(EnglishUnits);
    EXPECT_EQ(ui::ProfileCombatRatio(5, 0), "No death");
}

TEST(ProfileFormat, ModeNamesForLocalEmptyListedAndUnknownIds) {
    ac::MatchmakingView view;
    ac::MatchmakingMode empty;  // a listed mode with an empty id never names the empty id
    empty.label = "Vide";
    view.modes.push_back(empty);
    EXPECT_EQ(ui::ProfileModeName("local_duel", view), "DUEL LOCAL");
    EXPECT_EQ(ui::ProfileModeName("local_zcatch", view), "ZCATCH LOCAL");
    // The listed mode labelled "Vide" has this same empty id, so a plain search of the list would
    // have returned its label.
    EXPECT_EQ(ui::ProfileModeName("", view), "MODE NON RENSEIGNÉ");
    EXPECT_EQ(ui::ProfileModeName("ranked_duel", view), ui::MatchmakingModeTitle("ranked_duel", nullptr));
    EXPECT_FALSE(ui::ProfileModeName("weekend_special", view).empty());
}

// One decimal is kept, so 7 * 100 / 12 = 58.33 gives 58.3. The suffix is appended as given, with
// its own leading space.
TEST(ProfileBlocks, DecimalRoundsLikePrintfWithTheLanguagesSeparatorAndItsSuffix) {
    const struct {
        const char* language;
        double value;
        const char* suffix;
        const char* text;
    } cases[] = {{"en", 57.14, " %", "57.1 %"}, {"en", 12.5, "", "12.5"},   {"fr", 57.14, " %", "57,1 %"},
                 {"fr", 7.0 * 100.0 / 12.0, " %", "58,3 %"}, {"de", -3.0, "", "-3,0"}, {"pt-br", 12.5, "", "12,5"}};
    for (const auto& c : cases) {
        ac::i18n::SetLanguage(c.language);
        EXPECT_EQ(ui::detail::Decimal(c.value, c.suffix), c.text) << c.language;
    }
    ac::i18n::SetLanguage("en");
}

TEST(ProfileBlocks, GroupHeightFollowsColumnsRowsAndTheResultsBlockIsFixed) {
    Culled culled;
    const auto items = [](int n) {
        std::vector<ui::detail::GroupItem> list;
        for (int i = 0; i < n; ++i) list.emplace_back("Valeur", std::to_string(i));
        return list;
    };
    const struct {
        float width, scale;
        int count;
        float height;
    } cases[] = {
        {800, 1, 5, 223},    // three columns, two rows
        {1000, 1, 5, 223},   // four columns, two rows
        {700, 1, 5, 303},    // two columns, three rows
        {700, 1, 1, 143},    // one item takes one column
        {1600, 2, 5, 446},   // 800 s wide at scale 2
        {1000, 1, 4, 143},   // four in one row
    };
    // One row is 143 high and each further row adds 80, then the scale multiplies the sum: two
    // rows at scale 2 are 2 * 223 = 446. Columns come from the scaled width, so 1600 at scale 2
    // lays out like 800. The rectangle's own height of 10 plays no part.
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(ui::detail::Group(Rectangle{0, 0, c.width, 10}, "Combat", items(c.count), c.scale, ""),
                        c.height)
            << c.width << " " << c.count;
    }
    ac::LoadedMatchStatistics loaded;
    EXPECT_FLOAT_EQ(ui::detail::Results(Rectangle{0, 0, 900, 10}, 1.5f, nullptr, loaded, 0), 327.0f);
}

// The bar is the share of the way between two tier limits: 1500 lies halfway from 1400 to 1600.
// 950 is below the first tier's start at 1000 and is held at 0 rather than going negative; the
// last tier has no next limit, so its text is empty and its bar full.
TEST(ProfileRanks, NextTierTextsAndBarsAcrossTheTiers) {
    const struct {
        double rating;
        int tier;
        const char* next;
        float bar;
    } cases[] = {{950, 0, "Vénus à 1200 Elo", 0.0f},  {1000, 0, "Vénus à 1200 Elo", 0.0f},
                 {1100, 0, "Vénus à 1200 Elo", 0.5f}, {1500, 2, "Mars à 1600 Elo", 0.5f},
                 {2700, 8, "Transcendant à 2800 Elo", 0.5f}, {2850, 9, "", 1.0f}};
    for (const auto& c : cases) {
        EXPECT_EQ(ac::RankedTierOfRating(c.rating), c.tier) << c.rating;
        EXPECT_EQ(ui::detail::NextTierText(c.tier), c.next) << c.rating;
        EXPECT_FLOAT_EQ(ui::detail::TierProgress(c.tier, c.rating), c.bar) << c.rating;
    }
    EXPECT_EQ(ui::detail::NextTierText(-1), "");
}

// Builds a completed match that the chart accepts when the mode is ranked and the change finite,
// so a test can spoil one property at a time. The day is padded to two digits to keep the stamps
// well formed, and their 24 characters plus terminator fit the buffer.
ac::PlayerHistoryMatch Ranked(const std::string& id, const std::string& mode, int day, std::optional<double> delta) {
    ac::PlayerHistoryMatch m;
    m.id = id;
    m.mode = mode;
    m.state = "completed";
    m.rank = 1;
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "2024-05-%02dT10:00:00.000Z", day);
    m.endedAt = stamp;
    m.ratingDelta = delta;
    return m;
}

TEST(ProfileRanks, ChartKeepsTheSixNewestRankedChangesPerModeOldestFirst) {
    ac::MenuViewState view;
    view.profile.answered = true;
    // The change equals the day, and eight entries exceed the six kept, so d1 and d2 must fall
    // out.
    for (int day = 1; day <= 8; ++day) view.profile.history.push_back(Ranked("d" + std::to_string(day), "ranked_duel", day, day));
    view.profile.history.push_back(Ranked("c1", "ranked_classic", 20, 4.0));       // alone: dropped
    view.profile.history.push_back(Ranked("x1", "casual_duel", 21, 1.0));          // not ranked
    view.profile.history.push_back(Ranked("n1", "ranked_duel", 22, std::nullopt));  // no change
    // The rejected ranked_duel matches are dated after d8, so one that slipped through would push
    // d3 out of the expected list. An infinite change is a present value, so testing for a missing
    // one is not enough.
    view.profile.history.push_back(Ranked("i1", "ranked_duel", 23, std::numeric_limits<double>::infinity()));
    auto cancelled = Ranked("z1", "ranked_duel", 24, 9.0);
    cancelled.state = "cancelled";
    view.profile.history.push_back(cancelled);

    const auto groups = ui::detail::RecentRatingGroups(view);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].mode, "ranked_duel");
    std::vector<std::string> ids;
    for (const auto* m : groups[0].matches) ids.push_back(m->id);
    EXPECT_EQ(ids, (std::vector<std::string>{"d3", "d4", "d5", "d6", "d7", "d8"}));

    // A listed mode that is not ranked is left out even with a ranked name.
    ac::MatchmakingMode listed;
    // Only the id is set, so the entry is not marked as ranked, and the listing takes precedence
    // over what the id suggests.
    listed.id = "ranked_duel";
    view.matchmaking.modes.push_back(listed);
    EXPECT_TRUE(ui::detail::RecentRatingGroups(view).empty());
    view.profile.answered = false;
    // The listing is removed so that the empty result can come from the unanswered history alone.
    view.matchmaking.modes.clear();
    EXPECT_TRUE(ui::detail::RecentRatingGroups(view).empty());
}

// The rows fix the order of the checks: a cancelled match ignores its rank, a forfeit goes before
// a shared first place, and that goes before the rank. Rank 0 in a completed match means that no
// rank is known. A forfeit is red at rank 2 but muted at rank 1.
TEST(ProfileHistoryRules, OutcomesColoursCountsAndRatingChanges) {
    const Color green{118, 222, 174, 255}, red{239, 165, 145, 255}, muted{186, 201, 206, 255};
    const auto match = [](const char* state, const char* mode, int rank, bool forfeit, bool draw) {
        ac::PlayerHistoryMatch m;
        m.state = state;
        m.mode = mode;
        m.rank = rank;
        m.forfeit = forfeit;
        m.sharedFirst = draw;
        return m;
    };
    const struct {
        ac::PlayerHistoryMatch m;
        const char* label;
        Color color;
    } cases[] = {
        {match("cancelled", "ranked_duel", 1, false, false), "ANNULÉE", muted},
        {match("running", "ranked_duel", 0, false, false), "EN COURS", muted},
        {match("completed", "ranked_duel", 2, true, false), "FORFAIT", red},
        {match("completed", "ranked_duel", 1, true, true), "FORFAIT", muted},
        {match("completed", "casual_classic", 1, false, true), "ÉGALITÉ", muted},
        {match("completed", "casual_classic", 0, false, false), "RANG INDISPONIBLE", muted},
        {match("completed", "casual_classic", 1, false, false), "VICTOIRE", green},
        {match("completed", "local_duel", 2, false, false), "DÉFAITE", red},
        {match("completed", "ranked_classic", 3, false, false), "RANG 3", red},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ui::detail::Outcome(c.m), c.label);
        const Color got = ui::detail::ResultColor(c.m);
        EXPECT_TRUE(got.r == c.color.r && got.g == c.color.g && got.b == c.color.b) << c.label;
    }
    // A count of 0 takes the plural form, and the separating space belongs to the words passed in.
    EXPECT_EQ(ui::detail::Counted(1, " élimination", " éliminations"), "1 élimination");
    EXPECT_EQ(ui::detail::Counted(0, " élimination", " éliminations"), "0 éliminations");
    EXPECT_EQ(ui::detail::RatingDeltaText(12.34), "+12.3 Elo");
    EXPECT_EQ(ui::detail::RatingDeltaText(-3.0), "-3.0 Elo");
    Catalog english(EnglishUnits);
    EXPECT_EQ(ui::detail::RatingDeltaText(12.34), "+12.3 rating");
}


// Matches compare by end time, with the start standing in for an empty end, and a later entry must
// be strictly newer to win. A malformed end does not fall back to the start: "soon" loses to t1,
// but two malformed ends tie at 0 and the first entry is still shown.
TEST(ProfileLatestResultRules, TheNewestCompletedMatchWinsAndTiesKeepTheEarlierEntry) {
    const auto match = [](const char* id, const char* state, const char* created, const char* ended) {
        ac::PlayerHistoryMatch m;
        m.id = id;
        m.state = state;
        m.createdAt = created;
        m.endedAt = ended;
        return m;
    };
    const char* t1 = "2025-03-01T09:40:00.000Z";
    const char* t2 = "2025-03-02T09:40:00.000Z";
    const struct {
        std::vector<ac::PlayerHistoryMatch> matches;
        const char* shown;  // null: none
    } cases[] = {
        {{}, nullptr},
        {{match("a", "running", t2, ""), match("b", "cancelled", t2, t2)}, nullptr},
        {{match("a", "completed", t1, t1), match("b", "completed", t1, t1)}, "a"},
        {{match("a", "completed", t1, t1), match("b", "completed", t1, t2)}, "b"},
        {{match("a", "completed", t1, ""), match("b", "completed", t1, t1)}, "a"},  // the start stands in
        {{match("a", "completed", t2, ""), match("b", "completed", t1, t1)}, "a"},
        {{match("a", "completed", t1, "soon"), match("b", "completed", t1, t1)}, "b"},  // malformed counts as 0
        {{match("a", "completed", t1, "soon"), match("b", "completed", "", "later")}, "a"},
        {{match("a", "running", t2, ""), match("b", "completed", t1, t1)}, "b"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const ac::PlayerHistoryMatch* got = ui::detail::LatestCompletedMatch(cases[i].matches);
        if (cases[i].shown == nullptr) {
            EXPECT_EQ(got, nullptr) << i;
        } else {
            ASSERT_NE(got, nullptr) << i;
            EXPECT_EQ(got->id, cases[i].shown) << i;
        }
    }
}

// A translation whose conversions differ from the source is not used as a format.
const char* WrongRatingFormat(const char* source) {
    // The replacement asks for a string and an int where one double is passed, which printf would
    // meet with undefined behaviour; the source format has to be used instead.
    return std::strcmp(source, "%+.1f Elo") == 0 ? "%s Elo %d" : source;
}

TEST(ProfileLatestResultRules, RatingChangesUseTheCheckedTranslatedFormat) {
    EXPECT_EQ(ui::detail::RatingDeltaText(12.4), "+12.4 Elo");
    EXPECT_EQ(ui::detail::RatingDeltaText(-3.0), "-3.0 Elo");
    EXPECT_EQ(ui::detail::RatingDeltaText(0.0), "+0.0 Elo");
    Catalog wrong(WrongRatingFormat);
    EXPECT_EQ(ui::detail::RatingDeltaText(12.4), "+12.4 Elo");
}

TEST(ProfileScreenLayout, OverviewCardsStackBelowSixHundredAndSplitAboveIt) {
    const struct {
        float width, s;
        bool stacked;
    } cases[] = {{599, 1, true}, {600, 1, false}, {1198, 2, true}, {1200, 2, false}};
    for (const auto& c : cases) {
        const auto cards = ui::detail::ResolveOverviewCards(10, 100, c.width, c.s);
        // The width factor is capped at 0.94, below both scales used here, so k equals s in these
        // rows. The limit of 600 applies to width / s: 1198 at scale 2 is 599 and stacks.
        const float k = std::max(std::min(c.width / 850.0f, 0.94f), c.s);
        EXPECT_FLOAT_EQ(cards.k, k);
        if (c.stacked) {
            EXPECT_FLOAT_EQ(cards.equipment.height, 222 * k) << c.width;
            EXPECT_FLOAT_EQ(cards.identity.y, 100 + 222 * k + 14 * k) << c.width;
            EXPECT_FLOAT_EQ(cards.identity.width, c.width);
        } else {
            // The cards share the width left after the gap as 1.08 to 1: at 600 the equipment card
            // gets 586 * 1.08 / 2.08 = 304.27 and the identity card starts at 10 + 304.27 + 14 =
            // 328.27.
            const float e = (c.width - 14 * k) * 1.08f / 2.08f;
            EXPECT_FLOAT_EQ(cards.equipment.width, e) << c.width;
            EXPECT_FLOAT_EQ(cards.identity.x, 10 + e + 14 * k) << c.width;
            EXPECT_FLOAT_EQ(cards.identity.y, 100);
        }
        EXPECT_FLOAT_EQ(cards.identity.height, 320 * k);
    }
}

}  // namespace
}  // namespace zm_profile_test
