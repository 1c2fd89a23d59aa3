#pragma once
// The pilot's identity plate on pages without the global header: portrait in
// its rank frame on a square of the robot's colour, name, online or local
// status, and the credit balance. It only shows. Main thread only.
#include "application/client/menus/menu_view.h"
#include "raylib_core/raylib.h"

namespace infra::ui {

// Takes one widget id and registers the rectangle (a disabled target unless
// interactive); answers false.
bool MainMenuProfileCard(const application::client::MenuViewState& view, Rectangle rect, float scale,
                         bool interactive);

}  // namespace infra::ui
