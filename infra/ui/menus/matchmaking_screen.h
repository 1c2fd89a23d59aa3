#pragma once
// The play hub and the matchmaking page: one screen that shows the queue
// families to choose from (tiles in wide windows, mode cards otherwise) with
// the casual or ranked choice and the search button, or, while a search or
// match is under way, the flow panel with the assigned ranked group. The
// page number does not choose the view: the matchmaking state does
// (DrawMatchmakingScreen in menu_pages.h). Main thread only.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "application/client/menus/menu_view.h"
#include "raylib_core/raylib.h"

namespace infra::ui {

// True in the frame the tile is clicked or accepted; a disabled tile never is.
bool HubModeTile(Rectangle rect, const char* title, std::optional<application::client::PlayMode> poster, float scale,
                 bool selected, bool enabled);
// The poster's quarter of the play-modes illustration cut to cover the
// rectangle; allCornersRound false keeps the bottom corners square.
void DrawHubModeImage(Rectangle rect, std::optional<application::client::PlayMode> poster, float cornerRadius,
                      bool allCornersRound);

namespace detail {

// The queue each family's tile shows: its ranked queue while a ranked queue
// is selected, else its casual one, else whichever it has.
std::vector<std::string> HubTileQueues(const application::client::MatchmakingView& view);
// The menu index the screen draws under: 7 the hub, 2 the flow, 125 while connecting.
int MatchmakingMenuIndex(const application::client::MatchmakingView& view);
// The ranked group's card count, -1 when no roster shows.
int MatchmakingRosterCount(const application::client::MatchmakingView& view);
// The top of the page's title block under the global header.
float MatchmakingTitleOffset(float width, float height);
// The veil over a fresh view, 0 with reduced motion.
float MatchmakingEntryFade(double elapsed, bool reduceMotion);
// The 24 points of a rounded rectangle, corners from the top-left clockwise.
std::array<Vector2, 24> HubImageOutline(Rectangle rect, float radius, bool allCornersRound);
// Forgets the entry time and the focus request.
void ResetMatchmakingScreen();
bool MatchmakingFocusSearchPending();

}  // namespace detail

}  // namespace infra::ui
