#pragma once
// The block under the play hub's mode choice: casual or ranked for the
// selected family, the sentence that says why a search can or cannot start,
// and the search button; with the large gold button the search flow shares.
// Screens record intents only. Main thread only, inside a menu frame.
#include "application/client/menus/menu_view.h"
#include "application/client/online/matchmaking_flow.h"
#include "infra/ui/toolkit/hub_art.h"
#include "raylib_core/raylib.h"

namespace infra::ui {

// family: the selected family or null. focusSearch moves the focus to the
// search button once, in the first frame a search can start, and is cleared.
void DrawMatchmakingLobbyOptions(const application::client::MenuViewState& view,
                                 application::client::MenuActions& actions,
                                 const application::client::MatchmakingFamily* family, Rectangle block, float s,
                                 bool& focusSearch);

// True when clicked or accepted. One hover light eases for every such button.
bool MatchmakingPrimaryButton(Rectangle rect, const char* label, MenuIcon icon, float s, bool enabled,
                              bool reduceMotion);

namespace detail {

// The status sentence under the choices, translated, and whether it shows
// in the notice colour.
struct LobbyStatus {
    std::string text;
    bool notice = false;
};
LobbyStatus MatchmakingLobbyStatus(const application::client::MenuViewState& view,
                                   const application::client::MatchmakingMode* selected);

// The seconds the play hub animates by; the process clock unless a test sets one.
void SetMatchmakingClock(double (*clock)());
double MatchmakingNow();
// Forgets the search press and the button light.
void ResetMatchmakingLobbyOptions();

}  // namespace detail

}  // namespace infra::ui
