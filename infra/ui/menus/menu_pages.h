#pragma once
// The menu pages the dispatcher hands whole frames to, and the tutorial's
// end transition drawn over the home page (tutorial_screen.h). Each page draws a whole frame and
// records its intents; the pages marked below draw an empty frame for now.
#include "application/client/menus/menu_view.h"
#include "infra/ui/setup/tutorial_screen.h"

namespace infra::ui {

// Pages 1, 4 and 12 (local_setup_screen.cpp, the tutorial course in tutorial_course.cpp).
void DrawLocalSetupScreen(application::client::MenuViewState& view, application::client::MenuActions& actions);
// Pages 2 and 7: the play hub and the matchmaking flow are one screen
// (matchmaking_screen.cpp); the matchmaking state chooses the view.
void DrawMatchmakingScreen(application::client::MenuViewState& view, application::client::MenuActions& actions);
void DrawPlayMenuScreen(application::client::MenuViewState& view, application::client::MenuActions& actions);
// Page 5. Empty frame for now.
void DrawReleaseScreen(application::client::MenuViewState& view, application::client::MenuActions& actions);
// Pages 6, 10 and 11 (profile_screen.cpp); backArrival keeps the remembered tab.
void DrawProfileScreen(application::client::MenuViewState& view, application::client::MenuActions& actions, bool backArrival);
// Page 8; backArrival keeps the remembered state. Empty frame for now.
void DrawCustomizationScreen(application::client::MenuViewState& view, application::client::MenuActions& actions, bool backArrival);
// Page 9 (maps_screen.cpp).
void DrawMapsScreen(application::client::MenuViewState& view, application::client::MenuActions& actions);
// Page 13 (match_result_screen.cpp); without a result it asks for page 2 and draws nothing.
void DrawMatchResultScreen(application::client::MenuViewState& view, application::client::MenuActions& actions);
// Page 14 (development_servers_screen.cpp).
void DrawDevelopmentServersScreen(application::client::MenuViewState& view, application::client::MenuActions& actions);
// Page 15. Empty frame for now.
void DrawShopScreen(application::client::MenuViewState& view, application::client::MenuActions& actions);

}  // namespace infra::ui
