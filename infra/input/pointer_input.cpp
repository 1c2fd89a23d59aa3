#include "infra/input/pointer_input.h"

#include "infra/input/input_state.h"
#include "raylib_core/raylib.h"

namespace infra {
namespace input_internal {

MouseGuardState& MouseGuard() {
    static MouseGuardState state;
    return state;
}

}  // namespace input_internal

namespace {

void ApplyCursorRule() {
    if (IsWindowFocused() && IsPointerInsideWindow()) {
        if (!IsCursorHidden()) HideCursor();
    } else if (IsCursorHidden()) {
        ShowCursor();
    }
}

}  // namespace

void SetMouseCaptured(bool captured) {
    input_internal::MouseGuardState& guard = input_internal::MouseGuard();
    if (captured == guard.mouseCaptured) {
        if (!captured) ApplyCursorRule();
        return;
    }
    guard.mouseCaptured = captured;
    guard.discardNextRelativeDelta = true;
    if (captured) {
        DisableCursor();
        // The click that started the game is usually still held.
        guard.mouseButtonsHeldSinceCapture = true;
    } else {
        ShowCursor();
        ApplyCursorRule();
        guard.mouseButtonsHeldSinceCapture = false;
    }
}

bool IsMouseCaptured() { return input_internal::MouseGuard().mouseCaptured; }

void ResetRelativeMouse() { input_internal::MouseGuard().discardNextRelativeDelta = true; }

void RefreshMouseCursor() {
    if (IsMouseCaptured()) return;
    ApplyCursorRule();
}

bool UsesSoftwareMenuCursor() { return !IsMouseCaptured() && IsWindowFocused() && IsPointerInsideWindow(); }

core::Vec2 ReadPointerPosition() {
    // On X11 the library already reports the pointer in client pixels: there is no screen-to-client step to fail.
    const Vector2 p = GetMousePosition();
    return {p.x, p.y};
}

bool IsPointerInsideWindow() {
    if (GetWindowHandle() == nullptr) return false;
    // X11 delivers the pointer's leave event when another window is mapped
    // above ours, so the enter state also covers a window drawn over the game.
    if (!IsCursorOnScreen()) return false;
    const Vector2 p = GetMousePosition();
    return p.x >= 0.0f && p.y >= 0.0f && p.x < static_cast<float>(GetScreenWidth()) &&
           p.y < static_cast<float>(GetScreenHeight());
}

}  // namespace infra
