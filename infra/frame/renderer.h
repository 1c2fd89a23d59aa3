#pragma once
// The renderer's entry points for the rest of the client: start and shutdown,
// the user zoom and frame step, the frame-rate limit choices and their labels,
// the window-mode labels, the connecting screen, the fixed menu panel layout
// and the difference of two render-counter snapshots. The quit request and
// the window-mode switch are the input layer's (infra/input/window_control.h);
// the renderer adds what follows a switch. Main thread only.
#include <array>
#include <cstdint>
#include <string>

#include "application/client/menus/menu_view.h"
#include "application/client/menus/pause_actions.h"
#include "application/client/settings/client_settings.h"
#include "application/client/view/render_debug_history.h"
#include "application/client/view/render_quality.h"
#include "infra/input/window_control.h"
#include "infra/render/state/frame_profile.h"
#include "infra/render/state/startup_window.h"
#include "infra/rhi/frame_timing.h"
#include "raylib_core/raylib.h"

namespace core {
struct GameState;
struct Vec2;
}  // namespace core
namespace application {
struct MapVisual;
}
namespace application::client {
struct HudState;
}

namespace infra {

// One in-game frame of the world with the HUD, measured for the diagnostics
// overlay; the positions, when given, are what the camera follows.
void Render(const core::GameState& state, const application::MapVisual& visual, int localPlayer,
            const application::client::HudState& hud, float frameTime, const core::Vec2* interpolatedPositions);

// One paused frame: the world frame as in play, its blurred capture under the
// pause overlay of that page (0 main, 1 or more settings), all one frame.
// The overlay's intents go into `actions`; the view's edit buffers may change.
void RenderPausedFrame(const core::GameState& state, const application::MapVisual& visual, int localPlayer,
                       const application::client::HudState& hud, float frameTime,
                       application::client::MenuViewState& view, int settingsPanel,
                       application::client::PauseOverlayActions& actions);
// The self-contained pause screen on a plain background.
void DrawPauseMenu(application::client::MenuViewState& view, application::client::PauseActions& actions);

// The client's start: a hidden window that the first menu frame shows (an
// exclusive fullscreen asked for before then is made on that frame). False
// when the window did not open or a native API has no device.
bool InitClientRenderer(int width, int height, const char* title, application::client::WindowMode mode,
                        bool reduceMenuMotion);
// A visible window with no start-up behaviour (tools and tests).
bool InitRenderer(int width, int height, const char* title, bool multisample);
// Releases everything the start made and closes the window.
void ShutdownRenderer();
// The static menu art instead of the film and animated backdrops.
void UseStaticMenuBackground();
// The time in seconds the world's animations (water, plants, lights, robots'
// idle motion) follow in place of the window's clock; negative gives them the
// window's clock back. A game whose time its frames keep animates by that
// time, so its frames are the same however fast they come.
void SetSceneClock(double seconds);

// One menu frame. The first one shows the hidden start-up window and
// confirms the graphics start.
void DrawMenu(application::client::MenuViewState& view, int settingsPanel, application::client::MenuActions& actions);
// The standalone settings screen, opened from a screen other than the menu.
void DrawSettings(application::client::MenuViewState& view, application::client::SettingsActions& actions);
// Exclusive fullscreen waits for the first menu frame while the window is hidden.
void SetClientWindowMode(application::client::WindowMode mode);
bool IsBorderlessFullscreen();

// The frame pacing as it stands; not valid before the renderer started.
application::client::PresentationDiagnostics GetPresentationDiagnostics();
application::client::RenderDebugSnapshot GetRenderDebugSnapshot();
// A copy of the processor times the last world frame kept, for diagnostics
// that read them between frames.
render_internal::FrameProfile GetRenderProfilerSnapshot();

float GetUserZoom();
void SetUserZoom(float zoom);  // no clamping
// The world camera's zoom: the screen width over 1440, times the user zoom.
float WorldCameraZoom(int screenWidth);
float GetDeltaTime();

// The frame-rate limits the settings offer: -1 (the monitor's rate) first,
// the rates in ascending order, 0 (no limit) last.
void BuildFpsLimitOptions();
// The list as last built: its first entry and its length (null and 0 before any build).
const int32_t* GetFpsLimitOptions();
int GetFpsLimitOptionCount();
// "Auto (monitor)", "Unlimited", or the number in one buffer that the next
// numeric call overwrites.
const char* FpsLimitLabel(int value);
int FpsIndexToValue(int index);  // 0 outside the list
int FpsValueToIndex(int value);  // the last entry when none holds the value; -1 for no list

const char* WindowModeLabel(int mode);

// Re-derives the target frame rate from the frame-rate limit and the focus
// and in-game flags (the monitor's refresh rate, for the automatic limit, read
// at most every 0.5 s), hands it to the window only when it changed, and
// re-applies the window sync (vsync while focused) when it changed or a focus
// change or window-mode switch marked it.
void SetFrameActivity(bool focused, bool inGame);
// Stores the frame-rate limit (a value of the list, not an index) and the
// vsync wish and re-derives the pacing with the last flags; the same values
// again change nothing.
void SetPresentationMode(int fpsLimit, bool vsync);
// Focused in game: the limit itself (0 none, -1 the monitor's rate, 60 when it
// reports none); focused elsewhere at most 120, unfocused at most 30.
int DeriveTargetFrameRate(int fpsLimit, int monitorRefreshRate, bool focused, bool inGame);
// Stores the quality switches and logs them as "quality-changed"; equal
// options do nothing. Turning particles off empties the debris pool.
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

namespace render_internal {

struct RenderState;

MenuLayout GetMenuLayout(MenuLayoutVariant variant, int screenWidth, int screenHeight);
// The connecting frame's drawing, between BeginDrawing and EndDrawing.
void DrawConnectingContents(const std::string& status);
// What follows every window-mode switch; InitRenderer connects it to the switch.
void ApplyWindowModeChange(bool changed);

// What the frame pacing asks of the window; tests put a hand-moved clock and
// monitor here. Null restores the window's own.
struct PacingHooks {
    double (*now)() = nullptr;
    int (*monitorRefreshRate)() = nullptr;
    void (*setTargetFps)(int fps) = nullptr;
    void (*applyWindowSync)(bool vsync) = nullptr;
};
void SetPacingHooks(const PacingHooks* hooks);

// Copies the frame drawn so far and softens it into the pause backdrop; the
// backdrop stays unready when its targets cannot be made. Inside a frame.
void CapturePauseBackdrop();
// Releases the backdrop's targets; while the window exists.
void ReleasePauseBackdrop();

// The connection panel with a status and a title, between BeginDrawing and EndDrawing.
void DrawConnectionPanel(const std::string& status, const char* title);
bool TutorialLoadingBlack();
// The camera's offset at the screen centre and its zoom for the screen width.
void CentreWorldCamera(RenderState& state);
// Gives the map's halo masks the world camera's zoom they are made for, once
// per map: the monitor's size is asked of the window system.
void SizeHaloMasks(RenderState& state);

}  // namespace render_internal

}  // namespace infra
