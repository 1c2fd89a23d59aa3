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

namespace application::client {
struct RenderQualityOptions;
}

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

// Re-derives the target frame rate from the frame-rate limit and the focus
// and in-game flags, re-reading the monitor's refresh rate at most every
// 0.5 s, and re-applies the window sync when the focus or the sync wish
// changed (or a window-mode switch marked it).
void SetFrameActivity(bool focused, bool inGame);
// Stores the frame-rate limit (a value of the list, not an index) and the
// adaptive-sync wish, then re-derives the pacing with the last flags.
void SetPresentationMode(int fpsLimit, bool adaptiveSync);
// Focused in game: the limit itself (0 none, -1 the monitor's rate, 60 when it
// reports none); focused elsewhere at most 120, unfocused at most 30.
int DeriveTargetFrameRate(int fpsLimit, int monitorRefreshRate, bool focused, bool inGame);
// Stores the quality switches; turning particles off empties the debris pool.
void SetRenderQualityOptions(const application::client::RenderQualityOptions& options);

// One whole frame: the connection panel with its title and status and the
// menu cursor, or plain black without a cursor while the tutorial loads.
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
