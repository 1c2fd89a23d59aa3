/*
 * Answers the screens' input questions from the context's input port at the moment of each call.
 * Without a port every query reports nothing pressed, and without a runtime the frame time is
 * zero. The comfort-field step keeps its state in the caller's settings instead, and has to run
 * while no field is focused so that the values to restore are already saved when an adjustment
 * starts.
 */
#include "application/client/view/ui_queries.h"

namespace application::client {

const GamepadFrame& ClientInputPort::GetGamepadFrame() const {
    // Static because a reference is returned: a plain local would be gone before the caller read
    // it.
    static const GamepadFrame none;
    return none;
}

}  // namespace application::client

namespace application::client::internal {
namespace {

constexpr int kComfortSensitivityField = 3;
constexpr int kComfortAimDistanceField = 4;

bool KeyPressed(const ClientContext& ctx, UiKey key) { return ctx.input != nullptr && ctx.input->IsKeyPressed(key); }
bool Held(const ClientContext& ctx, UiKey key) { return ctx.input != nullptr && ctx.input->IsKeyDown(key); }

}  // namespace

float ClampFrameTime(float dt) { return dt > kMaxFrameSeconds ? kMaxFrameSeconds : dt; }

bool IsBackNavigationPressed(const ClientContext& ctx) {
    if (ctx.input == nullptr) return false;
    return ctx.input->IsKeyPressed(UiKey::Escape) || ctx.input->GetGamepadFrame().back;
}

bool IsBindingCaptureCancelPressed(const ClientContext& ctx) { return IsBackNavigationPressed(ctx); }

bool IsBindingCaptureClearPressed(const ClientContext& ctx) {
    return KeyPressed(ctx, UiKey::Backspace) || KeyPressed(ctx, UiKey::Delete);
}

bool IsMenuFieldCyclePressed(const ClientContext& ctx) { return KeyPressed(ctx, UiKey::Tab); }
bool IsDecreaseAdjustmentHeld(const ClientContext& ctx) { return Held(ctx, UiKey::Left); }
bool IsIncreaseAdjustmentHeld(const ClientContext& ctx) { return Held(ctx, UiKey::Right); }

bool IsUiPrimaryPointerDown(const ClientContext& ctx) {
    return ctx.input != nullptr && ctx.input->IsMouseButtonDown(UiMouseButton::Primary);
}

bool IsDebugOverlayTogglePressed(const ClientContext& ctx) {
    if (ctx.input == nullptr) return false;
    // F3 is tested as well, so the toggle still answers while DiagnosticsOverlay is unbound, as
    // its default code of 0 leaves it.
    return ctx.input->IsGameplayBindingPressed(GameplayBinding::DiagnosticsOverlay) ||
           ctx.input->IsKeyPressed(UiKey::F3);
}

int PollPressedBindingKey(const ClientContext& ctx) {
    // Without a port the answer is 0, which is also the code for unbound.
    return ctx.input != nullptr ? ctx.input->PollPressedBindingKey() : 0;
}

float GetClampedUiFrameTime(const ClientContext& ctx) {
    return ctx.runtime != nullptr ? ClampFrameTime(ctx.runtime->GetDeltaTime()) : 0.0f;
}

bool BeginComfortFieldFrame(SettingsUiState& settings, bool settingsShown, bool backPressed) {
    const bool adjusting = settings.focusedTextField == kComfortSensitivityField ||
                           settings.focusedTextField == kComfortAimDistanceField;
    if (settingsShown && adjusting) {
        // The saved pair stays untouched during an adjustment: with 1.0 saved and 1.4 reached,
        // back restores 1.0.
        if (!backPressed) return false;
        settings.mouseSensitivity = settings.savedMouseSensitivity;
        settings.maxAimDistance = settings.savedMaxAimDistance;
        settings.focusedTextField = 0;
        return true;
    }
    // Hidden settings end a running adjustment without reverting it.
    if (!settingsShown && adjusting) settings.focusedTextField = 0;
    // Reached only when no adjustment is running, so a half-adjusted value never becomes the
    // restore point.
    settings.savedMouseSensitivity = settings.mouseSensitivity;
    settings.savedMaxAimDistance = settings.maxAimDistance;
    return false;
}

}  // namespace application::client::internal
