#pragma once
// The profile pages' shared pieces: the house formatters of dates, play
// times, ratios and mode names; the profile colours; the visibility test of
// the scrolled profile content; the ranked cards and the match history tab
// with its cards, replays and paging. Drawing runs on the main thread inside
// a menu frame; the formatters are pure.
#include <string>

#include "application/client/menus/menu_view.h"
#include "raylib_core/raylib.h"

namespace infra::ui {

namespace profile_style {
inline constexpr Color Gold{255, 213, 144, 255};
inline constexpr Color Muted{186, 201, 206, 255};
inline constexpr Color Loss{239, 165, 145, 255};
}  // namespace profile_style

// Day/month/year of a text that starts "YYYY-MM-DD"; empty for 9 bytes or fewer.
std::string ProfileDate(const std::string& iso);
// "59 s", "1 min", "25 h 1 min": hours keep growing, there is no day unit.
std::string ProfileDuration(unsigned long long seconds);
// Two decimals with a decimal comma; "Sans mort" or "—" without deaths.
std::string ProfileCombatRatio(unsigned long long numerator, unsigned long long denominator);
std::string ProfileModeName(const std::string& modeId, const application::client::MatchmakingView& matchmaking);

// True when no scroll clip is active or the rectangle meets it.
bool ProfileContentVisible(Rectangle rect);

// One card per ranked queue under "CLASSEMENTS ACTUELS"; the height used, 0
// without a summary with loaded ratings.
float DrawProfileRanks(const application::client::MenuViewState& view, Rectangle area, float s);

// The "Historique" tab; x of the result is the height used.
Vector4 DrawProfileHistory(const application::client::MenuViewState& view, application::client::MenuActions& actions,
                           Rectangle rect, float s);

namespace detail {
// A uniformly filled box with four equal radii and borders; nothing without area.
void ProfileBox(Rectangle rect, float radius, Color fill, Color border, float borderWidth);
// The result label of an account match and its colour.
std::string Outcome(const application::client::PlayerHistoryMatch& match);
Color ResultColor(const application::client::PlayerHistoryMatch& match);
// n with the singular suffix when n is 1, else with the plural one.
std::string Counted(unsigned n, const char* singular, const char* plural);
// "%+.1f Elo" with a decimal comma.
std::string RatingDeltaText(double delta);
// The profile tab's width of a history card at which it lays out wide.
inline constexpr float kWideHistoryCard = 720.0f;
// Matches listed before the history stops offering more pages.
inline constexpr size_t kHistoryPageLimit = 200;
// The next tier's text ("Vénus à 1200 Elo"), empty from the last tier on or without a tier.
std::string NextTierText(int tier);
// The part of the bar towards the next tier, 0 to 1.
float TierProgress(int tier, double rating);
}  // namespace detail

}  // namespace infra::ui
