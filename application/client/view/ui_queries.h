#pragma once

// The named input queries of the screens, over the context's input port.

#include "application/client/session/client_context.h"

namespace application::client::internal {

inline constexpr float kMaxFrameSeconds = 0.05f;

// Caps a frame time at 0.05 s; there is no lower bound.
float ClampFrameTime(float dt);

bool IsBackNavigationPressed(const ClientContext& ctx);
bool IsBindingCaptureCancelPressed(const ClientContext& ctx);
bool IsBindingCaptureClearPressed(const ClientContext& ctx);
bool IsMenuFieldCyclePressed(const ClientContext& ctx);
bool IsDecreaseAdjustmentHeld(const ClientContext& ctx);
bool IsIncreaseAdjustmentHeld(const ClientContext& ctx);
bool IsUiPrimaryPointerDown(const ClientContext& ctx);
bool IsDebugOverlayTogglePressed(const ClientContext& ctx);
int PollPressedBindingKey(const ClientContext& ctx);
float GetClampedUiFrameTime(const ClientContext& ctx);
// True when the back press cancelled a comfort-field adjustment.
bool BeginComfortFieldFrame(SettingsUiState& settings, bool settingsShown, bool backPressed);

}  // namespace application::client::internal
