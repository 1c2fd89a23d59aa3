// The mode cards' titles, summaries and artwork crop, the ranked card's tier
// texts and the ranked lobby's layouts and cards, headless.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>

#include "application/client/online/profile_frame_history.h"
#include "application/i18n.h"
#include "infra/ui/menus/matchmaking_mode_card.h"
#include "infra/ui/menus/matchmaking_mode_summary.h"
#include "infra/ui/menus/play_mode_card.h"
#include "infra/ui/menus/ranked_player_card.h"
#include "infra/ui/menus/ranked_waiting_lobby.h"
#include "tests/play_menus/lobby_states.h"

namespace {

namespace ac = application::client;
namespace ui = infra::ui;
using zm_play_test::PlayerUuid;

// The four fields are compared one by one with non-fatal checks, so a wrong rectangle reports each
// field that differs, with the label naming the case. The float comparison allows a few units in
// the last place, enough for results like 768.5 or scaled sizes.
void ExpectRect(Rectangle actual, Rectangle expected, const std::string& label) {
    EXPECT_FLOAT_EQ(actual.x, expected.x) << label;
    EXPECT_FLOAT_EQ(actual.y, expected.y) << label;
    EXPECT_FLOAT_EQ(actual.width, expected.width) << label;
    EXPECT_FLOAT_EQ(actual.height, expected.height) << label;
}

// A translation table the hook reads while a test runs.
std::map<std::string, std::string>& Translations() {
    // A function-local static gives the hook and the scope below one shared table, built on first
    // use. The hook is a plain function pointer and cannot carry a table of its own.
    static std::map<std::string, std::string> table;
    return table;
}
// A key without an entry comes back as itself, so a test lists just the texts it wants changed and
// the rest stay French. A hit points into the table's own string, so the pointer must be read
// before the scope ends and clears the table.
const char* FromTable(const char* key) {
    const auto it = Translations().find(key);
    return it == Translations().end() ? key : it->second.c_str();
}
// Installs a translation table for the lifetime of one object. The hook and the table are global
// and the destructor resets the hook to null, not to its former value. An inner scope that ended
// would therefore leave an outer one without translations: use them one after the other.
struct TranslationScope {
    // An initializer list, not a map: with a map parameter g++ also reads
    // {{"key", "text"}} as a copy of a scope built from one pair.
    explicit TranslationScope(std::initializer_list<std::pair<const std::string, std::string>> entries) {
        // The assignment replaces whatever the table held, and it comes before the hook is set, so
        // a lookup through the hook finds the new entries.
        Translations() = entries;
        ac::i18n::detail::resolver = FromTable;
    }
    ~TranslationScope() {
        ac::i18n::detail::resolver = nullptr;
        Translations().clear();
    }
};

// The illustration is a two by two sheet read row by row: mode % 2 gives the column and mode / 2
// the row. Mode 3 of a 1536 by 1024 texture is column 1, row 1, hence the quarter at (768, 512).
TEST(PlayModesPresentation, QuartersOfTheIllustrationAndClampedModes) {
    Texture texture{};
    texture.width = 1536;
    texture.height = 1024;
    ExpectRect(ui::PlayIllustrationRegion(texture, 0), {0, 0, 768, 512}, "training");
    ExpectRect(ui::PlayIllustrationRegion(texture, 1), {768, 0, 768, 512}, "duel");
    ExpectRect(ui::PlayIllustrationRegion(texture, 2), {0, 512, 768, 512}, "zcatch");
    ExpectRect(ui::PlayIllustrationRegion(texture, 3), {768, 512, 768, 512}, "tutorial");
    // Modes outside 0..3 are clamped, not wrapped: 7 gives the last quarter, where 7 % 4 would
    // also be 3, but -1 gives the first one. The texts below follow the same rule, with 9 reading
    // as 3 and -4 as 0.
    ExpectRect(ui::PlayIllustrationRegion(texture, 7), {768, 512, 768, 512}, "above 3");
    ExpectRect(ui::PlayIllustrationRegion(texture, -1), {0, 0, 768, 512}, "below 0");
    // Halves are taken in floating point. Integer division of 1537 would give 768 and shift the
    // right-hand quarter by half a texel.
    texture.width = 1537;
    ExpectRect(ui::PlayIllustrationRegion(texture, 1), {768.5f, 0, 768.5f, 512}, "odd width");

    EXPECT_STREQ(ui::PlayPresentation(1).title, "DUEL");
    EXPECT_EQ(ui::PlayPresentation(1).icon, ui::MenuIcon::Swords);
    EXPECT_STREQ(ui::PlayPresentation(9).title, "TUTORIEL");
    EXPECT_STREQ(ui::PlayPresentation(-4).title, "ENTRAÎNEMENT");
    EXPECT_EQ(ui::PlayPresentation(2).icon, ui::MenuIcon::Skull);
    // The French title is itself the lookup key, and the lookup happens during the call, so a
    // scope opened now affects the next title read.
    TranslationScope english({{"ZCATCH", "ZCATCH!"}});
    EXPECT_STREQ(ui::PlayPresentation(2).title, "ZCATCH!");
}

// A duel or classic id gets a fixed family name. Other ids use the label, or else the id without
// its prefix, underscores turned into spaces and the first letter raised: casual_team_arena gives
// "Team arena". A ranked or casual suffix follows unless a label is set or the id has neither
// prefix.
TEST(ModeTitleRules, FamilyTitlesAndSuffixes) {
    ac::MatchmakingMode casualClassic;
    casualClassic.id = "casual_classic";
    ac::MatchmakingMode arena;
    arena.id = "casual_team_arena";
    arena.label = "Arène";
    // A label equal to the id is not shown raw: the name is still derived from the id, giving
    // "Hill". It does count as a label for the suffix, which stays off.
    ac::MatchmakingMode sameLabel;
    sameLabel.id = "ranked_hill";
    sameLabel.label = "ranked_hill";
    sameLabel.ranked = true;
    // The record contradicts its id here: the flag keeps its default while the id says ranked. The
    // expected "DUEL NON CLASSÉ" shows that the record's flag wins over the prefix, which decides
    // when there is no record.
    ac::MatchmakingMode casualRecordForRankedId;
    casualRecordForRankedId.id = "ranked_duel";
    const struct {
        const char* id;
        const ac::MatchmakingMode* mode;
        const char* title;
    } cases[] = {
        {"ranked_duel", nullptr, "DUEL CLASSÉ"},
        {"casual_classic", &casualClassic, "FFA NON CLASSÉ"},
        {"ranked_duel", &casualRecordForRankedId, "DUEL NON CLASSÉ"},
        {"casual_team_arena", nullptr, "Team arena NON CLASSÉ"},
        {"casual_team_arena", &arena, "Arène"},
        {"ranked_hill", &sameLabel, "Hill"},  // a label keeps the suffix off even when it is the id
        {"ranked_", nullptr, "Ranked  CLASSÉ"},
        {"open_lobby", nullptr, "Open lobby"},
        {"", nullptr, "Multijoueur"},
        {"_", nullptr, " "},
    };
    for (const auto& c : cases) EXPECT_EQ(ui::MatchmakingModeTitle(c.id, c.mode), c.title) << c.id;

    // The suffix keys include their leading space, and name and suffix are looked up separately.
    // "FFA" has no entry and stays as it is, while " CLASSÉ" becomes " RANKED".
    TranslationScope english({{" CLASSÉ", " RANKED"}, {" NON CLASSÉ", " CASUAL"}, {"Multijoueur", "Multiplayer"}});
    EXPECT_EQ(ui::MatchmakingModeTitle("ranked_classic", nullptr), "FFA RANKED");
    EXPECT_EQ(ui::MatchmakingModeTitle("casual_duel", nullptr), "DUEL CASUAL");
    EXPECT_EQ(ui::MatchmakingModeTitle("", nullptr), "Multiplayer");
}

// A penalty blocks when it is permanent or when its expiry is strictly later than the snapshot's
// generation time. One millisecond later blocks and an equal time does not. Both times come from
// the view, so the result does not hang on the clock of the machine running the test. An empty
// time behaves as the earliest: as expiry it does not block, as generation time it does.
TEST(ModeTitleRules, RankedBlockedByPenalty) {
    const struct {
        const char* label;
        bool penalty;
        bool permanent;
        const char* expires;
        const char* generated;
        bool blocked;
    } cases[] = {
        {"no penalty", false, false, "", "2026-12-17T10:00:00.000Z", false},
        {"permanent", true, true, "", "2026-12-17T10:00:00.000Z", true},
        {"expires later", true, false, "2026-12-17T10:00:00.001Z", "2026-12-17T10:00:00.000Z", true},
        {"expires now", true, false, "2026-12-17T10:00:00.000Z", "2026-12-17T10:00:00.000Z", false},
        {"expired", true, false, "2026-12-17T09:59:59.999Z", "2026-12-17T10:00:00.000Z", false},
        {"no expiry", true, false, "", "2026-12-17T10:00:00.000Z", false},
        {"no generation time", true, false, "2026-12-17T10:00:00.000Z", "", true},
    };
    for (const auto& c : cases) {
        ac::MatchmakingView view;
        // Without this branch the "no penalty" case would carry a default penalty object instead
        // of an absent one, which is a different input.
        if (c.penalty) {
            ac::MatchmakingPenalty penalty;
            penalty.permanent = c.permanent;
            penalty.expiresAt = c.expires;
            view.snapshot.penalty = penalty;
        }
        view.snapshot.generatedAt = c.generated;
        EXPECT_EQ(ui::MatchmakingRankedBlocked(view), c.blocked) << c.label;
    }
}

// Six of the arguments are plain integers, so swapping two still compiles. The order is players,
// fill time, rounds, round length, eliminations.
ac::MatchmakingMode SummaryMode(const char* id, bool ranked, int min, int max, int fill, int rounds, int roundSeconds,
                                int eliminations) {
    ac::MatchmakingMode m;
    m.id = id;
    m.ranked = ranked;
    m.minPlayers = min;
    m.maxPlayers = max;
    m.fillSeconds = fill;
    m.rounds = rounds;
    m.roundSeconds = roundSeconds;
    m.eliminationsToWin = eliminations;
    return m;
}

// The rules fall through in order. A duel with rounds and eliminations describes its rounds; next
// comes the fill time, then the minimum, then the maximum, then an empty text. A zero disables the
// rule that needs it: with a 30 s fill but a minimum of 0 and a maximum of 8, the result is
// "Jusqu’à 8 joueurs."
TEST(ModeSummaryRules, TheFirstRuleThatApplies) {
    // Round lengths are written in minutes when they divide evenly by 60, and otherwise in
    // seconds: 120 gives "2 min" and 3600 gives "60 min", but 90 and 61 stay in seconds.
    const struct {
        ac::MatchmakingMode mode;
        const char* sentence;
    } cases[] = {
        {SummaryMode("casual_duel", false, 2, 2, 0, 3, 120, 5), "3 manches de 2 min · 5 éliminations pour gagner la manche."},
        {SummaryMode("ranked_duel", true, 2, 2, 0, 1, 90, 1), "1 manche de 90 s · 1 élimination pour gagner la manche."},
        {SummaryMode("ranked_duel", true, 2, 2, 0, 1, 60, 2), "1 manche de 1 min · 2 éliminations pour gagner la manche."},
        {SummaryMode("ranked_duel", true, 2, 2, 0, 2, 61, 2), "2 manches de 61 s · 2 éliminations pour gagner la manche."},
        {SummaryMode("ranked_duel", true, 2, 2, 0, 2, 3600, 2), "2 manches de 60 min · 2 éliminations pour gagner la manche."},
        {SummaryMode("casual_duel", false, 2, 2, 0, 0, 120, 5), "La partie démarre à partir de 2 joueurs."},
        {SummaryMode("ranked_duel", true, 2, 2, 30, 3, 120, 0), "À partir de 2 joueurs, le groupe se complète pendant 30 s."},
        {SummaryMode("ranked_classic", true, 2, 8, 30, 0, 0, 0), "À partir de 2 joueurs, le groupe se complète pendant 30 s."},
        {SummaryMode("ranked_classic", true, 1, 8, 45, 0, 0, 0), "À partir de 1 joueurs, le groupe se complète pendant 45 s."},
        {SummaryMode("ranked_classic", true, 0, 8, 30, 0, 0, 0), "Jusqu’à 8 joueurs."},
        {SummaryMode("ranked_arena", true, 1, 4, 0, 0, 0, 0), "La partie démarre à partir de 1 joueur."},
        {SummaryMode("casual_classic", false, 1, 16, 0, 0, 0, 0),
         "Tu peux entrer seul. Les autres joueurs te rejoignent en cours de partie."},
        {SummaryMode("casual_classic", false, 4, 16, 0, 0, 0, 0), "La partie démarre à partir de 4 joueurs."},
        {SummaryMode("casual_classic", false, 0, 1, 0, 0, 0, 0), "Jusqu’à 1 joueur."},
        {SummaryMode("casual_arena", false, 0, 16, 0, 0, 0, 0), "Jusqu’à 16 joueurs."},
        {SummaryMode("casual_arena", false, 0, 0, 0, 0, 0, 0), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ui::MatchmakingModeSummary(c.mode), c.sentence) << c.mode.id;

    // Pieces are translated one by one; units and the separator are not.
    TranslationScope english({{" manches de ", " rounds of "}, {" éliminations", " eliminations"},
                              {" pour gagner la manche.", " to win the round."}, {" min", " min"}});
    EXPECT_EQ(ui::MatchmakingModeSummary(SummaryMode("casual_duel", false, 2, 2, 0, 3, 90, 5)),
              "3 rounds of 90 s · 5 eliminations to win the round.");
}

// Each step covers a share 1 - exp(-13 * dt) of the distance left to the target. From 0 to 1 in
// 0.1 s that is 1 - exp(-1.3), about 0.73. From 1 to 0 in 0.05 s, exp(-0.65), about 0.52, remains.
TEST(ModeCardRules, HighlightEasingAndArtworkCrop) {
    EXPECT_NEAR(ui::detail::EaseModeCardHighlight(0.0f, 1.0f, 0.1, false), 1.0f - std::exp(-1.3f), 1e-6f);
    EXPECT_NEAR(ui::detail::EaseModeCardHighlight(1.0f, 0.0f, 0.05, false), std::exp(-0.65f), 1e-6f);
    // 0.35 s is still eased and ends near 0.9915, far enough from 1 to be told apart from the snap
    // that 0.36 s gives on the next line.
    EXPECT_FLOAT_EQ(ui::detail::EaseModeCardHighlight(0.2f, 1.0f, 0.35, false),
                    0.2f + (1.0f - std::exp(-13.0f * 0.35f)) * 0.8f);
    EXPECT_FLOAT_EQ(ui::detail::EaseModeCardHighlight(0.2f, 1.0f, 0.36, false), 1.0f);   // a pause snaps
    EXPECT_FLOAT_EQ(ui::detail::EaseModeCardHighlight(0.2f, 1.0f, -0.01, false), 1.0f);  // time went back
    EXPECT_FLOAT_EQ(ui::detail::EaseModeCardHighlight(0.2f, 0.0f, 0.01, true), 0.0f);    // reduced motion

    // The quarter starts at x = 768 instead of 0, so a crop that dropped the region's own origin
    // would fail. For a 3:1 target the band is 768 / 3 = 256 high, and a bias of 0.18 puts its top
    // at 256 * 0.18 = 46.08.
    const Rectangle quarter{768, 0, 768, 512};
    // A wide rectangle keeps the full width and a band placed by the family's bias.
    ExpectRect(ui::detail::ArtworkCoverSource(quarter, {0, 0, 300, 100}, 0.18f), {768, (512 - 256) * 0.18f, 768, 256},
               "duel band");
    ExpectRect(ui::detail::ArtworkCoverSource(quarter, {0, 0, 300, 100}, 0.34f), {768, (512 - 256) * 0.34f, 768, 256},
               "classic band");
    // A tall one keeps the full height and a centred band.
    const float across = 512.0f * 100.0f / 300.0f;
    // The width kept is 512 / 3, about 170.67, starting at 768 + (768 - 170.67) / 2, about
    // 1066.67. The bias of 0.18 is passed but has no effect on a horizontal crop.
    ExpectRect(ui::detail::ArtworkCoverSource(quarter, {0, 0, 100, 300}, 0.18f),
               {768 + (768 - across) / 2.0f, 0, across, 512}, "tall");
}

// An absent value and a zero mean different things to the card: no count leaves a known rating
// shown, while a count of 0 makes the player unranked.
ui::RankedPlayerCardData Rated(std::optional<double> rating, std::optional<int32_t> played) {
    ui::RankedPlayerCardData card;
    card.rating = rating;
    card.rankedPlayed = played;
    return card;
}

// Tiers are 200 points wide, the second starting at 1200 and the last at 2800. Progress is the
// position inside the tier: 1350 is (1350 - 1200) / 200 = 0.75. Below 1000 it is held at 0, and in
// the last tier it is 1.
TEST(RankedCardRank, TiersRatingsAndProgress) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The rating is rounded to the nearest point but the distance is rounded up. 999.6 shows "1000
    // ELO" yet needs 200.4 more, hence 201, and 2799.2 still announces 1 point instead of 0.
    const struct {
        ui::RankedPlayerCardData card;
        int tier;
        const char* tierLine;
        const char* ratingLine;
        float progress;
        const char* caption;
    } cases[] = {
        {Rated(999.6, 4), 0, "Mercure", "1000 ELO", 0.0f, "201 ELO avant Vénus"},
        {Rated(1000.0, 4), 0, "Mercure", "1000 ELO", 0.0f, "200 ELO avant Vénus"},
        {Rated(1200.0, 4), 1, "Vénus", "1200 ELO", 0.0f, "200 ELO avant Terre"},
        {Rated(1350.0, 9), 1, "Vénus", "1350 ELO", 0.75f, "50 ELO avant Terre"},
        {Rated(1650.0, 12), 3, "Mars", "1650 ELO", 0.25f, "150 ELO avant Jupiter"},
        {Rated(2799.2, 40), 8, "Éternel", "2799 ELO", 0.996f, "1 ELO avant Transcendant"},
        {Rated(2800.0, 40), 9, "Transcendant", "2800 ELO", 1.0f, "Rang final"},
        {Rated(3500.0, 40), 9, "Transcendant", "3500 ELO", 1.0f, "Rang final"},
        {Rated(1500.0, std::nullopt), 2, "Terre", "1500 ELO", 0.5f, "100 ELO avant Mars"},
        {Rated(1500.0, 0), -1, "Non classé", "Aucune partie classée", 0.0f, "Termine une partie pour obtenir ton rang."},
        {Rated(std::nullopt, std::nullopt), -1, "Rang indisponible", "ELO indisponible", 0.0f,
         "Les données de classement seront actualisées."},
        {Rated(nan, 3), -1, "Rang indisponible", "ELO indisponible", 0.0f,
         "Les données de classement seront actualisées."},
    };
    for (const auto& c : cases) {
        const ui::detail::RankedCardRank rank = ui::detail::ResolveRankedCardRank(c.card);
        const std::string label = c.card.rating ? std::to_string(*c.card.rating) : "no rating";
        EXPECT_EQ(rank.tier, c.tier) << label;
        // Frame and tier share one expected column because none of these cards sets `frameTier`;
        // the frame then follows the rank, including -1 for no rank.
        EXPECT_EQ(rank.frame, c.tier) << label;
        EXPECT_EQ(rank.tierLine, c.tierLine) << label;
        EXPECT_EQ(rank.ratingLine, c.ratingLine) << label;
        EXPECT_NEAR(rank.progress, c.progress, 1e-3f) << label;
        EXPECT_EQ(rank.caption, c.caption) << label;
    }
    // The compact line joins tier and rating, but an unranked player gets the tier text alone,
    // without "Aucune partie classée".
    EXPECT_EQ(ui::detail::ResolveRankedCardRank(Rated(1350.0, 9)).compactLine, "Vénus  ·  1350 ELO");
    EXPECT_EQ(ui::detail::ResolveRankedCardRank(Rated(1500.0, 0)).compactLine, "Non classé");
    // The frame alone follows `frameTier`.
    ui::RankedPlayerCardData porcelain = Rated(std::nullopt, std::nullopt);
    porcelain.frameTier = 11;
    const ui::detail::RankedCardRank rank = ui::detail::ResolveRankedCardRank(porcelain);
    EXPECT_EQ(rank.frame, 11);
    EXPECT_EQ(rank.tier, -1);
    EXPECT_EQ(rank.tierLine, "Rang indisponible");
}

// The text is a printf format that consumes one double. A translation with %s would make the
// formatter read that number as a string pointer, which is undefined behaviour, so its conversions
// must match those of the key before it is used.
TEST(RankedCardRank, TheRatingFormatIsCheckedAgainstItsKey) {
    {
        TranslationScope good({{"%.0f ELO", "%.0f pts"}, {"Vénus", "Venus"}, {" ELO avant ", " ELO before "},
                               {"Terre", "Earth"}});
        const ui::detail::RankedCardRank rank = ui::detail::ResolveRankedCardRank(Rated(1350.0, 9));
        EXPECT_EQ(rank.ratingLine, "1350 pts");
        EXPECT_EQ(rank.caption, "50 ELO before Earth");
        EXPECT_EQ(rank.compactLine, "Venus  ·  1350 pts");
    }
    // A translation reading other arguments falls back to the French format.
    TranslationScope faulty({{"%.0f ELO", "%s ELO"}});
    EXPECT_EQ(ui::detail::ResolveRankedCardRank(Rated(1350.0, 9)).ratingLine, "1350 ELO");
}

// At scale 1 the roster is the 1160-pixel panel less 18 on each side, 1124. A 14-pixel scroll lane
// and three 12-pixel gaps leave (1124 - 14 - 36) / 4 = 268.5 per card, so columns are 280.5 apart
// and rows 118 + 12 = 130.
TEST(RankedLobbyLayout, WindowSizesScalesAndColumns) {
    const ui::RankedLobbyLayout l = ui::ResolveRankedLobbyLayout(1280, 720, 16, 0);
    EXPECT_FLOAT_EQ(l.scale, 1.0f);
    ExpectRect(l.panel, {60, 16, 1160, 688}, "panel");
    ExpectRect(l.title, {82, 32, 1116, 72}, "title");
    ExpectRect(l.roster, {78, 116, 1124, 537}, "roster");
    ExpectRect(l.footer, {78, 664, 1124, 28}, "footer");
    EXPECT_EQ(l.grid.columns, 4);
    EXPECT_EQ(l.grid.count, 16);
    ExpectRect(l.grid.cells[0], {78, 116, 268.5f, 118}, "first card");
    ExpectRect(l.grid.cells[5], {78 + 280.5f, 116 + 130, 268.5f, 118}, "sixth card");
    // Four rows of 118 and three gaps of 12 make 508, less than the roster's 537, so there is
    // nothing to scroll.
    EXPECT_FLOAT_EQ(l.grid.contentHeight, 508.0f);
    EXPECT_FLOAT_EQ(l.maxScroll, 0.0f);
    ExpectRect(l.grid.cells[16 - 1], {78 + 3 * 280.5f, 116 + 3 * 130, 268.5f, 118}, "last card");

    const ui::RankedLobbyLayout small = ui::ResolveRankedLobbyLayout(800, 600, 16, 0);
    EXPECT_FLOAT_EQ(small.scale, 0.72f);
    // 742.08 is 800 less two margins of 16, which do not shrink, and two insets of 18 * 0.72,
    // which do.
    EXPECT_NEAR(small.roster.width, 742.08f, 1e-3f);
    EXPECT_EQ(small.grid.columns, 2);
    EXPECT_FLOAT_EQ(ui::ResolveRankedLobbyLayout(4000, 3000, 1, 0).scale, 1.25f);

    // One card takes the whole width but the lane; two never take four columns.
    const ui::RankedPlayerGrid one = ui::ResolveRankedPlayerGrid({0, 0, 1124, 500}, 1, 1);
    EXPECT_EQ(one.columns, 1);
    // The 14-pixel lane is reserved even when a single card cannot overflow: 1124 - 14 = 1110.
    EXPECT_FLOAT_EQ(one.cells[0].width, 1110.0f);
    EXPECT_EQ(ui::ResolveRankedPlayerGrid({0, 0, 1124, 500}, 2, 1).columns, 2);
    // With five cards the count no longer limits the columns, so these two widths test the width
    // rule alone.
    EXPECT_EQ(ui::ResolveRankedPlayerGrid({0, 0, 479, 500}, 5, 1).columns, 1);
    EXPECT_EQ(ui::ResolveRankedPlayerGrid({0, 0, 999, 500}, 5, 1).columns, 2);
    // A negative count is treated as zero and gives an empty grid without height; a count of 40
    // below is cut to 16.
    const ui::RankedPlayerGrid none = ui::ResolveRankedPlayerGrid({0, 0, 1124, 500}, -3, 1);
    EXPECT_EQ(none.count, 0);
    EXPECT_FLOAT_EQ(none.contentHeight, 0.0f);
    EXPECT_EQ(ui::ResolveRankedPlayerGrid({0, 0, 1124, 500}, 40, 1).count, 16);
    // The assigned group: two cards in a 600-pixel body.
    const ui::RankedPlayerGrid pair = ui::ResolveRankedPlayerGrid({0, 0, 600, 200}, 2, 1);
    // (600 - 14 - 12) / 2 = 287, and the second card starts one gap after the first, at 287 + 12 =
    // 299.
    EXPECT_FLOAT_EQ(pair.cells[1].width, 287.0f);
    EXPECT_FLOAT_EQ(pair.cells[1].x, 299.0f);
    // The height is 78 plus the rows: two cards share one row, 78 + 118 = 196, and six take three.
    // An empty roster gets 150 rather than the bare 78.
    EXPECT_FLOAT_EQ(ui::RankedRosterPanelHeight(632, 2, 1), 196.0f);
    EXPECT_FLOAT_EQ(ui::RankedRosterPanelHeight(632, 0, 1), 150.0f);
    EXPECT_FLOAT_EQ(ui::RankedRosterPanelHeight(632, 6, 1), 78.0f + 3 * 118.0f + 2 * 12.0f);
}

TEST(RankedLobbyLayout, ScrollIsClampedAndMovesTheCards) {
    const ui::RankedLobbyLayout top = ui::ResolveRankedLobbyLayout(800, 600, 16, 0);
    const float content = 8 * 118 * 0.72f + 7 * 12 * 0.72f;
    EXPECT_NEAR(top.grid.contentHeight, content, 1e-3f);
    EXPECT_NEAR(top.maxScroll, content - top.roster.height, 1e-3f);
    EXPECT_FLOAT_EQ(ui::ResolveRankedLobbyLayout(800, 600, 16, -40).scroll, 0.0f);
    // The returned scroll is the clamped one, and the cells are already shifted up by it. A caller
    // that subtracted it again would move the cards twice.
    const ui::RankedLobbyLayout end = ui::ResolveRankedLobbyLayout(800, 600, 16, 1e6f);
    EXPECT_FLOAT_EQ(end.scroll, end.maxScroll);
    EXPECT_FLOAT_EQ(end.grid.cells[0].y, top.grid.cells[0].y - end.maxScroll);
    EXPECT_FLOAT_EQ(ui::ResolveRankedLobbyLayout(1280, 720, 16, 50).scroll, 0.0f);  // nothing to scroll
}

// In phase 1 milliseconds are rounded up to whole seconds, so 1 ms still reads "1 s" and 1001 ms
// reads "2 s"; exactly 0 has its own text. Phases 3 and 0 ignore the 2000 ms they are given.
TEST(RankedLobbyStatus, CountdownsAndPhases) {
    const struct {
        uint8_t phase;
        uint64_t ms;
        const char* text;
    } cases[] = {{1, 1, "Départ dans 1 s"},      {1, 1000, "Départ dans 1 s"},
                 {1, 1001, "Départ dans 2 s"},   {1, 5000, "Départ dans 5 s"},
                 {1, 0, "Départ imminent"},      {3, 2000, "Reconnexion en cours"},
                 {0, 2000, "Préparation des joueurs"}};
    for (const auto& c : cases) EXPECT_EQ(ui::detail::RankedLobbyStatus(c.phase, c.ms), c.text) << c.ms;
    TranslationScope english({{"Départ dans ", "Starting in "}});
    EXPECT_EQ(ui::detail::RankedLobbyStatus(1, 2500), "Starting in 3 s");
}

class RankedLobbyCards : public ::testing::Test {
protected:
    // The frame store is global, so the account and frames a test writes would otherwise reach the
    // tests that run after it.
    void TearDown() override { ac::frame_detail::Data() = ac::frame_detail::Store{}; }
};

// Cards keep the order of the match state. Ratings are found in the assignment by player id and
// loadouts by slot, so neither lookup may rely on the position in the list.
TEST_F(RankedLobbyCards, ParticipantsMatchTheAssignmentBySlotAndId) {
    application::MsgManagedMatchState m = zm_play_test::RankedState(3, 0, PlayerUuid(77));
    // This participant is both disconnected and not ready, which shows that "Reconnexion" takes
    // precedence over "Préparation".
    m.participants[1].connected = false;
    m.participants[1].ready = false;
    m.participants[2].ready = false;
    // An empty name falls back to the assignment's, here "Troisième". Slot 9 on the next line
    // differs from the list index 2, so a loadout looked up by index would miss skin 12.
    m.participants[2].displayName = "";
    m.participants[2].slot = 9;
    m.readyPlayers = 1;
    ac::ManagedMatchView view;
    view.state = zm_play_test::Received(m);
    ASSERT_TRUE(view.state);
    view.localEntry = 0;
    // The order differs from the state's, player 2 is absent and player 1 appears twice: the first
    // match supplies 1450 and the later 999 is ignored.
    view.participants = {{PlayerUuid(3), "Troisième", 1810.0, 21}, {PlayerUuid(1), "Ignoré", 1450.0, 7},
                         {PlayerUuid(1), "Second", 999.0, 1}};
    std::array<application::CosmeticLoadout, 16> loadouts{};
    loadouts[0].characterSkin = 4;
    loadouts[9].characterSkin = 12;

    const std::vector<ui::RankedPlayerCardData> cards = ui::RankedLobbyPlayers(view, loadouts);
    ASSERT_EQ(cards.size(), 3u);
    EXPECT_EQ(cards[0].displayName, "Pilote1");  // the state's name wins
    EXPECT_EQ(cards[0].rating, 1450.0);         // the first assignment entry with its id
    EXPECT_EQ(cards[0].rankedPlayed, 7);
    EXPECT_TRUE(cards[0].local);
    EXPECT_EQ(cards[0].loadout.characterSkin, 4);
    EXPECT_EQ(cards[0].status, "Prêt");
    EXPECT_TRUE(cards[0].ready);
    EXPECT_FALSE(cards[1].rating);  // not in the assignment
    EXPECT_FALSE(cards[1].local);
    EXPECT_EQ(cards[1].status, "Reconnexion");
    EXPECT_FALSE(cards[1].ready);
    EXPECT_EQ(cards[2].displayName, "Troisième");
    EXPECT_EQ(cards[2].loadout.characterSkin, 12);
    EXPECT_EQ(cards[2].status, "Préparation");
    for (const auto& card : cards) {
        EXPECT_FALSE(card.showProgress);
        EXPECT_FALSE(card.compact);
        EXPECT_FALSE(card.frameTier);  // no signed-in account
    }

    // A slot outside 0..15 (never sent by a server) takes the default loadout.
    auto odd = std::make_shared<application::MsgManagedMatchState>(*view.state);
    // The change is made on a copy, which then replaces the view's state. Slot 40 lies past the
    // end of the 16 loadouts and must be checked before it is used as an index.
    odd->participants[2].slot = 40;
    view.state = odd;
    EXPECT_EQ(ui::RankedLobbyPlayers(view, loadouts)[2].loadout, application::CosmeticLoadout{});
}

// The frame appears when the signed-in account id is the local participant's and the equipped tier
// is not negative and not above the highest reached: 3 of 5 is shown, 7 of 5 is not. An
// administrator is exempt from the upper limit, so 11 passes with a highest tier of -1.
TEST_F(RankedLobbyCards, TheLocalCardWearsTheEquippedFrameItMayShow) {
    ac::ManagedMatchView view;
    view.state = zm_play_test::Received(zm_play_test::RankedState(2, 1, PlayerUuid(78)));
    ASSERT_TRUE(view.state);
    view.localEntry = 1;
    auto& store = ac::frame_detail::Data();
    const struct {
        const char* account;
        int equipped;
        int highest;
        bool administrator;
        std::optional<int32_t> frame;
    } cases[] = {
        {"", 3, 5, false, std::nullopt},
        {"00000000-0000-4000-8000-000000000002", 3, 5, false, 3},
        {"00000000-0000-4000-8000-000000000002", 7, 5, false, std::nullopt},
        {"00000000-0000-4000-8000-000000000002", -2, 5, false, std::nullopt},
        {"00000000-0000-4000-8000-000000000002", 10, -1, false, std::nullopt},
        {"00000000-0000-4000-8000-000000000002", 11, -1, true, 11},
        {"00000000-0000-4000-8000-000000000001", 3, 5, false, std::nullopt},  // another player's id
    };
    for (const auto& c : cases) {
        // Starting from an empty store keeps the account, rights and record of one case from
        // deciding the next.
        store = ac::frame_detail::Store{};
        store.publicAccountId = c.account;
        store.administrator = c.administrator;
        // The record always belongs to player 2, even in the last case, where the signed-in id is
        // player 1. That case therefore fails on the id and not for lack of a valid record.
        auto& record = ac::frame_detail::Account(PlayerUuid(2));
        record.equipped = c.equipped;
        record.highestTier = c.highest;
        const auto cards = ui::RankedLobbyPlayers(view, {});
        EXPECT_EQ(cards[1].frameTier, c.frame) << c.equipped << " " << c.account;
        // The other player's card stays without an equipped frame in every case, since the store's
        // account is matched against the local card.
        EXPECT_FALSE(cards[0].frameTier);
    }
}

}  // namespace
