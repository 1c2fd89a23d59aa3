#pragma once
// The standalone settings page, and the pieces the settings form draws
// around its rows: the card behind its parts, the read-out of the shown tab
// and the two confirmation dialogs. Main thread only, inside a UI frame.
#include "application/client/menus/menu_view.h"
#include "raylib_core/raylib.h"

namespace infra::ui {

// One whole frame through the page shell; leaving the page in any way asks
// to close the settings.
void DrawSettingsScreen(application::client::MenuViewState& view, application::client::SettingsActions& actions);

namespace detail {

void DrawSettingsCard(Rectangle rect, float scale);
// The tab's summary lines inside the card (tab 0 to 5).
void DrawSettingsReadout(const application::client::MenuViewState& view, int tab, Rectangle card, float scale);
// The window size trial's dialog while one runs, else the tab reset's.
void DrawSettingsConfirmation(const application::client::MenuViewState& view,
                              application::client::SettingsActions& actions, float scale);
// Where the dialog sits in a window of that size.
Rectangle SettingsDialogRect(float windowWidth, float windowHeight, float scale);

}  // namespace detail
}  // namespace infra::ui
