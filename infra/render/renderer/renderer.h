#pragma once
// The renderer's entry points for the rest of the client: start and shutdown,
// the user zoom and frame step, the frame-rate limit choices and their labels,
// the window-mode labels, the connecting screen, the fixed menu panel layout
// and the difference of two render-counter snapshots. The quit request and
// the window-mode switch are the input layer's (infra/input/window_control.h);
// the renderer adds what follows a switch. Main thread only.
#include <array>
#include <string>

#include "infra/input/window_control.h"
#include "infra/rhi/frame_timing.h"
#include "raylib_core/raylib.h"

namespace infra {

// Opens the window and loads the render assets; false when the window did not open.
bool InitRenderer(int width, int height, const char* title, bool multisample);
void ShutdownRenderer();

float GetUserZoom();
void SetUserZoom(float zoom);  // no clamping
// The world camera's zoom: the screen width over 1440, times the user zoom.
float WorldCameraZoom(int screenWidth);
float GetDeltaTime();

// The frame-rate limits the settings offer: -1 (the monitor's rate) first,
// the rates in ascending order, 0 (no limit) last.
void BuildFpsLimitOptions();
// "Auto (monitor)", "Unlimited", or the number in one buffer that the next
// numeric call overwrites.
const char* FpsLimitLabel(int value);
int FpsIndexToValue(int index);  // 0 outside the list
int FpsValueToIndex(int value);  // the last entry when none holds the value; -1 for no list

const char* WindowModeLabel(int mode);

// Re-reads the monitor's refresh rate when that is due and re-applies the
// window sync when it was marked for it.
void SetFrameActivity(bool active, bool interacting);

// One whole frame: the connection panel with its title and status, or plain
// black while the tutorial loads.
void DrawConnecting(const std::string& status);
void SetTutorialMode(bool tutorial);

enum class MenuLayoutVariant : int { Buttons = 0, Page = 1 };

// Ten panel rectangles in screen pixels; those a variant does not use are zero.
struct MenuLayout {
    std::array<Rectangle, 10> rects{};
};
MenuLayout GetMenuLayout(MenuLayoutVariant variant, int screenWidth, int screenHeight);

// Valid with the five differences only when both snapshots are valid and no
// counter went backwards.
RenderCounters RenderCountersDelta(const RenderCounters& now, const RenderCounters& before);

namespace render_internal {

MenuLayout GetMenuLayout(MenuLayoutVariant variant, int screenWidth, int screenHeight);
// The connecting frame's drawing, between BeginDrawing and EndDrawing.
void DrawConnectingContents(const std::string& status);
// What follows every window-mode switch; InitRenderer connects it to the switch.
void ApplyWindowModeChange(bool changed);

}  // namespace render_internal

}  // namespace infra
