/*
 * Opens and closes the window with its GPU resources, draws the match, menu and connecting frames,
 * and paces them. The functions share the one RenderState behind State(). Changes of focus, frame
 * limit, vsync or window mode all end in SetFrameActivity, which works out the target rate and the
 * sync and applies them through replaceable hooks. A client start keeps its window hidden until
 * DrawMenu has drawn the first menu, and an exclusive fullscreen asked for meanwhile waits for
 * that call. ShutdownRenderer frees what needs the graphics context before it closes the window.
 */
#include "infra/frame/renderer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "application/client/session/client_ports.h"
#include "application/client/view/hud_state.h"
#include "application/i18n.h"
#include "infra/audio/sound/sound_packs.h"
#include "infra/draw/hud_batch.h"
#include "infra/draw/hud_text.h"
#include "infra/draw/ui_shaders.h"
#include "infra/draw/ui_text.h"
#include "infra/frame/arena_preparation.h"
#include "infra/frame/draw_world.h"
#include "infra/frame/render_debug.h"
#include "infra/input/pointer_input.h"
#include "infra/render/assets/arena_poster_brazier.h"
#include "infra/render/assets/assets.h"
#include "infra/render/assets/home_scenery.h"
#include "infra/render/effects/effect_shaders.h"
#include "infra/render/effects/projectile_effects.h"
#include "infra/render/effects/surface_impact_chips.h"
#include "infra/render/particles/debris_pool.h"
#include "infra/render/players/player_neon_trails.h"
#include "infra/render/state/render_state.h"
#include "infra/render/state/startup_window.h"
#include "infra/render/terrain/vector_map.h"
#include "infra/render/world/post_process.h"
#include "infra/render/world/vector_terrain_cache.h"
#include "infra/render/world/world_frame.h"
#include "infra/rhi/graphics_log.h"
#include "infra/rhi/graphics_startup.h"
#include "infra/rhi/native_graphics.h"
#include "infra/rhi/present_backend.h"
#include "infra/ui/hud/expressions.h"
#include "infra/ui/menus/connection_screen.h"
#include "infra/ui/menus/home_cinema_screen.h"
#include "infra/ui/menus/menu_screen.h"
#include "infra/ui/pages/shop_posters.h"
#include "infra/ui/setup/settings_screen.h"
#include "infra/ui/setup/tutorial_guidance.h"
#include "infra/ui/toolkit/hub_art.h"
#include "infra/ui/toolkit/modern_menu.h"
#include "infra/ui/toolkit/scroll_fade.h"
#include "raylib_core/rlgl.h"

