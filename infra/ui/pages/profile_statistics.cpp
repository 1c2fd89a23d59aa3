// The profile's statistics blocks and the chart of recent rating changes.
#include "infra/ui/pages/profile_statistics.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>

#include "application/client/online/player_achievements.h"
#include "application/client/online/profile_frame_history.h"
#include "application/client/i18n/format.h"
#include "application/i18n.h"
#include "infra/draw/menu_text.h"
#include "infra/draw/sdf_box.h"
#include "infra/draw/ui_text.h"
#include "infra/replay/native_replay.h"
#include "infra/replay/replay_archive.h"
#include "infra/ui/menus/play_menu_screen.h"
#include "infra/ui/pages/profile_records.h"
#include "infra/ui/toolkit/hub_art.h"
#include "infra/ui/toolkit/menu_style.h"
#include "infra/ui/toolkit/page_shell.h"
#include "infra/ui/toolkit/rank_frame.h"
#include "infra/ui/toolkit/robot_portrait.h"

namespace infra::ui {

namespace {

namespace ac = application::client;
using ac::i18n::Translate;
using profile_style::Loss;
using profile_style::Muted;

constexpr Color kStatisticsBright{246, 242, 233, 255};
// Spacing used to measure texts that are placed by their width, right-aligned or centred under a
// bar.
constexpr float kTextSpacing = 0.025f;
// The explanatory paragraph in RecentRatingChanges spells this number out as "six"; the two have
// to change together.
constexpr size_t kChangesPerMode = 6;

// A slot for one pending achievement id, written by RequestProfileAchievement and emptied by
// ConsumeProfileAchievementTarget. An empty string means no request, and a second request replaces
// the first.
std::string& AchievementRequest() {
    static std::string id;
    return id;
}

// The same kind of slot for a reward colour. It needs an optional because 0 passes the range test
// of PreviewRewardColorInCustomization and so can't stand for "none".
std::optional<application::Colorway>& RewardColorRequest() {
    static std::optional<application::Colorway> colour;
    return colour;
}

// Right-aligned in the box: narrowed to the measured width and pushed right.
Rectangle RightAligned(const char* text, Rectangle box, float size, bool bold) {
    // A text 80 wide in a box at 100 with a width of 253 lands at 273. A text wider than the box
    // gets the whole box and keeps its left edge.
    const float w = std::min(MeasureMenuText(text, size, bold, kTextSpacing).x, box.width);
    return Rectangle{box.x + box.width - w, box.y, w, box.height};
}

// What the matchmaking list says about a mode wins, even against its name. The prefix decides just
// for modes missing from the list, for instance while the list is empty.
bool RankedMode(const ac::MatchmakingView& matchmaking, const std::string& mode) {
    for (const ac::MatchmakingMode& m : matchmaking.modes) {
        if (m.id == mode) return m.ranked;
    }
    return mode.starts_with("ranked_");
}

// Matches without an end date are dated by their creation.
std::string ChangeDate(const ac::PlayerHistoryMatch& m) { return ProfileDate(m.endedAt.empty() ? m.createdAt : m.endedAt); }

// One figure of the results card; its colour serves both the number and its segment in the bar
// below.
struct CountColumn {
    const char* label = "";
    uint64_t value = 0;
    Color color{};
};

}  // namespace

namespace {

// Page requested by the button of the first-match state.
constexpr int kPlayPage = 7;
constexpr Color kRateTrack{61, 69, 90, 235};
constexpr Color kRateFill{255, 173, 77, 255};

// A profile card: the hub panel gradient at 130°, outlined, with its grain.
void Card(Rectangle r, float s) {
    Modifier m;
    m.fill = kHubPanelTop;
    m.fillEnd = kHubPanelBottom;
    m.gradientAngle = 130.0f;
    m.borderTop = m.borderRight = m.borderBottom = m.borderLeft = hub_style::Outline;
    // The outline stays at least one pixel wide at small scales.
    const float border = std::max(1.0f, s);
    m.borderWidths = {border, border, border, border};
    m.radii = {7.0f * s, 7.0f * s, 7.0f * s, 7.0f * s};
    DrawSdfBox(r, m, false);
    // Inset by 4s on all sides, so the grain stays off the outline and the rounded corners.
    DrawHubGrain(Rectangle{r.x + 4.0f * s, r.y + 4.0f * s, r.width - 8.0f * s, r.height - 8.0f * s}, 6.0f * s);
}

// The highest tier of a rating played at least once, -1 without one.
int BestRatingTier(const ac::MenuViewState& view) {
    const auto& summary = view.profile.summary;
    // Ratings that are not loaded count as none, which the callers see as -1.
    if (!summary || !summary->ratingsLoaded) return -1;
    int best = -1;
    for (const ac::MatchmakingRating& r : summary->ratings) {
        // Unplayed queues are left out, and so are non-finite ratings, before they reach the tier
        // lookup and the cast to int.
        if (r.played >= 1 && std::isfinite(r.rating)) best = std::max(best, (int)ac::RankedTierOfRating(r.rating));
    }
    return best;
}

// The frame the account wears when it may wear it, else its best tier.
int HeaderFrame(const ac::MenuViewState& view) {
    const std::string& id = view.account.playerId;
    if (!id.empty()) {
        const int e = ac::frame_detail::Account(id).equipped;
        const int reached = ac::frame_detail::Account(id).highestTier;
        const bool administrator = view.account.accountState == 3 && view.account.isAdministrator;
        // The rule ProfilePortraitFrame applies too: 0 to 9 once reached, 10 and 11 for an
        // administrator in state 3. A change to who may wear a frame has to be made in both
        // places.
        if ((e >= 0 && e <= 9 && e <= reached) || ((e == 10 || e == 11) && administrator)) return e;
    }
    // Here the fallback takes the best tier over all the ratings of the summary, whereas the
    // portrait goes through AutomaticProfileFrameTier with its two named queues.
    return BestRatingTier(view);
}

// H comes from StatisticsHeaderHeight and also tells the layout: 106s is the wide form with the
// play time on the right, 140s the narrow one with the play time on a line of its own. New heights
// there have to stay on their side of the 140s test.
void StatisticsHeader(const ac::MenuViewState& view, float x, float y, float w, float H, float s) {
    const bool wide = H < 140.0f * s;
    const auto& summary = view.profile.summary;
    Card(Rectangle{x, y, w, H}, s);
    const Rectangle frame{x + 10.0f * s, y + 6.0f * s, 91.0f * s, 91.0f * s};
    // Centred in the frame: 21 % on either side of a 58 % portrait.
    DrawRobotPortrait(Rectangle{frame.x + 0.21f * frame.width, frame.y + 0.21f * frame.height, 0.58f * frame.width,
                                0.58f * frame.height},
                      view.equipped);
    const int tier = HeaderFrame(view);
    if (tier >= 0) DrawRankFrame(frame, tier);

    const std::string& name = !view.account.displayName.empty() ? view.account.displayName
                              : !view.nickname.empty()          ? view.nickname
                                                                : std::string(Translate("Pilote"));
    // The wide form reserves 290s on the right for the play time, whose boxes start 275s from the
    // edge, so the name keeps 15s of distance. At s = 1 and w = 700 the name has 700 - 290 - 113 =
    // 297.
    const float R = (wide ? 290.0f : 20.0f) * s;
    const float left = x + 113.0f * s, width = (x + w - R) - left;
    DrawMenuTextFitted(name.c_str(), Rectangle{left, y + 14.0f * s, width, 39.0f * s}, 34.0f * s, hub_style::Label,
                       true);
    const std::string date = summary ? ProfileDate(summary->createdAt) : std::string();
    std::string subtitle = date.empty() ? std::string(Translate("Statistiques personnelles"))
                                        : Translate("Compte créé le ") + date;
    // A summary can be at hand without public play being possible; the suffix tells the reader so.
    if (summary && !view.account.canPlayPublic) subtitle += Translate("  /  Hors ligne");
    DrawMenuTextFitted(subtitle.c_str(), Rectangle{left, y + 61.0f * s, width, 25.0f * s}, 20.0f * s, Muted, false);

    const Color played = summary ? hub_style::Label : Muted;
    if (wide) {
        const std::string value = summary ? ProfileDuration(summary->totalSeconds) : std::string(Translate("Indisponible"));
        // Value and caption share their right edge, 22s inside the card, through RightAligned.
        const Rectangle valueBox{x + w - 275.0f * s, y + 20.0f * s, 253.0f * s, 37.0f * s};
        DrawMenuTextFitted(value.c_str(), RightAligned(value.c_str(), valueBox, 30.0f * s, true), 30.0f * s, played,
                           true);
        const char* caption = Translate("Temps de jeu confirmé");
        const Rectangle captionBox{x + w - 275.0f * s, y + 63.0f * s, 253.0f * s, 23.0f * s};
        DrawMenuTextFitted(caption, RightAligned(caption, captionBox, 18.0f * s, false), 18.0f * s, Muted, false);
    } else {
        // Sits just below the portrait frame, which ends at 97s, and uses the width of the whole
        // card.
        const std::string line = summary ? Translate("Jeu confirmé : ") + ProfileDuration(summary->totalSeconds)
                                         : std::string(Translate("Temps de jeu indisponible"));
        DrawMenuTextFitted(line.c_str(), Rectangle{x + 20.0f * s, y + 98.0f * s, w - 40.0f * s, 25.0f * s}, 21.0f * s,
                           played, true);
    }
}

// Sums over the matches whose deaths are known; `matches` tells a true total of 0 deaths from
// having no data.
struct HistoryDeaths {
    uint64_t matches = 0, deaths = 0, eliminations = 0;
};

// Eliminations are summed over the same matches as the deaths, so that the ratio compares like
// with like. With one match of 10 eliminations and 2 deaths and another of 5 eliminations and
// unknown deaths, the result is 10 to 2, not 15 to 2.
HistoryDeaths CountHistoryDeaths(const std::vector<ac::PlayerHistoryMatch>& matches) {
    HistoryDeaths h;
    for (const ac::PlayerHistoryMatch& m : matches) {
        // The sign is tested before the cast below, which would turn a negative count into a huge
        // unsigned one.
        if (m.state != "completed" || !m.deaths || *m.deaths < 0) continue;
        ++h.matches;
        h.deaths += (uint64_t)*m.deaths;
        h.eliminations += (uint64_t)std::max(m.eliminations, 0);
    }
    return h;
}

// Returns the table's height, also when it is scrolled out of view, so that the blocks below keep
// their place. Each row must have at least one completed match, because the rate divides by that
// count; FullStatistics selects the rows accordingly.
float ModeTable(const ac::MenuViewState& view, const std::vector<const ac::PlayerModeStatistics*>& rows, float x,
                float Y, float w, float s) {
    // 84s for title and column heads plus 55s for each row: three modes take 249s.
    const float P = (55.0f * (float)rows.size() + 84.0f) * s;
    if (!ProfileContentVisible(Rectangle{x, Y, w, P})) return P;
    DrawHubContentPanel(Rectangle{x, Y, w, P}, s, kHubPanelTop, kHubPanelBottom);
    DrawMenuTextFitted(Translate("Bilan par mode"), Rectangle{x + 20.0f * s, Y + 13.0f * s, w - 40.0f * s, 31.0f * s},
                       27.0f * s, hub_style::Label, true);
    const float W = w - 40.0f * s;
    // Each start is the sum of the widths before it and the widths add up to 1, so a changed width
    // moves the starts after it. The 8s taken off in `column` separate neighbouring columns.
    const float starts[4] = {0.0f, 0.41f, 0.58f, 0.78f}, widths[4] = {0.41f, 0.17f, 0.20f, 0.22f};
    const auto column = [&](int i, float top, float height) {
        return Rectangle{x + 20.0f * s + starts[i] * W, top, widths[i] * W - 8.0f * s, height};
    };
    const char* heads[4] = {Translate("MODE"), Translate("PARTIES"), Translate("VICTOIRES"), Translate("TAUX")};
    for (int i = 0; i < 4; ++i) DrawMenuTextFitted(heads[i], column(i, Y + 51.0f * s, 26.0f * s), 16.0f * s, Muted, true);
    for (size_t k = 0; k < rows.size(); ++k) {
        const ac::PlayerModeStatistics& m = *rows[k];
        const float top = Y + 83.0f * s + (float)k * 55.0f * s;
        DrawMenuTextFitted(ProfileModeName(m.mode, view.matchmaking).c_str(), column(0, top, 26.0f * s), 21.0f * s,
                           hub_style::Label, true);
        DrawMenuTextFitted(std::to_string(m.completed).c_str(), column(1, top, 26.0f * s), 24.0f * s, hub_style::Label,
                           false);
        DrawMenuTextFitted(std::to_string(m.wins).c_str(), column(2, top, 26.0f * s), 24.0f * s, hub_style::Label,
                           false);
        const double r = (double)m.wins / (double)m.completed;
        float fraction = 1.0f;
        std::string rate;
        // More wins than matches reads as 100 % with a full bar. Otherwise 3 wins in 4 matches
        // give a fraction of 0.75, a text of 75 % with one decimal and a bar three quarters long.
        if (r > 1.0) {
            rate = detail::Decimal(100.0, " %");
        } else {
            fraction = (float)r;
            rate = detail::Decimal((double)fraction * 100.0, " %");
        }
        const Rectangle rateColumn = column(3, top, 26.0f * s);
        DrawMenuTextFitted(rate.c_str(), rateColumn, 22.0f * s, hub_style::Label, true);
        const Rectangle track{rateColumn.x, top + 32.0f * s, rateColumn.width, 3.0f * s};
        DrawRectangleRec(track, kRateTrack);
        if (fraction > 0.0f) DrawRectangleRec(Rectangle{track.x, track.y, track.width * fraction, track.height}, kRateFill);
    }
    return P;
}

// The results, combat, records and mode blocks; `stats` is null when the
// account's statistics are missing and the loaded matches stand in.
float FullStatistics(const ac::MenuViewState& view, const ac::PlayerLifetimeStatistics* stats, float x, float Y,
                     float w, float s) {
    // Y runs downwards through the blocks, each adding its own height and a gap of G. The returned
    // height therefore ends with a gap, and the caller can put its next block directly below.
    const float G = 18.0f * s, y0 = Y;
    const std::vector<ac::PlayerHistoryMatch>& matches = view.profile.history;
    const ac::LoadedMatchStatistics loaded = ac::SummarizeLoadedMatches(matches);
    // The areas handed to the blocks have a height of 0: each block works out its own height and
    // returns it.
    Y += detail::Results(Rectangle{x, Y, w, 0.0f}, s, stats, loaded, matches.size()) + G;

    const ac::AccountCombatSummary combat = stats ? ac::SummarizeAccountCombat(*stats) : ac::AccountCombatSummary{};
    const HistoryDeaths history = CountHistoryDeaths(matches);
    const std::string dash = "\u2014";
    std::string deaths = dash, ratio = dash;
    // The account's deaths come first, if they are known; next the loaded matches that recorded
    // deaths, even when other account figures exist; last the dash. Each ratio takes its
    // eliminations from the same source as its deaths, hence trackedEliminations and not the full
    // total.
    if (stats && combat.deathsKnown) {
        deaths = std::to_string(combat.deaths);
        ratio = ProfileCombatRatio(combat.trackedEliminations, combat.deaths);
    } else if (history.matches != 0) {
        deaths = std::to_string(history.deaths);
        ratio = ProfileCombatRatio(history.eliminations, history.deaths);
    }
    std::string perMatch = dash;
    // The average needs a finished match to divide by: 45 eliminations in 10 matches give 4.5.
    // Account statistics with no completed match keep the dash and don't borrow the loaded
    // matches.
    if (stats && stats->completed != 0) {
        perMatch = detail::Decimal((double)stats->eliminations / (double)stats->completed, "");
    } else if (!stats && loaded.completed != 0) {
        perMatch = detail::Decimal((double)loaded.eliminations / (double)loaded.completed, "");
    }
    // Loaded counts are signed and are held at 0 before they become unsigned; account figures are
    // used as they are.
    std::vector<detail::GroupItem> items = {
        {Translate("Éliminations"),
         std::to_string(stats ? combat.eliminations : (uint64_t)std::max(loaded.eliminations, 0))},
        {Translate("Morts"), deaths},
        {"K/D", ratio},
        {Translate("Manches gagnées"), std::to_string(stats ? combat.roundWins : (uint64_t)std::max(loaded.roundWins, 0))},
        {Translate("Éliminations / partie"), perMatch}};
    // Survival time has no counterpart in the loaded matches, so the item, and with it perhaps one
    // more row of the group, appears for account statistics alone.
    if (stats && stats->completed >= 1) items.push_back({Translate("Survie cumulée"), ProfileDuration(stats->survivalSeconds)});
    Y += detail::Group(Rectangle{x, Y, w, 0.0f}, "Combat", items, s, "") + G;

    if (stats && stats->completed >= 1) {
        Y += detail::Group(Rectangle{x, Y, w, 0.0f}, "Records sur une partie",
                           {{Translate("Éliminations"), std::to_string(stats->bestEliminations)},
                            {Translate("Manches gagnées"), std::to_string(stats->bestRoundWins)}},
                           s, "") +
             G;
    }
    if (stats) {
        // The pointers lead into stats->modes and are used within this call. Modes without a
        // completed match are dropped here, which ModeTable relies on for its division.
        std::vector<const ac::PlayerModeStatistics*> rows;
        for (const ac::PlayerModeStatistics& m : stats->modes) {
            if (m.completed >= 1) rows.push_back(&m);
        }
        if (!rows.empty()) Y += ModeTable(view, rows, x, Y, w, s) + G;
    }
    return Y - y0;
}

// The replays kept on this PC for the player, or "local" without an account.
float KeptReplays(const ac::MenuViewState& view, float x, float Y, float w, float s) {
    const std::string owner = view.account.playerId.empty() ? std::string("local") : view.account.playerId;
    const std::vector<replay::Summary>& list = replay::Replays().Recent(owner);
    if (list.empty()) return 0.0f;
    replay::Combat sums{};
    std::vector<std::string> ids;
    for (const replay::Summary& r : list) {
        // The slot indexes the combat array, so it is checked first. A replay with a slot out of
        // range still counts in the number of replays, but adds neither combat figures nor a
        // match.
        if (r.localSlot >= replay::kSlots) continue;
        sums.kills += r.combat[r.localSlot].kills;
        sums.deaths += r.combat[r.localSlot].deaths;
        // Several replays may belong to one match, so ids are collected once each: replays of the
        // matches A, A and B read as three replays from two matches.
        if (std::find(ids.begin(), ids.end(), r.matchId) == ids.end()) ids.push_back(r.matchId);
    }
    const std::string count = std::to_string(list.size());
    const std::string opening = list.size() == 1 ? std::string(Translate("Le dernier replay de ce PC"))
                                                 : Translate("Les ") + count + Translate(" derniers replays de ce PC");
    const std::string note = opening + Translate(", issus de ") + std::to_string(ids.size()) +
                             Translate(ids.size() == 1 ? " partie" : " parties") +
                             Translate(". Une manche de salon compte pour un replay.");
    // The 18s at the end are the gap to the next block; without replays the function returns 0 and
    // leaves no gap either.
    return detail::Group(Rectangle{x, Y, w, 0.0f}, "Replays conservés sur ce PC",
                         {{Translate("Replays"), count},
                          {Translate("Éliminations"), std::to_string(sums.kills)},
                          {Translate("Morts"), std::to_string(sums.deaths)},
                          {"K/D", replay::FormatRatio(sums)}},
                         s, note) +
           18.0f * s;
}

}  // namespace

// Measures without drawing, because AchievementScroll needs the height before the strip is drawn.
// 0 means no strip.
float ProfileDataStatusHeight(const ac::MenuViewState& view, float width, float s) {
    const ac::PlayerProfileView& p = view.profile;
    if (!view.account.canPlayPublic || !p.started) return 0.0f;
    // A message outranks the tests below: it is shown even when an answer or a summary is there.
    if (!p.profileMessage.empty()) {
        // 68s is all that surrounds the paragraph: 43s above it, 13s below it inside the card and
        // 12s between the card and the next block. DrawProfileDataStatus takes the same 68s and
        // 12s off again.
        return 68.0f * s + MenuParagraphHeight(p.profileMessage.c_str(), std::max(1.0f, width - 36.0f * s), 20.0f * s);
    }
    if (p.answered) return 0.0f;
    // A summary at hand with nothing loading needs no notice; what is left is a first load or a
    // wait for data.
    if (!p.loading && p.summary) return 0.0f;
    return 60.0f * s;
}

float DrawProfileDataStatus(const ac::MenuViewState& view, Rectangle rect, float s) {
    const float h = ProfileDataStatusHeight(view, rect.width, s);
    // An exact comparison is enough, since the cases without a strip return the literal 0.
    if (h == 0.0f) return 0.0f;
    const ac::PlayerProfileView& p = view.profile;
    const bool problem = !p.profileMessage.empty();
    // Loading comes first, so a retry after a failure shows the progress title, still in gold and
    // above the earlier message.
    const char* title = p.loading ? Translate("Actualisation en cours…")
                        : problem ? Translate("Actualisation incomplète")
                                  : Translate("Données en attente");
    const float x = rect.x, y = rect.y, w = rect.width, inner = std::max(1.0f, w - 36.0f * s);
    const Rectangle box{x, y, w, h - 12.0f * s};
    if (!ProfileContentVisible(box)) return h;
    Card(box, s);
    DrawMenuTextFitted(title, Rectangle{x + 18.0f * s, y + 8.0f * s, inner, 32.0f * s}, 20.0f * s,
                       problem ? profile_style::Gold : hub_style::Quiet, false);
    if (problem) {
        MenuParagraph(p.profileMessage.c_str(), Rectangle{x + 18.0f * s, y + 43.0f * s, inner, h - 68.0f * s}, 20.0f * s,
                      profile_style::Gold);
    }
    return h;
}

// Places the header, one main block chosen by the state of the profile, the rating changes, the
// kept replays and the progress, and returns the height of them all. Blocks out of view still
// report their height, which keeps the scroll length steady while the page moves.
float DrawProfileStatistics(const ac::MenuViewState& view, ac::MenuActions& actions, Rectangle rect, float s) {
    const float x = rect.x, y = rect.y, w = rect.width;
    const float H = detail::StatisticsHeaderHeight(w, s);
    if (ProfileContentVisible(Rectangle{x, y, w, H})) StatisticsHeader(view, x, y, w, H, s);

    const ac::PlayerProfileView& p = view.profile;
    // Points into the view's optional summary, or is null; nothing is copied.
    const ac::PlayerLifetimeStatistics* stats =
        p.summary && p.summary->statistics ? &*p.summary->statistics : nullptr;
    const float G = 18.0f * s;
    float Y = y + H + G;
    // Y advances whether or not the notice is drawn: 200s for its box and an 18s gap.
    const auto empty = [&](const char* title, const char* text) {
        const Rectangle r{x, Y, w, 200.0f * s};
        if (ProfileContentVisible(r)) PageEmptyState(r, Translate(title), Translate(text), MenuIcon::ChartColumn, s);
        Y += 218.0f * s;
    };
    const ac::LoadedMatchStatistics loaded = ac::SummarizeLoadedMatches(p.history);
    // The service keeps no statistics for an account before its first
    // finished match: an answered profile without them and without a finished
    // match in its history is a new player's, who gets the first-match state
    // rather than a summary of nothing ("limited to the 0 matches shown").
    const bool newAccount = !stats && p.answered && loaded.completed == 0;
    // Account statistics have to be empty on all three counts for the first-match state: no
    // finished match, no combat round and no finished match in the loaded history. One loaded
    // result is enough to get the full blocks.
    if ((stats && stats->completed == 0 && stats->combatRounds == 0 && loaded.completed == 0) || newAccount) {
        const Rectangle r{x, Y, w, 216.0f * s};
        if (ProfileContentVisible(r)) {
            PageEmptyState(r, Translate("Ta première partie"),
                           Translate("Termine une partie en ligne pour retrouver ici ton bilan et tes records."),
                           MenuIcon::ChartColumn, s);
        }
        // The button stands outside the visibility test, but it needs public play, since it leads
        // to a page for choosing an online match.
        if (view.account.canPlayPublic &&
            HubInlineButton(detail::FirstMatchButton(x, Y, w, s), Translate("Choisir une partie"), MenuIcon::Play, s,
                            true, HubButtonStyle::Plain)) {
            actions.requestedPage = kPlayPage;
        }
        // The 216s card and the usual 18s gap.
        Y += 234.0f * s;
    } else if (stats) {
        Y += FullStatistics(view, stats, x, Y, w, s);
    } else if (!view.account.canPlayPublic && !p.summary) {
        empty("Statistiques du compte",
              "Connecte ton compte pour retrouver tes parties, tes classements et ton temps de jeu confirmé.");
    } else if (p.answered) {
        Y += FullStatistics(view, nullptr, x, Y, w, s);
    } else if (p.loading) {
        empty("Chargement des statistiques", "Récupération de tes résultats confirmés.");
    } else {
        empty("Statistiques indisponibles", "Les résultats en ligne ne sont pas disponibles pour le moment.");
    }

    // Both blocks return 0 when they have nothing to show, and otherwise a height that includes
    // their gap.
    Y += detail::RecentRatingChanges(Rectangle{x, Y, w, 0.0f}, view, s);
    Y += KeptReplays(view, x, Y, w, s);
    const std::vector<ac::PlayerAchievement> list = ac::BuildPlayerAchievements(view.tutorial.progress, p.summary);
    const auto unlocked = std::count_if(list.begin(), list.end(), [](const ac::PlayerAchievement& a) { return a.unlocked; });
    // One bit stands for each chapter and the mask keeps the lowest five, so the count can't
    // exceed the 5 in the text: a value of 0b10111 reads "4 / 5".
    const int chapters = std::popcount((unsigned)(view.tutorial.progress.completed & 0x1Fu));
    const float progression =
        detail::Group(Rectangle{x, Y, w, 0.0f}, "Progression",
                      {{Translate("Succès débloqués"), std::to_string(unlocked) + " / " + std::to_string(list.size())},
                       {Translate("Chapitres du tutoriel"), std::to_string(chapters) + " / 5"}},
                      s, "");
    // The last block has no gap after it, so its height is added separately to the running Y.
    return (Y - y) + progression;
}

// From 850 × scale on, the filters add 10 × scale to the plain header, below that 58 × scale.
// AchievementScroll uses the same figure to find a row, so the drawn header has to keep to it.
float ProfileAchievementHeaderHeight(float width, float scale, bool filters) {
    if (!filters) return 48.0f * scale;
    return width >= 850.0f * scale ? 58.0f * scale : 106.0f * scale;
}

// The exchange returns the id and leaves an empty string, so one request is acted on once.
std::string ConsumeProfileAchievementTarget() { return std::exchange(AchievementRequest(), std::string()); }
void RequestProfileAchievement(std::string id) { AchievementRequest() = std::move(id); }

// Colours above 15 are ignored, and a valid request made before stays pending.
void PreviewRewardColorInCustomization(application::Colorway colour) {
    if (colour <= 15) RewardColorRequest() = colour;
}
// Empties the slot as it reads it; without a request the result is an empty optional.
std::optional<application::Colorway> TakeRewardColorPreview() { return std::exchange(RewardColorRequest(), std::nullopt); }

// Gives the tier for a player who wears no permitted frame, -1 for none. The summary has to belong
// to the signed-in player: right after a change of account, one with another id must not lend its
// rank.
int AutomaticProfileFrameTier(const ac::MenuViewState& view) {
    const std::string& id = view.account.playerId;
    const auto& summary = view.profile.summary;
    if (id.empty() || !summary || summary->id != id || !summary->ratingsLoaded) return -1;
    int best = -1;
    for (const ac::MatchmakingRating& r : summary->ratings) {
        // Two ranked queues count, each with at least one match played and a finite rating; the
        // better tier of the two wins.
        if ((r.mode != "ranked_classic" && r.mode != "ranked_duel") || r.played < 1 || !std::isfinite(r.rating)) {
            continue;
        }
        best = std::max(best, (int)ac::RankedTierOfRating(r.rating));
    }
    return best;
}

namespace detail {

// StatisticsHeader reads its layout back from this height, so the two values have to stay on
// different sides of its test.
float StatisticsHeaderHeight(float width, float s) { return width >= 700.0f * s ? 106.0f * s : 140.0f * s; }

// Fits the 216s card of the first-match state: the button ends at 193s. Below a width of 361s it
// shrinks and keeps 28s on both sides.
Rectangle FirstMatchButton(float x, float y, float width, float s) {
    return Rectangle{x + 28.0f * s, y + 147.0f * s, std::min(305.0f * s, width - 56.0f * s), 46.0f * s};
}

// Rounds to one decimal, 66.67 to 66.7, before the separator is set. snprintf cuts off what
// doesn't fit the buffer. The suffix carries its own leading space.
std::string Decimal(double value, const char* suffix) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", value);
    // Decimals follow the chosen language: English keeps the point, the others write a comma.
    return ac::i18n::WithDecimalSeparator(text) + suffix;
}

// Draws the win rate, the counts and the bar from one of two sources: the account's totals, or the
// loaded matches when `lifetime` is null. The second form says so in its scope line and footnote.
// The height is the same for both, so it can be returned before anything is computed.
float Results(Rectangle area, float s, const ac::PlayerLifetimeStatistics* lifetime,
              const ac::LoadedMatchStatistics& loaded, std::size_t shown) {
    const float height = 218.0f * s;
    const float x = area.x, y = area.y, w = area.width;
    if (!ProfileContentVisible(Rectangle{x, y, w, height})) return height;
    DrawHubContentPanel(Rectangle{x, y, w, height}, s, kHubPanelTop, kHubPanelBottom);
    // The loaded history's counts are signed: a negative one must not wrap into a huge unsigned count.
    const uint64_t finished = lifetime != nullptr ? lifetime->completed : (uint64_t)std::max(loaded.completed, 0);
    const uint64_t wins = lifetime != nullptr ? lifetime->wins : (uint64_t)std::max(loaded.wins, 0);

    DrawMenuTextFitted(Translate("Bilan des parties"), Rectangle{x + 20.0f * s, y + 13.0f * s, 0.55f * w, 31.0f * s},
                       27.0f * s, kStatisticsBright, true);
    const std::string count =
        std::to_string(finished) + Translate(finished == 1 ? " partie terminée" : " parties terminées");
    DrawMenuTextFitted(count.c_str(),
                       RightAligned(count.c_str(), Rectangle{x + 0.57f * w, y + 18.0f * s, 0.43f * w - 20.0f * s,
                                                             25.0f * s},
                                    20.0f * s, false),
                       20.0f * s, Muted, false);
    const std::string scope = lifetime != nullptr ? std::string(Translate("Toutes les parties confirmées du compte"))
                                                  : Translate("Bilan limité aux ") + std::to_string(shown) +
                                                        Translate(" parties affichées");
    DrawMenuTextFitted(scope.c_str(), Rectangle{x + 20.0f * s, y + 48.0f * s, w - 40.0f * s, 23.0f * s}, 18.0f * s,
                       Muted, false);

    // Without a finished match there is no rate to divide for, and the dash stands in. Otherwise
    // 18 wins in 25 matches give 72 % with one decimal.
    const std::string rate = finished == 0 ? std::string("\u2014") : Decimal((double)wins * 100.0 / (double)finished, " %");
    // Width of the rate's column; narrow cards shorten it to leave room for the counts beside it.
    const float c = (w < 620.0f * s ? 126.0f : 210.0f) * s;
    DrawMenuTextFitted(rate.c_str(), Rectangle{x + 20.0f * s, y + 81.0f * s, c - 10.0f * s, 43.0f * s}, 40.0f * s,
                       kStatisticsBright, true);
    // "de victoires" goes on from the figure above it ("72,0 % de victoires");
    // under the dash it would be a broken fragment, so the label names the figure.
    DrawMenuTextFitted(Translate(finished == 0 ? "Taux de victoire" : "de victoires"),
                       Rectangle{x + 20.0f * s, y + 127.0f * s, c - 10.0f * s, 23.0f * s}, 18.0f * s, Muted, false);

    std::vector<CountColumn> columns;
    if (lifetime != nullptr) {
        columns = {{Translate("Victoires"), lifetime->wins, menu_style::Success},
                   {Translate("Défaites"), lifetime->losses, Loss},
                   {Translate("Égalités"), lifetime->draws, Muted}};
    } else {
        // Loaded matches don't separate defeats from draws here, so the rest is one column. The
        // comparison keeps the unsigned subtraction from wrapping if there are more wins than
        // finished matches.
        columns = {{Translate("Victoires"), wins, menu_style::Success},
                   {Translate("Autres"), finished >= wins ? finished - wins : 0, Loss}};
    }
    const float x0 = x + c + 25.0f * s;
    // The 45s are the 25s before the first column and the right margin of 20s. At s = 1 and w =
    // 800 three columns get (800 - 210 - 45) / 3 = 181.7 each.
    const float k = (w - c - 45.0f * s) / (float)columns.size();
    for (size_t i = 0; i < columns.size(); ++i) {
        const float cx = x0 + (float)i * k;
        DrawMenuTextFitted(std::to_string(columns[i].value).c_str(), Rectangle{cx, y + 84.0f * s, k - 16.0f * s, 38.0f * s},
                           33.0f * s, columns[i].color, true);
        DrawMenuTextFitted(columns[i].label, Rectangle{cx, y + 127.0f * s, k - 16.0f * s, 23.0f * s}, 18.0f * s, Muted,
                           false);
    }

    const Rectangle track{x + 20.0f * s, y + 166.0f * s, w - 40.0f * s, 8.0f * s};
    DrawRectangleRec(track, menu_style::Frame);
    // The segments follow each other from the left: 6 wins, 3 losses and 1 draw on a track of 760
    // take 456, 228 and 76. Each is held to the width still free, so counts that add up to more
    // than `finished` can't run past the end; if they add up to less, the track shows through.
    if (finished > 0) {
        float at = track.x;
        for (const CountColumn& column : columns) {
            const float left = track.x + track.width - at;
            const float segment =
                std::clamp((float)((double)column.value / (double)finished * track.width), 0.0f, left);
            if (segment > 0.0f) DrawRectangleRec(Rectangle{at, track.y, segment, track.height}, column.color);
            at += segment;
        }
    }
    const std::string footnote =
        lifetime != nullptr
            ? std::to_string(lifetime->forfeits) + Translate(lifetime->forfeits < 2
                                                                 ? " forfait, compris dans les défaites"
                                                                 : " forfaits, compris dans les défaites")
            : std::string(Translate("Le bilan complet du compte est indisponible."));
    DrawMenuTextFitted(footnote.c_str(), Rectangle{x + 20.0f * s, y + 187.0f * s, w - 40.0f * s, 21.0f * s}, 17.0f * s,
                       Muted, false);
    return height;
}

// Lays the items out row by row, the figure above its label, and returns the height with the
// optional note. The caller adds the gap to the next block.
float Group(Rectangle area, const char* title, const std::vector<GroupItem>& items, float s, const std::string& note) {
    const float x = area.x, y = area.y, w = area.width;
    const int columns = w >= 950.0f * s ? 4 : w >= 750.0f * s ? 3 : 2;
    // Fewer items than columns spread over the whole width. The lower bound of 1 keeps an empty
    // list from dividing by zero in the lines below.
    const int used = std::max(1, std::min((int)items.size(), columns));
    // Rounded up: six items at s = 1 and w = 800 make two rows of three and G = 2 × 80 + 63 = 223.
    const int rows = ((int)items.size() + used - 1) / used;
    const float G = (80.0f * (float)rows + 63.0f) * s;
    const float P = note.empty() ? 0.0f : MenuParagraphHeight(note.c_str(), w - 40.0f * s, 18.0f * s);
    // The note starts 5s above G, in the free space under the last row, which leaves 14s below it.
    const float H = note.empty() ? G : G + 9.0f * s + P;
    if (!ProfileContentVisible(Rectangle{x, y, w, H})) return H;
    DrawHubContentPanel(Rectangle{x, y, w, H}, s, kHubPanelTop, kHubPanelBottom);
    DrawMenuTextFitted(Translate(title), Rectangle{x + 20.0f * s, y + 13.0f * s, w - 40.0f * s, 30.0f * s}, 26.0f * s,
                       kStatisticsBright, true);
    const float k = (w - 40.0f * s) / (float)used;
    for (size_t i = 0; i < items.size(); ++i) {
        const float left = x + 20.0f * s + (float)((int)i % used) * k;
        const float top = y + 55.0f * s + (float)((int)i / used) * 80.0f * s;
        DrawMenuTextFitted(items[i].second.c_str(), Rectangle{left, top, k - 24.0f * s, 36.0f * s}, 32.0f * s, kStatisticsBright,
                           true);
        DrawMenuTextFitted(items[i].first, Rectangle{left, top + 40.0f * s, k - 24.0f * s, 23.0f * s}, 19.0f * s, Muted,
                           false);
    }
    if (!note.empty()) {
        MenuParagraph(note.c_str(), Rectangle{x + 20.0f * s, y + G - 5.0f * s, w - 40.0f * s, P}, 18.0f * s, Muted);
    }
    return H;
}

// The groups hold pointers into view.profile.history, so they are valid until that list changes;
// RecentRatingChanges uses them up within one call.
std::vector<RatingChangeGroup> RecentRatingGroups(const ac::MenuViewState& view) {
    std::vector<RatingChangeGroup> groups;
    const ac::PlayerProfileView& p = view.profile;
    if (!p.answered || p.history.size() < 2) return groups;
    for (const ac::MatchHistoryEntry& e : ac::BuildMatchHistory(p.history, {})) {
        const ac::PlayerHistoryMatch& m = p.history[(size_t)e.matchIndex];
        // Left out are unfinished matches, unknown or non-finite changes and unranked modes.
        // RecentRatingChanges dereferences ratingDelta without a test and relies on this.
        if (m.state != "completed" || !m.ratingDelta || !std::isfinite(*m.ratingDelta) ||
            !RankedMode(view.matchmaking, m.mode)) {
            continue;
        }
        auto g = std::find_if(groups.begin(), groups.end(), [&](const RatingChangeGroup& x) { return x.mode == m.mode; });
        // The iterator returned by insert is needed, because growing the vector may move the
        // groups and leave `g` dangling.
        if (g == groups.end()) g = groups.insert(groups.end(), RatingChangeGroup{m.mode, {}});
        // The history runs from the newest match to the oldest, so the first six found are the
        // latest six; older ones are skipped.
        if (g->matches.size() < kChangesPerMode) g->matches.push_back(&m);
    }
    // A single change shows no course, so a mode needs two. This comes after the collection, since
    // the second match may lie far down the history.
    std::erase_if(groups, [](const RatingChangeGroup& g) { return g.matches.size() < 2; });
    // Turned round so that the chart reads from the oldest on the left to the newest on the right.
    for (RatingChangeGroup& g : groups) std::reverse(g.matches.begin(), g.matches.end());
    return groups;
}

float RecentRatingChanges(Rectangle area, const ac::MenuViewState& view, float s) {
    const std::vector<RatingChangeGroup> groups = RecentRatingGroups(view);
    if (groups.empty()) return 0.0f;
    // All modes share one scale, so bars can be compared between them. Starting at 1 avoids a
    // division by zero when each change is 0, and keeps changes below one point from filling the
    // full height.
    double largest = 1.0;
    for (const RatingChangeGroup& g : groups) {
        for (const ac::PlayerHistoryMatch* m : g.matches) largest = std::max(largest, std::abs(*m->ratingDelta));
    }
    const float x = area.x, y = area.y, w = area.width;
    const char* paragraph =
        Translate("Jusqu’à six parties par mode avec une variation connue, de la plus ancienne à la plus récente.");
    const float P = MenuParagraphHeight(paragraph, w - 40.0f * s, 18.0f * s);
    // 58s down to the paragraph's end, 139s for each mode and 10s at the bottom. The 18s added on
    // return are the gap to the next block.
    const float H = 58.0f * s + P + 139.0f * s * (float)groups.size() + 10.0f * s;
    if (!ProfileContentVisible(Rectangle{x, y, w, H})) return H + 18.0f * s;

    DrawHubContentPanel(Rectangle{x, y, w, H}, s, kHubPanelTop, kHubPanelBottom);
    DrawMenuTextFitted(Translate("Variations d’Elo"), Rectangle{x + 20.0f * s, y + 12.0f * s, w - 40.0f * s, 31.0f * s},
                       27.0f * s, kStatisticsBright, true);
    MenuParagraph(paragraph, Rectangle{x + 20.0f * s, y + 47.0f * s, w - 40.0f * s, P}, 18.0f * s, Muted);
    const float inner = w - 40.0f * s;
    float row = y + 58.0f * s + P;
    for (const RatingChangeGroup& g : groups) {
        DrawMenuTextFitted(ProfileModeName(g.mode, view.matchmaking).c_str(),
                           Rectangle{x + 20.0f * s, row, 0.46f * inner, 27.0f * s}, 20.0f * s, Muted, true);
        const std::string oldest = ChangeDate(*g.matches.front()), newest = ChangeDate(*g.matches.back());
        // A missing date leaves the other one alone, and two equal dates are written once; a range
        // needs two different ones.
        const std::string dates = oldest.empty()                           ? newest
                                  : newest.empty() || newest == oldest ? oldest
                                                                           : oldest + " \u2013 " + newest;
        DrawMenuTextFitted(dates.c_str(),
                           RightAligned(dates.c_str(),
                                        Rectangle{x + 20.0f * s + 0.48f * inner, row, 0.52f * inner, 27.0f * s},
                                        18.0f * s, false),
                           18.0f * s, Muted, false);
        // Bars reach at most 32s either way, so they stay between 37s and 101s of the row: clear
        // of the mode name above and of the labels at 104s.
        const float baseline = row + 69.0f * s;
        DrawRectangleRec(Rectangle{x + 20.0f * s, baseline, inner, s}, menu_style::Frame);
        const float c = inner / (float)g.matches.size();
        // A bar takes just under half of its slot, up to 68s. With s = 1 and an inner width of
        // 760, six matches give slots of 126.7 and bars of 62; two matches give slots of 380 and
        // bars of 68.
        const float b = std::min(0.49f * c, 68.0f * s);
        for (size_t i = 0; i < g.matches.size(); ++i) {
            const double delta = *g.matches[i]->ratingDelta;
            const float centre = x + 20.0f * s + ((float)i + 0.5f) * c;
            // With a largest change of 20, a change of -10 gives a bar of 16s. The lower bound of
            // s keeps a change of 0 visible as a thin line.
            const float bar = std::max(32.0f * s * (float)(std::abs(delta) / largest), s);
            const Color color = delta > 0.0 ? menu_style::Success : delta < 0.0 ? Loss : Muted;
            // Gains grow upwards from the baseline; losses and zero hang below it.
            DrawRectangleRec(Rectangle{centre - b / 2.0f, delta > 0.0 ? baseline - bar : baseline, b, bar}, color);
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
            // gcc 12 reports an overlap on a path of the string's insert that a short prefix never takes.
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
            // Decimal writes the minus itself, so just the plus has to be added; a change of 0 has
            // no sign.
            const std::string label = (delta > 0.0 ? "+" : "") + Decimal(delta, "");
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
            // Centred under its bar and held to the slot less 4s, so neighbouring labels don't
            // touch.
            const float lw = std::min(MeasureMenuText(label.c_str(), 20.0f * s, true, kTextSpacing).x, c - 4.0f * s);
            DrawMenuTextFitted(label.c_str(), Rectangle{centre - lw / 2.0f, row + 104.0f * s, lw, 23.0f * s}, 20.0f * s,
                               color, true);
        }
        row += 139.0f * s;
    }
    return H + 18.0f * s;
}

}  // namespace detail

}  // namespace infra::ui
