#pragma once
// The profile's statistics blocks (the results panel, value groups, the
// decimal-comma formatter and the chart of recent rating changes) and the
// profile tabs and cards the page embeds. Main thread, inside a menu frame;
// every drawer returns the height it uses, also when it is scrolled out of view.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "application/client/menus/menu_view.h"
#include "application/client/online/match_history.h"
#include "application/client/online/player_achievements.h"
#include "application/colorway.h"
#include "raylib_core/raylib.h"

namespace infra::ui {

using AchievementFilter = uint32_t;

// The statistics tab from the rectangle's top-left corner over its width; the
// content height. The rectangle's height is not used.
float DrawProfileStatistics(const application::client::MenuViewState& view, application::client::MenuActions& actions,
                            Rectangle rect, float scale);
// The achievements tab: header with the count and, given a filter, its three
// tabs; then the cards. `target` is outlined; without actions no card clicks.
float DrawProfileAchievements(application::client::MenuViewState& view, Rectangle rect, float scale,
                              const std::string& target, application::client::MenuActions* actions,
                              AchievementFilter* filter);
// The newest completed account match over the rectangle's width; 0 and the
// flag untouched when there is none. The flag is set when its history link fires.
float DrawProfileLatestResult(const application::client::MenuViewState& view, Rectangle rect, float scale,
                              bool& openHistory);
// The refresh state of the account's figures above the tabs; its height with
// the gap below it, 0 when hidden.
float DrawProfileDataStatus(const application::client::MenuViewState& view, Rectangle rect, float scale);
float ProfileDataStatusHeight(const application::client::MenuViewState& view, float width, float scale);
float ProfileAchievementHeaderHeight(float width, float scale, bool filters);
// The artwork of an achievement id as a bevelled square, tinted; nothing for
// an unknown id or without the atlas.
void DrawProfileAchievementIcon(const std::string& id, Rectangle rect, Color tint, float bevel);

// The achievement another page asked the profile to show, cleared by the read.
std::string ConsumeProfileAchievementTarget();
void RequestProfileAchievement(std::string id);
// The reward colour the equipment page opens its colour step on, pending
// until the page takes it; values above 15 are ignored.
void PreviewRewardColorInCustomization(application::Colorway colour);
std::optional<application::Colorway> TakeRewardColorPreview();

// -1, or the highest tier of the ranked duel and classic ratings of the
// signed-in player's own summary.
int AutomaticProfileFrameTier(const application::client::MenuViewState& view);

namespace detail {

// 106 × s from a width of 700 × s, else 140 × s.
float StatisticsHeaderHeight(float width, float s);
// "Choisir une partie" in the first-match card whose top is y.
Rectangle FirstMatchButton(float x, float y, float width, float s);

struct AchievementGrid {
    int columns = 1;
    float gap = 0.0f, cardWidth = 0.0f, cardHeight = 0.0f;
    // The corner of the k-th shown card under a header of height `header`.
    Rectangle Card(float x, float y, float header, int k) const;
    // The grid's height for `shown` cards.
    float Height(int shown) const;
};
AchievementGrid ResolveAchievementGrid(float width, float s);
// A card's progress fill: the bar's place and the width of the part done.
Rectangle AchievementBar(Rectangle card, const AchievementGrid& grid, const application::client::PlayerAchievement& a);
// The colourway a card unlocks, and its name and swatch; null without one.
struct AchievementReward {
    const char* id;
    application::Colorway colour;
    const char* name;
    Color swatch;
};
const AchievementReward* RewardOf(const std::string& id);
// The newest completed match (ties keep the earlier entry), null for none.
const application::client::PlayerHistoryMatch* LatestCompletedMatch(
    const std::vector<application::client::PlayerHistoryMatch>& matches);

using GroupItem = std::pair<const char*, std::string>;

// "%.1f%s" with a decimal comma.
std::string Decimal(double value, const char* suffix);
// Always 218 × s; `lifetime` may be null, then the loaded counts stand in.
float Results(Rectangle area, float s, const application::client::PlayerLifetimeStatistics* lifetime,
              const application::client::LoadedMatchStatistics& loaded, std::size_t shown);
// A titled grid of 2 to 4 columns with an optional note; at least one item.
float Group(Rectangle area, const char* title, const std::vector<GroupItem>& items, float s, const std::string& note);
// "Variations d’Elo": up to six ranked changes per mode, 0 when no mode has two.
float RecentRatingChanges(Rectangle area, const application::client::MenuViewState& view, float s);

// The chart's groups, each oldest first, in the order of their newest match.
struct RatingChangeGroup {
    std::string mode;
    std::vector<const application::client::PlayerHistoryMatch*> matches;
};
std::vector<RatingChangeGroup> RecentRatingGroups(const application::client::MenuViewState& view);

}  // namespace detail

}  // namespace infra::ui