namespace infra {
namespace {

constexpr float kReferenceScreenWidth = 1440.0f;
// Seconds a monitor's refresh rate is trusted before it is read again, both by the pacing and by
// the presentation diagnostics.
constexpr double kRefreshSampleAge = 0.5;
constexpr int kMenuPanelWidth = 520;
constexpr char kConnectingTitle[] = "CONNEXION À LA PARTIE";
constexpr int kVertexBatchBuffers = 32;
constexpr int kVertexBatchElements = 2048;
constexpr int kFullscreenMode = 2;
constexpr int kHomePage = 0;

constexpr int kFocusedMenuFrameRate = 120;
constexpr int kUnfocusedFrameRate = 30;
// Stands in under the automatic limit when the monitor does not tell its rate and the window has
// the focus.
constexpr int kUnknownRefreshRate = 60;

bool tutorialLoadingBlack = false;
// rlgl keeps a pointer to the active batch, not a copy, so the batch has to live as long as it is
// active; hence a global rather than a local of the start.
rlRenderBatch g_vertexBatch{};
bool g_hasVertexBatch = false;
// Exclusive fullscreen asked for while the start-up window is hidden.
bool startExclusive = false;

// What only a client start asks for. InitRendererImpl takes it by pointer, and null means a plain
// start: a visible window, no mode change and no menu intro.
struct StartupWindow {
    application::client::WindowMode mode = application::client::WindowMode::Windowed;
    bool reduceMenuMotion = false;
};

render_internal::RenderState& State() { return render_internal::GetRenderState(); }

double WindowNow() { return IsWindowReady() ? GetTime() : 0.0; }
int WindowMonitorRate() { return IsWindowReady() ? GetMonitorRefreshRate(GetCurrentMonitor()) : 0; }
void WindowSetTargetFps(int fps) { SetTargetFPS(fps); }
void WindowApplySync(bool vsync) {
    if (IsWindowReady()) render_internal::ApplyWindowSync(vsync);
}

// SetFrameActivity reaches the clock, the monitor, the frame limiter and vsync only through these
// four. The defaults above cope with a window that does not exist yet: time and rate are 0 and the
// sync call is skipped.
render_internal::PacingHooks pacingHooks{&WindowNow, &WindowMonitorRate, &WindowSetTargetFps, &WindowApplySync};

bool WindowHidden() { return render_internal::StartupWindowHidden(); }
using render_internal::ShowStartupWindow;

// Choosing another way to present is optional. An unset variable, an unknown name or a backend
// that does not start leaves the presentation as it was, with a warning in the last two cases, and
// the start of the renderer goes on.
void StartPresentBackendFromEnvironment(const render_internal::RenderState& state) {
    const char* value = std::getenv("ZELMORAN_PRESENT_BACKEND");
    if (!value) return;
    if (rhi::NativeGraphicsActive()) {
        TraceLog(LOG_WARNING, "PRESENT: %s ignored: %s presents its own frames", value,
                 rhi::GraphicsApiLabel(rhi::SelectedGraphicsApi()));
        return;
    }
    render_internal::PresentBackendKind kind = render_internal::PresentBackendKind::OpenGL;
    if (!render_internal::ParsePresentBackend(value, kind)) {
        TraceLog(LOG_WARNING, "PRESENT: unknown backend %s (opengl, dxgi, dxgi-fence, dxgi-nv)", value);
        return;
    }
    if (kind == render_internal::PresentBackendKind::OpenGL) return;
    render_internal::PresentBackendOptions options;
    options.kind = kind;
    // The value last applied by SetFrameActivity, so that call has to come before this one;
    // InitRendererImpl keeps that order.
    options.vsync = state.pacing.vsyncApplied;
    options.bufferCount = 2;
    options.maximumFrameLatency = 0;
    options.latencySampling = false;
    std::string error;
    if (render_internal::StartPresentBackend(options, error)) {
        TraceLog(LOG_INFO, "PRESENT: %s backend active", value);
    } else {
        TraceLog(LOG_WARNING, "PRESENT: %s backend unavailable: %s", value, error.c_str());
    }
}

// The order matters: window flags before the window, the window before GPU resources, assets
// before the shaders that depend on them. False means that there is no window, or no usable native
// device behind it.
bool InitRendererImpl(int width, int height, const char* title, bool msaa, const StartupWindow* window) {
    render_internal::RenderState& state = State();
    ui::SetMenuMotionPreference(window ? window->reduceMenuMotion : false);
    ClearQuitRequest();

    unsigned int flags = FLAG_WINDOW_RESIZABLE;
    if (msaa) flags |= FLAG_MSAA_4X_HINT;
    if (window) flags |= FLAG_WINDOW_HIDDEN;
    if (state.pacing.vsyncRequested) flags |= FLAG_VSYNC_HINT;
    // raylib reads these flags when it creates the window, so they must be set before InitWindow.
    SetConfigFlags(flags);

    InitWindow(width, height, title);
    if (!IsWindowReady()) return false;
    // With a native back end the window can open while the device or the default shader is absent;
    // nothing could be drawn then, so this counts as a failed start.
    if (rhi::NativeGraphicsActive() && (!rhi::NativeDevice() || rlGetShaderIdDefault() == 0)) return false;

    // Only ever switches the static background on, so an earlier UseStaticMenuBackground stays in
    // force. It has to be settled before the shader loading below, which tests it.
    if (render_internal::RecordGraphicsStartup(width, height)) state.staticMenuBackground = true;

    // Replaces rlgl's own batch. Each of the 32 buffers has room for 2048 quads, and rlgl moves to
    // the next buffer after a draw, so that it does not at once rewrite vertices it has just sent.
    g_vertexBatch = rlLoadRenderBatch(kVertexBatchBuffers, kVertexBatchElements);
    rlSetRenderBatchActive(&g_vertexBatch);
    g_hasVertexBatch = true;

    // raylib closes the window on Escape by default; key 0 turns that off and leaves Escape to the
    // game.
    SetExitKey(0);

    BuildFpsLimitOptions();
    // Settings made before the window existed were noted as applied although WindowApplySync
    // skipped them. The dirty flag sends the sync again, and the negative time forces a new
    // reading of the monitor under the automatic limit.
    state.pacing.windowSyncDirty = true;
    state.pacing.refreshSampleTime = -1.0;
    SetFrameActivity(state.pacing.focused, state.pacing.inGame);

    StartPresentBackendFromEnvironment(state);

    // Set before the mode change below, so that this change too can bring the pacing up to date.
    SetWindowModeObserver(&render_internal::ApplyWindowModeChange);
    if (window) {
        // Exclusive fullscreen is put off while the window is hidden, and the first DrawMenu
        // carries it out. The other modes are applied at once.
        if (render_internal::AwaitingFirstClientMenu() && WindowHidden() && window->mode == application::client::WindowMode::Fullscreen) {
            startExclusive = true;
        } else {
            startExclusive = false;
            SetWindowMode(static_cast<int>(window->mode));
        }
        if (!window->reduceMenuMotion && !state.staticMenuBackground) ui::home::Cinema().introPending = true;
    }

    InitAudio();
    render_internal::LoadAssets(state.assets);
    // A static menu background (asked for, or forced on software rasterisers,
    // which cannot keep the backdrop shaders at frame rate) needs no shaders.
    if (!state.staticMenuBackground) {
        // A shader is loaded only for artwork that was itself loaded, which is why LoadAssets has
        // to come first.
        if (state.assets.mainMenu.homeArtwork.id != 0) render_internal::LoadHomeSceneryShader();
        if (state.assets.mainMenu.playModes.id != 0) render_internal::LoadArenaPosterBrazierMask();
    }
    // The hub art is the toolkit's, above the render assets, so the start loads it beside them.
    ui::LoadHubArt();
    ui::InitializeScrollFadeRenderer();
    ui::InitExpressionIcons();
    ui::InitExpressionPaint();

    render_internal::LoadExplosionShader(state);
    render_internal::PrepareSurfaceImpactGpu(state);
    render_internal::LoadPostProcessResources(state);
    render_internal::LoadBlurResources(state);
    render_internal::LoadChromaticShader(state);
    render_internal::LoadMotionBlurShader(state);
    render_internal::SyncPostProcessPipeline(state);

    render_internal::CentreWorldCamera(state);
    state.camera.rotation = 0.0f;

    ui::PrepareHudBatch();
    if (window) ui::IsUiSurfaceShaderReady();
    return true;
}

}  // namespace

// The waiting flag is raised before the start because InitRendererImpl consults it when it decides
// whether to put off fullscreen. It stays up until the first DrawMenu, and a failed start takes it
// down again, so that a later plain start is not treated as waiting.
bool InitClientRenderer(int width, int height, const char* title, application::client::WindowMode mode,
                        bool reduceMenuMotion) {
    render_internal::AwaitingFirstClientMenu() = true;
    const StartupWindow window{mode, reduceMenuMotion};
    const bool started = InitRendererImpl(width, height, title, false, &window);
    if (!started) render_internal::AwaitingFirstClientMenu() = false;
    return started;
}

bool InitRenderer(int width, int height, const char* title, bool multisample) {
    return InitRendererImpl(width, height, title, multisample, nullptr);
}

// GPU objects can be freed only while their context exists, so the window closes last. The flags
// and handles reset on the way keep a later call from freeing the batch or the world target twice.
void ShutdownRenderer() {
    render_internal::RenderState& state = State();
    render_internal::AwaitingFirstClientMenu() = false;
    startExclusive = false;
    ui::home::DisposeCinema();
    render_internal::ClearArenaPreparation();
    render_internal::ReleasePauseBackdrop();
    if (state.worldTargetValid) {
        UnloadRenderTexture(state.worldTarget);
        state.worldTarget = RenderTexture{};
        state.worldTargetValid = false;
    }
    // The map's GPU objects go back while the window still exists.
    if (state.vectorMap) render_internal::UnloadVectorMap(*state.vectorMap);
    if (state.terrainCache) state.terrainCache->Clear();
    render_internal::UnloadPlayerNeonTrails(state.neonTrails);
    render_internal::UnloadExplosionShader(state);
    render_internal::UnloadChromaticShader(state);
    render_internal::UnloadMotionBlurShader(state);
    render_internal::UnloadPostProcessResources(state);
    render_internal::UnloadBlurResources(state);
    ui::UnloadTutorialGuidance();
    // The hub art and the shop's poster sheet are the toolkit's, above the render assets, so they are freed here.
    ui::UnloadHubArt();
    ui::shop::posters::UnloadSheet();
    render_internal::UnloadHomeSceneryShader();
    render_internal::UnloadArenaPosterBrazierMask();
    render_internal::UnloadAssets(state.assets);
    ui::ShutdownScrollFadeRenderer();
    ui::UnloadBoxShader();
    ui::UnloadSdfShader();
    ui::UnloadExpressionIcons();
    ui::UnloadExpressionPaint();
    ui::UnloadAimReticle();
    ShutdownAudio();
    if (g_hasVertexBatch) {
        // Null gives rlgl its own batch back. Without it rlgl would go on using the buffers freed
        // on the next line.
        rlSetRenderBatchActive(nullptr);
        rlUnloadRenderBatch(g_vertexBatch);
        g_hasVertexBatch = false;
        g_vertexBatch = rlRenderBatch{};
    }
    render_internal::StopPresentBackend();
    // Removed before the window closes, so that closing it cannot call back into the pacing.
    SetWindowModeObserver(nullptr);
    if (IsWindowReady()) CloseWindow();
}

// Called before the start, this also spares the loading of the home page's shaders; afterwards it
// only changes the flag.
void UseStaticMenuBackground() { State().staticMenuBackground = true; }

void SetSceneClock(double seconds) { State().sceneTimeOverride = seconds; }

// The measured frame has a fixed order: begin, request the history, draw, publish. A request made
// after the publication would count for the next frame. `interpolatedPositions` reaches DrawWorld
// as its `cameraTargetOverride`.
void Render(const core::GameState& state, const application::MapVisual& visual, int localPlayer,
            const application::client::HudState& hud, float frameTime, const core::Vec2* interpolatedPositions) {
    render_internal::RenderState& render = State();
    ui::home::LeaveCinema();
    render.frameStep = frameTime;
    render_internal::CentreWorldCamera(render);
    // Measured around the whole world frame, as the paused frame is, so both publish alike.
    render_internal::BeginRenderDebug(render, hud.diagnosticsVisible);
    // The shown overlay draws the frame-time graph, its percentiles and the
    // draw-call bars from the history this frame's publication fills.
    if (hud.diagnosticsVisible) render_internal::RequestRenderDebugHistory(render);
    render_internal::DrawWorld(state, visual, localPlayer, hud, interpolatedPositions, render);
    const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    // The whole frame, present included, so the overlay and the frame profile tell one CPU time.
    render_internal::PublishRenderDebug(render, GetFrameTime() * 1000.0f, render.profile.frame.last, now);
}

void DrawMenu(application::client::MenuViewState& view, int settingsPanel, application::client::MenuActions& actions) {
    // Done before drawing, so that the first menu is already laid out for the fullscreen size. The
    // flag is cleared first, which makes the change happen once.
    if (startExclusive) {
        startExclusive = false;
        SetWindowMode(kFullscreenMode);
    }
    // The cinema belongs to the home page; going to another page leaves it, while staying on the
    // home page lets it run on.
    if (view.currentPage != kHomePage) ui::home::LeaveCinema();
    // The screens are the menu toolkit's own: the frame floor stands above it and calls them without a forwarding seam.
    ui::DrawMenuScreen(view, settingsPanel, actions);
    // The window appears only once a menu has been drawn into it, so the player does not face an
    // empty window during loading. This block runs once per client start, since it lowers the flag
    // it tests.
    if (render_internal::AwaitingFirstClientMenu()) {
        if (WindowHidden()) ShowStartupWindow();
        render_internal::AwaitingFirstClientMenu() = false;
        ConfirmGraphicsStart();
    }
}

void DrawSettings(application::client::MenuViewState& view, application::client::SettingsActions& actions) {
    ui::home::LeaveCinema();
    ui::DrawSettingsScreen(view, actions);
}

// Follows the same rule as the start. The last request wins: choosing a window mode while
// fullscreen is still pending cancels the pending change.
void SetClientWindowMode(application::client::WindowMode mode) {
    if (render_internal::AwaitingFirstClientMenu() && WindowHidden() && mode == application::client::WindowMode::Fullscreen) {
        startExclusive = true;
        return;
    }
    startExclusive = false;
    SetWindowMode(static_cast<int>(mode));
}

bool IsBorderlessFullscreen() { return GetWindowMode() == 1; }

float GetUserZoom() { return State().userZoom; }
void SetUserZoom(float zoom) { State().userZoom = zoom; }
// The zoom grows with the screen's width, so every screen shows the same width of world, 1440
// units divided by the user zoom. A width of 1920 with a user zoom of 1.5 gives 1.333 * 1.5 = 2.0.
// The height plays no part.
float WorldCameraZoom(int screenWidth) { return static_cast<float>(screenWidth) / kReferenceScreenWidth * State().userZoom; }
float GetDeltaTime() { return GetFrameTime(); }

// The list runs from -1 (automatic) through the rising rates to 0 (unlimited). A 75 Hz monitor
// gives -1, 30, 60, 75, 120, 144, 165, 240, 0. Other functions rely on 0 being last.
void BuildFpsLimitOptions() {
    std::vector<int32_t> rates = {30, 60, 120, 144, 165, 240};
    const int refresh = pacingHooks.monitorRefreshRate();
    if (refresh > 0) rates.push_back(refresh);
    std::sort(rates.begin(), rates.end());
    // `unique` removes only neighbouring duplicates, so the sort must come first. A 144 Hz monitor
    // adds a second 144, which goes away here.
    rates.erase(std::unique(rates.begin(), rates.end()), rates.end());
    std::vector<int32_t>& options = State().fpsLimitOptions;
    options.clear();
    options.push_back(-1);
    options.insert(options.end(), rates.begin(), rates.end());
    options.push_back(0);
}

// Points into the shared list: the pointer holds until BuildFpsLimitOptions fills the list again.
// Null before the first build.
const int32_t* GetFpsLimitOptions() {
    const std::vector<int32_t>& options = State().fpsLimitOptions;
    return options.empty() ? nullptr : options.data();
}

int GetFpsLimitOptionCount() { return static_cast<int>(State().fpsLimitOptions.size()); }

const char* FpsLimitLabel(int value) {
    if (value < 0) return "Auto (monitor)";
    if (value == 0) return "Unlimited";
    // Numeric labels share this one buffer, so the next numeric call overwrites the text; a caller
    // that keeps a label must copy it.
    std::array<char, 16>& buffer = State().fpsLimitLabel;
    std::snprintf(buffer.data(), buffer.size(), "%d", value);
    return buffer.data();
}

int FpsIndexToValue(int index) {
    const std::vector<int32_t>& options = State().fpsLimitOptions;
    // An index outside the list means no limit, in line with what FpsValueToIndex does for an
    // unknown value.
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

// A limit below 0 follows the monitor, 0 means unlimited. With a 144 Hz monitor and the automatic
// limit, a focused match runs at 144, a focused menu at 120 and a window in the background at 30.
// A limit of 60 stays 60 in the menu.
int DeriveTargetFrameRate(int fpsLimit, int monitorRefreshRate, bool focused, bool inGame) {
    int rate = fpsLimit;
    if (fpsLimit < 0) {
        rate = monitorRefreshRate > 0 ? monitorRefreshRate : (focused ? kUnknownRefreshRate : kUnfocusedFrameRate);
    }
    if (focused && inGame) return rate;
    // Menus and a window in the background need no more than this.
    const int cap = focused ? kFocusedMenuFrameRate : kUnfocusedFrameRate;
    // Unlimited has to be handled apart: as 0 it would win the minimum and lift the cap.
    return rate == 0 ? cap : std::min(rate, cap);
}

// Can be called as often as wished: the limiter and the sync are touched only when their result
// differs from the last one applied or the sync is marked dirty.
void SetFrameActivity(bool focused, bool inGame) {
    render_internal::FramePacingState& pacing = State().pacing;
    // Coming back to the window or leaving it sends the sync again even if its value stays the
    // same, for instance with vsync off in both states.
    if (pacing.focused != focused) pacing.windowSyncDirty = true;
    pacing.focused = focused;
    pacing.inGame = inGame;
    // The monitor is asked only under the automatic limit, and at most about twice a second,
    // because the other limits do not use its rate.
    if (pacing.fpsLimit < 0) {
        const double now = pacingHooks.now();
        if (pacing.refreshSampleTime < 0.0 || now - pacing.refreshSampleTime >= kRefreshSampleAge) {
            pacing.monitorRefreshRate = pacingHooks.monitorRefreshRate();
            pacing.refreshSampleTime = now;
        }
    }
    const int target = DeriveTargetFrameRate(pacing.fpsLimit, pacing.monitorRefreshRate, focused, inGame);
    if (target != pacing.appliedTargetFps) {
        pacingHooks.setTargetFps(target);
        pacing.appliedTargetFps = target;
    }
    // Vsync holds for a focused window only; in the background the target rate, capped at 30, does
    // the pacing.
    const bool vsync = pacing.vsyncRequested && focused;
    if (pacing.windowSyncDirty || vsync != pacing.vsyncApplied) {
        pacingHooks.applyWindowSync(vsync);
        pacing.vsyncApplied = vsync;
        pacing.windowSyncDirty = false;
    }
}

// Stores the wish and lets SetFrameActivity apply it with the focus and game state it already
// knows. Equal settings return early, so this can be called with the current options at no cost.
void SetPresentationMode(int fpsLimit, bool vsync) {
    render_internal::FramePacingState& pacing = State().pacing;
    if (pacing.fpsLimit == fpsLimit && pacing.vsyncRequested == vsync) return;
    pacing.fpsLimit = fpsLimit;
    pacing.vsyncRequested = vsync;
    SetFrameActivity(pacing.focused, pacing.inGame);
}

void SetRenderQualityOptions(const application::client::RenderQualityOptions& options) {
    render_internal::RenderState& state = State();
    // The defaulted comparison takes the scale as a float: a scale that is not a number never matches.
    if (options == state.quality) return;
    // Only the step from on to off clears the effects. Particles, trails and shockwaves already
    // alive would otherwise remain in their pools and could return when the option is switched on
    // again.
    if (state.quality.particlesEnabled && !options.particlesEnabled) {
        render_internal::ClearDebrisPool(state);
        render_internal::ClearProjectileTrails(state);
        state.post.shockwaveCount = 0;
        state.post.shockwaves = {};
        render_internal::ResetPlayerNeonTrails(state.neonTrails);
        for (render_internal::PlayerEffectMemory& memory : state.playerEffects) memory.previousGrounded = false;
    }
    state.quality = options;
    // This call is given the state alone, so the new options have to be stored before it.
    render_internal::SyncPostProcessPipeline(state);
    render_internal::RecordGraphicsPresentation("quality-changed", options.crtEnabled);
}

application::client::PresentationDiagnostics GetPresentationDiagnostics() {
    application::client::PresentationDiagnostics d;
    const render_internal::FramePacingState& pacing = State().pacing;
    // A negative target means that SetFrameActivity has not applied one yet. The default result
    // then goes back with `valid` not set by this function.
    if (!IsWindowReady() || pacing.appliedTargetFps < 0) return d;
    // A cache of its own, so that reading the diagnostics never moves the pacing's.
    static int refreshRate = 0;
    static double lastRefreshCheck = -1.0;
    const double now = GetTime();
    // raylib counts time from the opening of the window while these statics outlive it. A time
    // lower than the last check therefore means a new window, and the rate is read again.
    if (lastRefreshCheck < 0.0 || now < lastRefreshCheck || now - lastRefreshCheck >= kRefreshSampleAge) {
        refreshRate = GetMonitorRefreshRate(GetCurrentMonitor());
        lastRefreshCheck = now;
    }
    d.valid = true;
    d.fpsLimit = pacing.fpsLimit;
    d.appliedTargetFps = pacing.appliedTargetFps;
    d.monitorRefreshRate = refreshRate;
    d.focused = pacing.focused;
    d.inGame = pacing.inGame;
    d.vsyncRequested = pacing.vsyncRequested;
    d.vsyncApplied = pacing.vsyncApplied;
    const std::optional<int> interval = render_internal::ReadWindowSwapInterval(now);
    // An interval that could not be read is reported as 0 with the flag false, so the 0 must not
    // be taken for vsync off without looking at the flag.
    d.swapIntervalKnown = interval.has_value();
    d.swapInterval = interval.value_or(0);
    return d;
}

application::client::RenderDebugSnapshot GetRenderDebugSnapshot() { return State().debug.published; }

render_internal::FrameProfile GetRenderProfilerSnapshot() { return State().profile; }

// Opens and closes a frame of its own around the contents; code already between BeginDrawing and
// EndDrawing calls DrawConnectingContents instead.
void DrawConnecting(const std::string& status) {
    ui::home::LeaveCinema();
    BeginDrawing();
    render_internal::DrawConnectingContents(status);
    EndDrawing();
}

void SetTutorialMode(bool tutorial) { tutorialLoadingBlack = tutorial; }

MenuLayout GetMenuLayout(MenuLayoutVariant variant, int screenWidth, int screenHeight) {
    return render_internal::GetMenuLayout(variant, screenWidth, screenHeight);
}

namespace render_internal {

// A panel 520 wide is centred across the screen and heights are fixed, which is why the screen's
// height is not used: 1440 gives a left edge of 460. The variant decides which indices are filled;
// the others keep their default rectangles, so a caller must read only those of its variant.
MenuLayout GetMenuLayout(MenuLayoutVariant variant, int screenWidth, int /*screenHeight*/) {
    const float left = static_cast<float>((screenWidth - kMenuPanelWidth) / 2);
    MenuLayout layout;
    layout.rects[0] = {left, 110.0f, 520.0f, 490.0f};
    if (variant == MenuLayoutVariant::Buttons) {
        layout.rects[1] = {left + 50.0f, 240.0f, 420.0f, 48.0f};
        layout.rects[2] = {left + 50.0f, 315.0f, 420.0f, 48.0f};
        layout.rects[3] = {left + 50.0f, 395.0f, 420.0f, 54.0f};
        // This rectangle and the next share a row: 204 + a gap of 12 + 204 fills the 420 of the
        // wide ones above.
        layout.rects[5] = {left + 50.0f, 520.0f, 204.0f, 46.0f};
        layout.rects[7] = {left + 266.0f, 520.0f, 204.0f, 46.0f};
    } else {
        layout.rects[8] = {left + 50.0f, 536.0f, 420.0f, 44.0f};
        layout.rects[9] = {left + 360.0f, 188.0f, 110.0f, 34.0f};
    }
    return layout;
}

void DrawConnectingContents(const std::string& status) {
    // While a tutorial loads the screen is plain black, with neither status nor cursor.
    if (tutorialLoadingBlack) {
        ClearBackground(BLACK);
    } else {
        DrawConnectionPanel(status, kConnectingTitle);
        ui::DrawMenuCursor();
    }
}

void DrawConnectionPanel(const std::string& status, const char* title) {
    // The title is a key for the translation, whereas the status is shown as it arrives.
    ui::DrawConnectionContents(status, application::client::i18n::Translate(title));
}

bool TutorialLoadingBlack() { return tutorialLoadingBlack; }

// Half the screen as offset puts the camera's target in the middle: (720, 450) at 1440 by 900.
// Without a window the size counts as 0, and so do offset and zoom. Called before each frame, this
// follows a resize without further notice.
void CentreWorldCamera(RenderState& state) {
    const int width = IsWindowReady() ? GetScreenWidth() : 0;
    const int height = IsWindowReady() ? GetScreenHeight() : 0;
    state.camera.offset = {static_cast<float>(width) * 0.5f, static_cast<float>(height) * 0.5f};
    state.camera.zoom = WorldCameraZoom(width);
}

void SizeHaloMasks(RenderState& state) {
    if (!state.vectorMap || !IsWindowReady()) return;
    // For the window at its largest on its monitor, so that a resize does not
    // make the masks again; a window without a size (minimised) keeps them.
    const int width = std::max(GetScreenWidth(), GetMonitorWidth(GetCurrentMonitor()));
    // A window 1280 wide on a monitor 1920 wide gets the zoom for 1920, that is 1.333 at a user
    // zoom of 1. The user zoom enters as well, so a new one takes effect here only at the next
    // call.
    if (width > 0) state.vectorMap->haloCameraZoom = WorldCameraZoom(width);
}

// The hooks are copied, so the caller's struct need not outlive the call. Null brings the window's
// own functions back.
void SetPacingHooks(const PacingHooks* hooks) {
    pacingHooks = hooks ? *hooks : PacingHooks{&WindowNow, &WindowMonitorRate, &WindowSetTargetFps, &WindowApplySync};
}

// Registered as the window-mode observer. A changed mode may have put the window on another
// monitor or dropped its swap interval, so both the rate and the sync are renewed; an unchanged
// one is only recorded.
void ApplyWindowModeChange(bool changed) {
    RenderState& state = State();
    if (changed) {
        state.pacing.windowSyncDirty = true;
        state.pacing.refreshSampleTime = -1.0;
        SetFrameActivity(state.pacing.focused, state.pacing.inGame);
    }
    RecordGraphicsPresentation(changed ? "window-mode-changed" : "window-mode-current", state.quality.crtEnabled);
}

}  // namespace render_internal

}  // namespace infra
