#pragma once

// The menu, settings, pause and connecting screens.

#include "application/client/client_context.h"

namespace application::client::internal {

// Runs screens 0, 1 and 3 and a running tutorial's menu overlay; true when
// it handled the frame.
bool HandleMenuScreens(ClientContext& ctx);
void HandleConnectingScreen(ClientContext& ctx);
bool IsPauseRequested(ClientContext& ctx);
// Draws the stand-alone settings screen through the render port.
SettingsActions DrawSettingsScreenUi(ClientContext& ctx, bool pointerDown);

}  // namespace application::client::internal
