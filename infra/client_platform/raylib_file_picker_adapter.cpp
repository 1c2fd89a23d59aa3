/*
 * Wraps a blocking native dialog in a change of window state. PickFile records the window's mode,
 * capture, cursor, topmost flag and size, makes the window suitable for a dialog, runs the dialog
 * function and then hands the record to RestoreWindow, also when the dialog throws. The input
 * adapter, which may be null, is reset on the way back.
 */
#include "infra/client_platform/raylib_file_picker_adapter.h"

#include <algorithm>

#include "infra/client_platform/raylib_input_adapter.h"
#include "infra/input/pointer_input.h"
#include "infra/input/window_control.h"
#include "raylib_core/raylib.h"

namespace infra::adapters {
namespace {

constexpr int kFullscreen = 2;
// The dialog needs a window it can sit beside; from fullscreen the game
// window shrinks to leave a margin of the monitor around it.
constexpr int kDialogMonitorMargin = 100;
constexpr int kDialogWindowOffset = 50;
constexpr int kSmallestDialogWidth = 320;
constexpr int kSmallestDialogHeight = 240;

struct WindowBefore {
    int mode = 0;
    bool mouseCaptured = false;
    bool cursorHidden = false;
    bool topmost = false;
    int width = 0;
    int height = 0;
};

// Runs in a fixed order: size and mode, topmost flag, focus, input reset, and last the cursor,
// which depends on whether focus came back.
void RestoreWindow(const WindowBefore& before, RaylibInputAdapter* input) {
    // Only the fullscreen case shrank the window, so only there must the size be put back.
    if (before.mode == kFullscreen) SetWindowSize(before.width, before.height);
    infra::SetWindowMode(before.mode);
    if (before.topmost) {
        SetWindowState(IsWindowFullscreen() ? (FLAG_WINDOW_TOPMOST | FLAG_FULLSCREEN_MODE) : FLAG_WINDOW_TOPMOST);
    } else {
        ClearWindowState(FLAG_WINDOW_TOPMOST);
    }
    SetWindowFocused();
    if (input != nullptr) input->ResetAfterModalDialog();
    // Without focus the cursor is left free, so the game does not seize it while the user is in
    // another window.
    if (before.mouseCaptured && IsWindowFocused()) {
        infra::SetMouseCaptured(true);
    } else if (before.cursorHidden && IsWindowFocused()) {
        HideCursor();
    }
}

}  // namespace

RaylibFilePickerAdapter::RaylibFilePickerAdapter(RaylibInputAdapter* input, DialogFunction dialog)
    : input_(input), dialog_(std::move(dialog)) {}

bool RaylibFilePickerAdapter::PickFile(application::client::FilePickerKind kind, std::filesystem::path& path) {
    // Only a save reads the incoming path, as its proposal.
    if (kind != application::client::FilePickerKind::SaveMap) path.clear();
    if (!IsWindowReady() || !dialog_) {
        path.clear();
        return false;
    }
    // Everything must be read before the changes below, which overwrite these very values.
    WindowBefore before;
    before.mode = infra::GetWindowMode();
    before.mouseCaptured = infra::IsMouseCaptured();
    before.cursorHidden = IsCursorHidden();
    before.topmost = IsWindowState(FLAG_WINDOW_TOPMOST);
    before.width = GetScreenWidth();
    before.height = GetScreenHeight();

    infra::SetMouseCaptured(false);
    infra::SetWindowMode(0);
    ShowCursor();
    ClearWindowState(FLAG_WINDOW_TOPMOST);
    if (before.mode == kFullscreen) {
        const int monitor = GetCurrentMonitor();
        // From 1920 by 1080 on a monitor of that size the window becomes 1820 by 980. The lower
        // bound keeps the size positive even if the monitor reports 0, and the window never grows.
        const int width =
            std::min(before.width, std::max(GetMonitorWidth(monitor) - kDialogMonitorMargin, kSmallestDialogWidth));
        const int height = std::min(before.height,
                                    std::max(GetMonitorHeight(monitor) - kDialogMonitorMargin, kSmallestDialogHeight));
        SetWindowSize(width, height);
        const Vector2 origin = GetMonitorPosition(monitor);
        SetWindowPosition(static_cast<int>(origin.x) + kDialogWindowOffset,
                          static_cast<int>(origin.y) + kDialogWindowOffset);
    }
    SetWindowFocused();
    // Lets pending window events be handled before the dialog blocks this thread.
    PollInputEvents();

    bool chosen = false;
    try {
        chosen = dialog_(kind, GetWindowHandle(), path);
    } catch (...) {
        path.clear();
        RestoreWindow(before, input_);
        throw;
    }
    // A dialog that reports success with an empty path counts as cancelled, so true always comes
    // with a path.
    chosen = chosen && !path.empty();
    if (!chosen) path.clear();
    RestoreWindow(before, input_);
    return chosen;
}

}  // namespace infra::adapters
