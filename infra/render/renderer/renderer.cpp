/*
 * Opens and closes the window with its assets, paces the frames, and lays out the menu panels and
 * the connecting screen. Pacing settings are stored in the shared RenderState and meet in
 * SetFrameActivity, which samples the monitor, derives the target rate and applies it with the
 * window sync. SetPresentationMode and the window mode observer both end in that same call.
 * InitRenderer has to succeed before anything is drawn, and ShutdownRenderer gives the GPU objects
 * back before the window closes.
 */
#include "infra/render/renderer/renderer.h"

#include <algorithm>
#include <cstdio>

#include "application/client/client_ports.h"
#include "infra/input/pointer_input.h"
#include "infra/render/assets/assets.h"
#include "infra/render/state/render_state.h"
#include "infra/render/terrain/vector_map.h"
#include "infra/rhi/graphics_log.h"
#include "infra/ui/hub_art.h"
#include "infra/ui/scroll_fade.h"
#include "infra/ui/ui_text.h"

namespace infra {
namespace {

constexpr float kReferenceScreenWidth = 1440.0f;
// Seconds a monitor reading stays good, so the monitor is not queried on every frame.
constexpr double kRefreshSampleAge = 0.5;
constexpr int kMenuPanelWidth = 520;
constexpr char kConnectingTitle[] = "CONNEXION À LA PARTIE";

constexpr int kFocusedMenuFrameRate = 120;
constexpr int kUnfocusedFrameRate = 30;
constexpr int kUnknownRefreshRate = 60;

bool tutorialLoadingBlack = false;
application::client::RenderQualityOptions qualityOptions{};

render_internal::RenderState& State() { return render_internal::GetRenderState(); }

void DrawConnectionContents(const std::string& status, const char* title) {
    const int width = GetScreenWidth();
    const int height = GetScreenHeight();
    ClearBackground(Color{12, 14, 22, 255});
    const MenuLayout layout = render_internal::GetMenuLayout(MenuLayoutVariant::Page, width, height);
    Rectangle panel = layout.rects[0];
    // The page panel lends only its left edge and width; its height becomes 180 and it is centred,
    // from 360 to 540 on a screen 900 high.
    panel.y = static_cast<float>(height) * 0.5f - 90.0f;
    panel.height = 180.0f;
    DrawRectangleRounded(panel, 0.08f, 8, Color{24, 28, 42, 235});
    DrawRectangleRoundedLines(panel, 0.08f, 8, Color{47, 233, 243, 120});
    constexpr float kTitleSize = 30.0f;
    constexpr float kStatusSize = 20.0f;
    const Vector2 titleSize = ui::MeasureUiText(title, kTitleSize);
    ui::DrawUiText(title, {panel.x + (panel.width - titleSize.x) * 0.5f, panel.y + 48.0f}, kTitleSize,
                   Color{236, 240, 248, 255});
    const Vector2 statusSize = ui::MeasureUiText(status.c_str(), kStatusSize);
    ui::DrawUiText(status.c_str(), {panel.x + (panel.width - statusSize.x) * 0.5f, panel.y + 108.0f}, kStatusSize,
                   Color{168, 176, 196, 255});
}

}  // namespace

bool InitRenderer(int width, int height, const char* title, bool multisample) {
    // raylib reads this hint while it creates the window, so it has to be set before InitWindow.
    if (multisample) SetConfigFlags(FLAG_MSAA_4X_HINT);
    InitWindow(width, height, title);
    if (!IsWindowReady()) return false;
    ClearQuitRequest();
    render_internal::RecordGraphicsStartup(width, height);
    // Needs the open window, since the monitor's own rate joins the list only then.
    BuildFpsLimitOptions();
    render_internal::LoadAssets(State().assets);
    ui::InitializeScrollFadeRenderer();
    // Registered last, so a mode change can reach the renderer only once its assets are loaded.
    SetWindowModeObserver(&render_internal::ApplyWindowModeChange);
    return true;
}

void ShutdownRenderer() {
    // The map's GPU objects go back while the window still exists.
    if (State().vectorMap) render_internal::UnloadVectorMap(*State().vectorMap);
    // Detached before the assets and the window go, so closing cannot call back into a renderer
    // half taken down.
    SetWindowModeObserver(nullptr);
    ui::ShutdownScrollFadeRenderer();
    render_internal::UnloadAssets(State().assets);
    if (IsWindowReady()) CloseWindow();
}

float GetUserZoom() { return State().userZoom; }
void SetUserZoom(float zoom) { State().userZoom = zoom; }
// At the user's zoom of 1 a screen 1440 wide gives 1 and one 1920 wide about 1.33, so the same
// width of world is shown on both.
float WorldCameraZoom(int screenWidth) { return static_cast<float>(screenWidth) / kReferenceScreenWidth * State().userZoom; }
float GetDeltaTime() { return GetFrameTime(); }

// Auto (-1) comes first and unlimited (0) last, an order FpsValueToIndex relies on. A 75 Hz
// monitor gives -1, 30, 60, 75, 120, 144, 165, 240, 0.
void BuildFpsLimitOptions() {
    std::vector<int32_t> rates = {30, 60, 120, 144, 165, 240};
    if (IsWindowReady()) {
        const int refresh = GetMonitorRefreshRate(GetCurrentMonitor());
        if (refresh > 0) rates.push_back(refresh);
    }
    std::sort(rates.begin(), rates.end());
    // Only equal neighbours are removed, hence the sort before it; a 144 Hz monitor adds no second
    // 144.
    rates.erase(std::unique(rates.begin(), rates.end()), rates.end());
    std::vector<int32_t>& options = State().fpsLimitOptions;
    options.clear();
    options.push_back(-1);
    options.insert(options.end(), rates.begin(), rates.end());
    options.push_back(0);
}

// A number is written into one shared buffer, so its text lasts only until the next call with a
// positive value.
const char* FpsLimitLabel(int value) {
    if (value < 0) return "Auto (monitor)";
    if (value == 0) return "Unlimited";
    std::array<char, 16>& buffer = State().fpsLimitLabel;
    std::snprintf(buffer.data(), buffer.size(), "%d", value);
    return buffer.data();
}

int FpsIndexToValue(int index) {
    const std::vector<int32_t>& options = State().fpsLimitOptions;
    // An index outside the list means unlimited, including the -1 that FpsValueToIndex returns for
    // an empty list.
    if (index < 0 || index >= static_cast<int>(options.size())) return 0;
    return options[static_cast<size_t>(index)];
}

int FpsValueToIndex(int value) {
    const std::vector<int32_t>& options = State().fpsLimitOptions;
    for (size_t i = 0; i < options.size(); ++i) {
        if (options[i] == value) return static_cast<int>(i);
    }
    // A stored limit the list does not offer shows as no limit.
    return static_cast<int>(options.size()) - 1;
}

const char* WindowModeLabel(int mode) {
    switch (mode) {
        case 0: return "Windowed";
        case 1: return "Borderless";
        case 2: return "Fullscreen";
        default: return "Unknown";
    }
}

// Auto on a 144 Hz monitor gives 144 in a focused game, 120 in a focused menu and 30 in the
// background. An unlimited setting stays 0 only in a focused game.
int DeriveTargetFrameRate(int fpsLimit, int monitorRefreshRate, bool focused, bool inGame) {
    int rate = fpsLimit;
    if (fpsLimit < 0) {
        rate = monitorRefreshRate > 0 ? monitorRefreshRate : (focused ? kUnknownRefreshRate : kUnfocusedFrameRate);
    }
    if (focused && inGame) return rate;
    // Menus and a window in the background need no more than this.
    const int cap = focused ? kFocusedMenuFrameRate : kUnfocusedFrameRate;
    // 0 stands for unlimited, and a plain minimum would let it through as the smallest rate.
    return rate == 0 ? cap : std::min(rate, cap);
}

void SetFrameActivity(bool focused, bool inGame) {
    render_internal::FramePacingState& pacing = State().pacing;
    // A change of focus has the window sync applied again further down.
    if (pacing.active != focused) pacing.windowSyncDirty = true;
    pacing.active = focused;
    pacing.interacting = inGame;
    const double now = IsWindowReady() ? GetTime() : 0.0;
    // Sampled anew when no reading exists, when the clock has gone backwards, as with a newly
    // opened window, or when the reading is older than half a second.
    if (pacing.refreshSampleTime < 0.0 || now < pacing.refreshSampleTime ||
        now - pacing.refreshSampleTime > kRefreshSampleAge) {
        pacing.monitorRefreshRate = IsWindowReady() ? GetMonitorRefreshRate(GetCurrentMonitor()) : 0;
        pacing.refreshSampleTime = now;
    }
    pacing.targetFrameRate = DeriveTargetFrameRate(pacing.fpsLimit, pacing.monitorRefreshRate, focused, inGame);
    // Without a window the rate is worked out but not applied, and windowSyncDirty stays set for a
    // later call.
    if (!IsWindowReady()) return;
    SetTargetFPS(pacing.targetFrameRate);
    if (pacing.windowSyncDirty) {
        render_internal::ApplyWindowSync(pacing.windowSync);
        pacing.windowSyncDirty = false;
    }
}

void SetPresentationMode(int fpsLimit, bool adaptiveSync) {
    render_internal::FramePacingState& pacing = State().pacing;
    if (pacing.windowSync != adaptiveSync) pacing.windowSyncDirty = true;
    pacing.fpsLimit = fpsLimit;
    pacing.windowSync = adaptiveSync;
    // Run again with the stored focus and game flags, so the new limit takes effect at once.
    SetFrameActivity(pacing.active, pacing.interacting);
}

void SetRenderQualityOptions(const application::client::RenderQualityOptions& options) {
    render_internal::RenderState& state = State();
    // Debris is dropped only on the switch from on to off, so pieces already flying do not outlive
    // the setting.
    if (qualityOptions.particlesEnabled && !options.particlesEnabled) state.debris.clear();
    qualityOptions = options;
    state.crtEnabled = options.crtEnabled;
}

void DrawConnecting(const std::string& status) {
    BeginDrawing();
    render_internal::DrawConnectingContents(status);
    EndDrawing();
}

void SetTutorialMode(bool tutorial) { tutorialLoadingBlack = tutorial; }

MenuLayout GetMenuLayout(MenuLayoutVariant variant, int screenWidth, int screenHeight) {
    return render_internal::GetMenuLayout(variant, screenWidth, screenHeight);
}

RenderCounters RenderCountersDelta(const RenderCounters& now, const RenderCounters& before) {
    // A counter lower than before means it was restarted in between and the difference would be
    // meaningless, so an empty result is returned instead of a partial one.
    if (!now.valid || !before.valid || now.drawCalls < before.drawCalls || now.triangles < before.triangles ||
        now.vertices < before.vertices || now.textureBinds < before.textureBinds ||
        now.textureUploads < before.textureUploads) {
        return RenderCounters{};
    }
    RenderCounters delta;
    delta.valid = true;
    delta.drawCalls = now.drawCalls - before.drawCalls;
    delta.triangles = now.triangles - before.triangles;
    delta.vertices = now.vertices - before.vertices;
    delta.textureBinds = now.textureBinds - before.textureBinds;
    delta.textureUploads = now.textureUploads - before.textureUploads;
    return delta;
}

namespace render_internal {

MenuLayout GetMenuLayout(MenuLayoutVariant variant, int screenWidth, int /*screenHeight*/) {
    // Halved in whole pixels: a screen 1280 wide gives 380, and one narrower than the panel gives
    // a negative edge. Vertical positions are fixed, so the height is not used.
    const float left = static_cast<float>((screenWidth - kMenuPanelWidth) / 2);
    MenuLayout layout;
    layout.rects[0] = {left, 110.0f, 520.0f, 490.0f};
    if (variant == MenuLayoutVariant::Buttons) {
        layout.rects[1] = {left + 50.0f, 240.0f, 420.0f, 48.0f};
        layout.rects[2] = {left + 50.0f, 315.0f, 420.0f, 48.0f};
        layout.rects[3] = {left + 50.0f, 395.0f, 420.0f, 54.0f};
        layout.rects[5] = {left + 50.0f, 520.0f, 204.0f, 46.0f};
        // Two half buttons fill the 420 column of the rows above: 204, a gap of 12, and 204.
        layout.rects[7] = {left + 266.0f, 520.0f, 204.0f, 46.0f};
    } else {
        layout.rects[8] = {left + 50.0f, 536.0f, 420.0f, 44.0f};
        layout.rects[9] = {left + 360.0f, 188.0f, 110.0f, 34.0f};
    }
    return layout;
}

void DrawConnectingContents(const std::string& status) {
    // While the tutorial loads, the screen is plain black, without panel or cursor. The caller has
    // to have begun the drawing.
    if (tutorialLoadingBlack) {
        ClearBackground(BLACK);
    } else {
        DrawConnectionContents(status, kConnectingTitle);
        ui::DrawMenuCursor();
    }
}

void ApplyWindowModeChange(bool changed) {
    RenderState& state = State();
    if (changed) {
        state.pacing.windowSyncDirty = true;
        // A negative time forces a new monitor reading, since the old rate may not hold in the new
        // mode; the call below takes it. An unchanged mode is only recorded.
        state.pacing.refreshSampleTime = -1.0;
        SetFrameActivity(state.pacing.active, state.pacing.interacting);
    }
    RecordGraphicsPresentation(changed ? "window-mode-changed" : "window-mode-current", state.crtEnabled);
}

}  // namespace render_internal

}  // namespace infra
