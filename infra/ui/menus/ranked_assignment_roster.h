#pragma once
// Ranked cards outside a match: the group the matchmaking service assigned
// the player to, each player with their rank, and the signed-in player's own
// compact rank identity for one ranked mode. Main thread only.
#include <string>
#include <vector>

#include "application/client/menus/menu_view.h"
#include "infra/ui/menus/ranked_player_card.h"
#include "raylib_core/raylib.h"

namespace infra::ui {

// Nothing without an assignment. The cells are neither clipped nor scrolled.
void DrawRankedAssignmentRoster(const application::client::MenuViewState& view, Rectangle area, float scale);
void DrawMatchmakingRankIdentity(const application::client::MenuViewState& view, const std::string& modeId,
                                 Rectangle area, float scale);

namespace detail {
// The assigned group's cards in assignment order, at most 16.
std::vector<RankedPlayerCardData> AssignmentRosterCards(const application::client::MenuViewState& view);
RankedPlayerCardData RankIdentityCard(const application::client::MenuViewState& view, const std::string& modeId);
}  // namespace detail

}  // namespace infra::ui
