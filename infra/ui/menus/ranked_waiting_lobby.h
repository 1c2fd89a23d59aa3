#pragma once
// The ranked waiting lobby: while a ranked managed match gathers its players,
// counts down its start or waits for a dropped player, it takes the in-game
// screen with the mode's title, a status line, a ready (or online) counter
// and a scrollable grid of player cards. The grid layout is shared with the
// matchmaking page's assigned group. Main thread only.
#include <array>
#include <cstdint>
#include <vector>

#include "application/client/menus/menu_view_records.h"
#include "application/cosmetic_messages.h"
#include "infra/ui/menus/ranked_player_card.h"
#include "raylib_core/raylib.h"

namespace infra::ui {

struct RankedPlayerGrid {
    std::array<Rectangle, 16> cells{};  // the first `count` laid out
    float contentHeight = 0.0f;
    int32_t columns = 1;
    int32_t count = 0;
};

struct RankedLobbyLayout {
    Rectangle panel{};
    Rectangle title{};
    Rectangle roster{};
    Rectangle footer{};
    RankedPlayerGrid grid{};  // cells already moved up by the scroll
    float scale = 1.0f;
    float scroll = 0.0f;
    float maxScroll = 0.0f;
};

// A ranked match in its phases 0, 1 or 3.
bool RankedLobbyVisible(const application::client::ManagedMatchView& view);
// One card per participant of the state, in its order.
std::vector<RankedPlayerCardData> RankedLobbyPlayers(const application::client::ManagedMatchView& view,
                                                     const std::array<application::CosmeticLoadout, 16>& loadouts);
RankedPlayerGrid ResolveRankedPlayerGrid(Rectangle area, int count, float scale);
// The assigned-group panel's height for `count` cards across `width`.
float RankedRosterPanelHeight(float width, int count, float scale);
RankedLobbyLayout ResolveRankedLobbyLayout(float windowWidth, float windowHeight, int cardCount, float scroll);
// True exactly when the lobby is visible, and then it has been drawn.
// gamepadSteps: +1 scrolls down, -1 up.
// coveredBottom: pixels at the window's bottom that another layer covers (a
// replay's bar); the lobby is laid out in the window above them.
bool DrawRankedWaitingLobby(const application::client::ManagedMatchView& view, bool acceptInput, int gamepadSteps,
                            const std::array<application::CosmeticLoadout, 16>& loadouts,
                            float coveredBottom = 0.0f);

namespace detail {
// "Départ dans N s", "Départ imminent", "Reconnexion en cours" or
// "Préparation des joueurs", translated.
std::string RankedLobbyStatus(uint8_t phase, uint64_t countdownMs);
}  // namespace detail

}  // namespace infra::ui
