#pragma once
// The profile's statistics blocks (the results panel, value groups, the
// decimal-comma formatter and the chart of recent rating changes) and the
// profile tabs and cards the page embeds. Main thread, inside a menu frame;
// every drawer returns the height it uses, also when it is scrolled out of view.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "application/client/match_history.h"
#include "application/client/menu_view.h"
#include "raylib_core/raylib.h"

namespace infra::ui {

using AchievementFilter = uint32_t;

// The "Statistiques" and "Succès" tabs, the latest-result card and the data
// status card draw nothing yet and use no height.
float DrawProfileStatistics(const application::client::MenuViewState& view, application::client::MenuActions& actions,
                            Rectangle rect, float scale);
float DrawProfileAchievements(application::client::MenuViewState& view, Rectangle rect, float scale,
                              const std::string& target, application::client::MenuActions* actions,
                              AchievementFilter* filter);
float DrawProfileLatestResult(const application::client::MenuViewState& view, Rectangle rect, float scale,
                              bool& openHistory);
float DrawProfileDataStatus(const application::client::MenuViewState& view, Rectangle rect, float scale);
float ProfileDataStatusHeight(const application::client::MenuViewState& view, float width, float scale);
float ProfileAchievementHeaderHeight(float width, float scale, bool filters);

// The achievement another page asked the profile to show, cleared by the read.
std::string ConsumeProfileAchievementTarget();
void RequestProfileAchievement(std::string id);

// -1, or the highest tier of the ranked duel and classic ratings of the
// signed-in player's own summary.
int AutomaticProfileFrameTier(const application::client::MenuViewState& view);

namespace detail {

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
