#pragma once

// The menu, settings, pause and connecting screens.

#include "application/client/session/client_context.h"

namespace application::client::internal {

// Runs screens 0, 1 and 3 and a pending tutorial start's menu; true when it
// handled the frame.
bool HandleMenuScreens(ClientContext& ctx);
bool HandleMenuScreen(ClientContext& ctx);
// Builds the view, draws the menu and copies the edit buffers back; the
// keep-trail flag, when asked for, tells whether the page change the render
// port requested keeps the back trail.
MenuActions DrawMenuScreenUi(ClientContext& ctx, bool pointerDown, bool* keepTrail);

bool HandlePausedScreen(ClientContext& ctx);
PauseOverlayActions DrawPauseOverlayUi(ClientContext& ctx, bool pointerDown, float dt);
SettingsActions DrawSettingsScreenUi(ClientContext& ctx, bool pointerDown);
bool IsPauseRequested(const ClientContext& ctx);

bool HandleConnectingScreen(ClientContext& ctx);
// True when the player asked to cancel the attempt.
bool DrawConnectionAttemptUi(ClientContext& ctx);

}  // namespace application::client::internal
