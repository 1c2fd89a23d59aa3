#pragma once

// The menu, settings, pause and connecting screens.

#include "application/client/client_context.h"

namespace application::client::internal {

// Runs screens 0, 1 and 3 and a running tutorial's menu overlay; true when
// it handled the frame.
bool HandleMenuScreens(ClientContext& ctx);
void HandleConnectingScreen(ClientContext& ctx);
bool IsPauseRequested(ClientContext& ctx);

}  // namespace application::client::internal
