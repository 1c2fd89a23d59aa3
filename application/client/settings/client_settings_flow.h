#pragma once

// Carrying out what the settings form asked for: key capture, toggles,
// section resets, the window-size preview and the graphics restart.

#include "application/client/session/client_context.h"

namespace application::client::internal {

inline constexpr double kWindowPreviewSeconds = 15.0;
inline constexpr int kMinWindowWidth = 640;
inline constexpr int kMinWindowHeight = 360;
inline constexpr int kMaxWindowWidth = 3840;
inline constexpr int kMaxWindowHeight = 2160;
inline constexpr int kSettingsSectionCount = 6;

// One frame of the stand-alone settings screen (screen state 1); always true.
bool HandleSettingsScreen(ClientContext& ctx);
// The size preview and the section reset confirmations; true when one of
// them took this frame's actions and ApplySettingsActions must not run.
bool HandleSettingsDialog(ClientContext& ctx, const SettingsActions& actions, bool shown, bool back);
void ApplySettingsActions(ClientContext& ctx, const SettingsActions& actions);
void HandleSettingsCommands(ClientContext& ctx, const SettingsActions& actions);
// One frame of a running key capture: cancel, clear, refuse or assign.
void ResolveBindingCapture(ClientContext& ctx);

bool GraphicsRestartAllowed(const ClientContext& ctx);
// Whole seconds left to confirm a previewed size, at least 1; 0 without one.
int WindowResolutionConfirmSeconds(const ClientContext& ctx);

}  // namespace application::client::internal
