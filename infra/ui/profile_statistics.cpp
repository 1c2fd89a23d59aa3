// The profile's statistics blocks and the chart of recent rating changes.
#include "infra/ui/profile_statistics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "application/client/profile_frame_history.h"
#include "application/i18n.h"
#include "infra/ui/hub_art.h"
#include "infra/ui/menu_style.h"
#include "infra/ui/menu_text.h"
#include "infra/ui/profile_records.h"
#include "infra/ui/ui_text.h"

namespace infra::ui {

namespace {

namespace ac = application::client;
using ac::i18n::Translate;
using profile_style::Loss;
using profile_style::Muted;

constexpr Color kBright{246, 242, 233, 255};
constexpr float kTextSpacing = 0.025f;
constexpr size_t kChangesPerMode = 6;

// Holds the one pending request, shared by RequestProfileAchievement and
// ConsumeProfileAchievementTarget. A second request made before the read replaces the first.
std::string& AchievementRequest() {
    static std::string id;
    return id;
}

// Right-aligned in the box: narrowed to the measured width and pushed right.
Rectangle RightAligned(const char* text, Rectangle box, float size, bool bold) {
    // Text wider than the box gets the whole box, and the fitted drawing deals with the excess. A
    // text of 60 in a box at 100 that is 200 wide starts at 240.
    const float w = std::min(MeasureMenuText(text, size, bold, kTextSpacing).x, box.width);
    return Rectangle{box.x + box.width - w, box.y, w, box.height};
}

// The flag of a listed mode decides, whatever its id looks like. The "ranked_" prefix counts just
// for modes missing from the list, for instance while the list is empty.
bool RankedMode(const ac::MatchmakingView& matchmaking, const std::string& mode) {
    for (const ac::MatchmakingMode& m : matchmaking.modes) {
        if (m.id == mode) return m.ranked;
    }
    return mode.starts_with("ranked_");
}

std::string ChangeDate(const ac::PlayerHistoryMatch& m) { return ProfileDate(m.endedAt.empty() ? m.createdAt : m.endedAt); }

// One figure of the results panel. Its value and colour are used twice, for the printed number and
// for its share of the bar below. The label is a borrowed pointer and must outlive the drawing.
struct CountColumn {
    const char* label = "";
    uint64_t value = 0;
    Color color{};
};

}  // namespace

float DrawProfileStatistics(const ac::MenuViewState&, ac::MenuActions&, Rectangle, float) { return 0.0f; }
float DrawProfileAchievements(ac::MenuViewState&, Rectangle, float, const std::string&, ac::MenuActions*,
                              AchievementFilter*) {
    return 0.0f;
}
float DrawProfileLatestResult(const ac::MenuViewState&, Rectangle, float, bool& openHistory) {
    openHistory = false;
    return 0.0f;
}
float DrawProfileDataStatus(const ac::MenuViewState&, Rectangle, float) { return 0.0f; }
float ProfileDataStatusHeight(const ac::MenuViewState&, float, float) { return 0.0f; }

float ProfileAchievementHeaderHeight(float width, float scale, bool filters) {
    if (!filters) return 48.0f * scale;
    // The breakpoint grows with the scale: at scale 2 a width of 1000 is below 1700, so the taller
    // header of 212 applies.
    return width >= 850.0f * scale ? 58.0f * scale : 106.0f * scale;
}

// The exchange leaves an empty string behind, so a request is delivered once; an empty result
// means that none is pending.
std::string ConsumeProfileAchievementTarget() { return std::exchange(AchievementRequest(), std::string()); }
void RequestProfileAchievement(std::string id) { AchievementRequest() = std::move(id); }

int AutomaticProfileFrameTier(const ac::MenuViewState& view) {
    const std::string& id = view.account.playerId;
    const auto& summary = view.profile.summary;
    // A summary whose id differs from the signed-in account's is ignored, so another player's
    // ratings cannot set this player's frame. Ratings that are not loaded yet also give -1.
    if (id.empty() || !summary || summary->id != id || !summary->ratingsLoaded) return -1;
    int best = -1;
    for (const ac::MatchmakingRating& r : summary->ratings) {
        // A rating counts after at least one game played in one of these two modes. Non-finite
        // values are dropped before they reach the tier lookup.
        if ((r.mode != "ranked_classic" && r.mode != "ranked_duel") || r.played < 1 || !std::isfinite(r.rating)) {
            continue;
        }
        // The better mode wins: tiers 3 and 5 give 5.
        best = std::max(best, (int)ac::RankedTierOfRating(r.rating));
    }
    return best;
}

namespace detail {

std::string Decimal(double value, const char* suffix) {
    char text[64];
    // The suffix goes in as an argument, so the percent sign of " %" is printed and not read as a
    // format. The buffer limits the result to 63 characters.
    std::snprintf(text, sizeof text, "%.1f%s", value, suffix);
    std::string out = text;
    // Replaces every dot in the text, including any in the suffix: 37.5 with " %" becomes "37,5
    // %".
    std::replace(out.begin(), out.end(), '.', ',');
    return out;
}

float Results(Rectangle area, float s, const ac::PlayerLifetimeStatistics* lifetime,
              const ac::LoadedMatchStatistics& loaded, std::size_t shown) {
    const float height = 218.0f * s;
    const float x = area.x, y = area.y, w = area.width;
    // Out of view, the panel skips its drawing but still reports its full height, so the blocks
    // below keep their place while scrolling.
    if (!ProfileContentVisible(Rectangle{x, y, w, height})) return height;
    DrawHubContentPanel(Rectangle{x, y, w, height}, s, kHubPanelTop, kHubPanelBottom);
    // The loaded counts are signed; without the clamp to 0 a negative one would turn into a huge
    // unsigned number.
    const uint64_t finished = lifetime != nullptr ? lifetime->completed : (uint64_t)std::max(loaded.completed, 0);
    const uint64_t wins = lifetime != nullptr ? lifetime->wins : (uint64_t)std::max(loaded.wins, 0);

    DrawMenuTextFitted(Translate("Bilan des parties"), Rectangle{x + 20.0f * s, y + 13.0f * s, 0.55f * w, 31.0f * s},
                       27.0f * s, kBright, true);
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

    // With no finished game there is no rate to divide, so a dash stands in. Otherwise 3 wins out
    // of 8 give "37,5 %".
    const std::string rate = finished == 0 ? std::string("\u2014") : Decimal((double)wins * 100.0 / (double)finished, " %");
    const float c = (w < 620.0f * s ? 126.0f : 210.0f) * s;
    DrawMenuTextFitted(rate.c_str(), Rectangle{x + 20.0f * s, y + 81.0f * s, c - 10.0f * s, 43.0f * s}, 40.0f * s,
                       kBright, true);
    DrawMenuTextFitted(Translate("de victoires"), Rectangle{x + 20.0f * s, y + 127.0f * s, c - 10.0f * s, 23.0f * s},
                       18.0f * s, Muted, false);

    std::vector<CountColumn> columns;
    if (lifetime != nullptr) {
        columns = {{Translate("Victoires"), lifetime->wins, menu_style::Success},
                   {Translate("Défaites"), lifetime->losses, Loss},
                   {Translate("Égalités"), lifetime->draws, Muted}};
    } else {
        // The loaded counts are shown here as wins and the rest. The comparison keeps the unsigned
        // subtraction from wrapping if wins exceed the finished games; 10 finished with 4 wins
        // leave 6.
        columns = {{Translate("Victoires"), wins, menu_style::Success},
                   {Translate("Autres"), finished >= wins ? finished - wins : 0, Loss}};
    }
    const float x0 = x + c + 25.0f * s;
    // The 45 is the gap of 25 before the first column plus the right margin of 20; what remains is
    // shared equally by two or three columns.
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
    if (finished > 0) {
        float at = track.x;
        for (const CountColumn& column : columns) {
            const float left = track.x + track.width - at;
            // Limited to the space left, so counts that add up to more than the finished games
            // cannot run past the track. With 10 finished on a track of 100, values 8 and 5 draw
            // 80 and then 20. If they add up to less, the track colour shows at the end.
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

float Group(Rectangle area, const char* title, const std::vector<GroupItem>& items, float s, const std::string& note) {
    const float x = area.x, y = area.y, w = area.width;
    const int columns = w >= 950.0f * s ? 4 : w >= 750.0f * s ? 3 : 2;
    // Fewer items than columns share the full width among themselves. The minimum of 1 keeps the
    // divisions below defined for an empty list.
    const int used = std::max(1, std::min((int)items.size(), columns));
    // Rounds up: 5 items in 4 columns give (5 + 3) / 4 = 2 rows, and so a height of 80 × 2 + 63 =
    // 223 before scaling.
    const int rows = ((int)items.size() + used - 1) / used;
    const float G = (80.0f * (float)rows + 63.0f) * s;
    // Measured with the same width and text size as the note is drawn with below; if they
    // differed, the wrapped lines would no longer match the reserved height.
    const float P = note.empty() ? 0.0f : MenuParagraphHeight(note.c_str(), w - 40.0f * s, 18.0f * s);
    const float H = note.empty() ? G : G + 9.0f * s + P;
    if (!ProfileContentVisible(Rectangle{x, y, w, H})) return H;
    DrawHubContentPanel(Rectangle{x, y, w, H}, s, kHubPanelTop, kHubPanelBottom);
    DrawMenuTextFitted(Translate(title), Rectangle{x + 20.0f * s, y + 13.0f * s, w - 40.0f * s, 30.0f * s}, 26.0f * s,
                       kBright, true);
    const float k = (w - 40.0f * s) / (float)used;
    for (size_t i = 0; i < items.size(); ++i) {
        // Fills row by row: with 4 columns, item 4 lands in column 0 of row 1.
        const float left = x + 20.0f * s + (float)((int)i % used) * k;
        const float top = y + 55.0f * s + (float)((int)i / used) * 80.0f * s;
        DrawMenuTextFitted(items[i].second.c_str(), Rectangle{left, top, k - 24.0f * s, 36.0f * s}, 32.0f * s, kBright,
                           true);
        // Item labels are drawn as given, while the title is translated here, so callers must pass
        // labels already translated.
        DrawMenuTextFitted(items[i].first, Rectangle{left, top + 40.0f * s, k - 24.0f * s, 23.0f * s}, 19.0f * s, Muted,
                           false);
    }
    if (!note.empty()) {
        // The note starts 5 above the end of the grid part and the panel ends 9 below it plus the
        // note's height, which leaves 14 under the text.
        MenuParagraph(note.c_str(), Rectangle{x + 20.0f * s, y + G - 5.0f * s, w - 40.0f * s, P}, 18.0f * s, Muted);
    }
    return H;
}

// The groups hold pointers into the view's match history and must be used before that history
// changes or goes away.
std::vector<RatingChangeGroup> RecentRatingGroups(const ac::MenuViewState& view) {
    std::vector<RatingChangeGroup> groups;
    const ac::PlayerProfileView& p = view.profile;
    if (!p.answered || p.history.size() < 2) return groups;
    for (const ac::MatchHistoryEntry& e : ac::BuildMatchHistory(p.history, {})) {
        // Bound by reference, since the address is stored in the group; a local copy would leave
        // it dangling.
        const ac::PlayerHistoryMatch& m = p.history[(size_t)e.matchIndex];
        // The delta is tested for presence before it is read. Checking it here lets the chart
        // dereference and scale the deltas without testing again.
        if (m.state != "completed" || !m.ratingDelta || !std::isfinite(*m.ratingDelta) ||
            !RankedMode(view.matchmaking, m.mode)) {
            continue;
        }
        auto g = std::find_if(groups.begin(), groups.end(), [&](const RatingChangeGroup& x) { return x.mode == m.mode; });
        // New groups go to the end, so the modes stay in the order in which the history walk first
        // meets them.
        if (g == groups.end()) g = groups.insert(groups.end(), RatingChangeGroup{m.mode, {}});
        // Matches beyond the sixth of a mode are skipped, so the cap keeps those that come first
        // in the walk: of eight, the first six.
        if (g->matches.size() < kChangesPerMode) g->matches.push_back(&m);
    }
    // A mode with one match is left out, so the chart can rely on two or more matches in each
    // group.
    std::erase_if(groups, [](const RatingChangeGroup& g) { return g.matches.size() < 2; });
    // Turned round after the cap has been applied, so that the bars read from oldest to newest.
    for (RatingChangeGroup& g : groups) std::reverse(g.matches.begin(), g.matches.end());
    return groups;
}

float RecentRatingChanges(Rectangle area, const ac::MenuViewState& view, float s) {
    const std::vector<RatingChangeGroup> groups = RecentRatingGroups(view);
    if (groups.empty()) return 0.0f;
    // One scale for all modes, so bars can be compared between rows. Starting at 1 avoids a
    // division by zero when all deltas are 0 and keeps tiny changes from filling the height.
    double largest = 1.0;
    for (const RatingChangeGroup& g : groups) {
        for (const ac::PlayerHistoryMatch* m : g.matches) largest = std::max(largest, std::abs(*m->ratingDelta));
    }
    const float x = area.x, y = area.y, w = area.width;
    const char* paragraph =
        Translate("Jusqu’à six parties par mode avec une variation connue, de la plus ancienne à la plus récente.");
    const float P = MenuParagraphHeight(paragraph, w - 40.0f * s, 18.0f * s);
    // With two groups and a paragraph 44 high at scale 1 this is 58 + 44 + 278 + 10 = 390. The
    // returned height adds a gap of 18 below the panel.
    const float H = 58.0f * s + P + 139.0f * s * (float)groups.size() + 10.0f * s;
    if (!ProfileContentVisible(Rectangle{x, y, w, H})) return H + 18.0f * s;

    DrawHubContentPanel(Rectangle{x, y, w, H}, s, kHubPanelTop, kHubPanelBottom);
    DrawMenuTextFitted(Translate("Variations d’Elo"), Rectangle{x + 20.0f * s, y + 12.0f * s, w - 40.0f * s, 31.0f * s},
                       27.0f * s, kBright, true);
    MenuParagraph(paragraph, Rectangle{x + 20.0f * s, y + 47.0f * s, w - 40.0f * s, P}, 18.0f * s, Muted);
    const float inner = w - 40.0f * s;
    float row = y + 58.0f * s + P;
    for (const RatingChangeGroup& g : groups) {
        DrawMenuTextFitted(ProfileModeName(g.mode, view.matchmaking).c_str(),
                           Rectangle{x + 20.0f * s, row, 0.46f * inner, 27.0f * s}, 20.0f * s, Muted, true);
        const std::string oldest = ChangeDate(*g.matches.front()), newest = ChangeDate(*g.matches.back());
        // A missing date leaves the other one alone, and equal dates are shown once instead of as
        // a range.
        const std::string dates = oldest.empty()                           ? newest
                                  : newest.empty() || newest == oldest ? oldest
                                                                           : oldest + " \u2013 " + newest;
        DrawMenuTextFitted(dates.c_str(),
                           RightAligned(dates.c_str(),
                                        Rectangle{x + 20.0f * s + 0.48f * inner, row, 0.52f * inner, 27.0f * s},
                                        18.0f * s, false),
                           18.0f * s, Muted, false);
        // Bars reach at most 32 up or down from here, so they span 37 to 101 within the row: below
        // the 27 high heading and above the labels at 104.
        const float baseline = row + 69.0f * s;
        DrawRectangleRec(Rectangle{x + 20.0f * s, baseline, inner, s}, menu_style::Frame);
        const float c = inner / (float)g.matches.size();
        const float b = std::min(0.49f * c, 68.0f * s);
        for (size_t i = 0; i < g.matches.size(); ++i) {
            const double delta = *g.matches[i]->ratingDelta;
            const float centre = x + 20.0f * s + ((float)i + 0.5f) * c;
            // At least one scaled unit high, so a zero change still shows as a thin bar. With a
            // largest change of 20, a delta of -5 gives a bar of 8.
            const float bar = std::max(32.0f * s * (float)(std::abs(delta) / largest), s);
            const Color color = delta > 0.0 ? menu_style::Success : delta < 0.0 ? Loss : Muted;
            // Rectangles grow downwards, so a gain has to start its own height above the baseline;
            // losses and zeros hang from it.
            DrawRectangleRec(Rectangle{centre - b / 2.0f, delta > 0.0 ? baseline - bar : baseline, b, bar}, color);
            // Just the plus is added here, as the formatter already writes the minus: 12.34 gives
            // "+12,3".
            const std::string label = (delta > 0.0 ? "+" : "") + Decimal(delta, "");
            // Kept 4 narrower than the bar's slot, so that neighbouring labels do not touch.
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
