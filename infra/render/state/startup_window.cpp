/*
 * Keeps the client's window hidden until the first present; the reveal leaves the awaiting flag
 * set.
 */
#include "infra/render/state/startup_window.h"

#include "raylib_core/raylib.h"
#include "raylib_core/rlgl.h"

namespace infra {

namespace render_internal {

bool& AwaitingFirstClientMenu() {
    static bool awaiting = false;
    return awaiting;
}

// Also false before the window exists, so a reveal that comes too early does nothing.
bool StartupWindowHidden() { return IsWindowReady() && IsWindowState(FLAG_WINDOW_HIDDEN); }

void ShowStartupWindow() {
    rlDrawRenderBatchActive();
    ClearWindowState(FLAG_WINDOW_HIDDEN);
}

}  // namespace render_internal

void RevealClientWindowForPresent() {
    if (render_internal::AwaitingFirstClientMenu() && render_internal::StartupWindowHidden()) {
        render_internal::ShowStartupWindow();
    }
}

}  // namespace infra
