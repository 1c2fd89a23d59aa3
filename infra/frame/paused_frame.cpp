#include <algorithm>
#include <chrono>

#include "application/client/view/hud_state.h"
#include "infra/draw/sdf_box.h"
#include "infra/frame/draw_world.h"
#include "infra/frame/render_debug.h"
#include "infra/frame/renderer.h"
#include "infra/render/state/pause_backdrop.h"
#include "infra/render/state/render_state.h"
#include "infra/render/world/post_process.h"
#include "infra/render/world/world_frame.h"
#include "infra/render/world/world_target.h"
#include "infra/ui/menus/home_cinema_screen.h"
#include "infra/ui/menus/map_preview.h"
#include "infra/ui/menus/pause_screen.h"
#include "raylib_core/rlgl.h"

namespace infra {
namespace {

namespace ac = application::client;

constexpr int kColorBufferBit = 0x00004000;

struct PausedOverlay {
    ac::MenuViewState* view = nullptr;
    int page = 0;
    ac::PauseOverlayActions* actions = nullptr;
};

void Release(RenderTexture& target) {
    if (target.id != 0 || target.texture.id != 0) UnloadRenderTexture(target);
    target = RenderTexture{};
}

// The bound target's alpha made whole, colours untouched: whatever alpha the
// frame or the blended taps left would show the screen through the picture.
void Opaque() {
    rlColorMask(false, false, false, true);
    rlClearColor(0, 0, 0, 255);
    rlClearScreenBuffers();
    rlColorMask(true, true, true, true);
}

// Sampled between texels, and clamped at the edges the taps reach past.
void Smooth(const RenderTexture& target) {
    if (target.texture.id == 0) return;
    SetTextureFilter(target.texture, TEXTURE_FILTER_BILINEAR);
    SetTextureWrap(target.texture, TEXTURE_WRAP_CLAMP);
}

// Targets of the right sizes, made again when the frame's size changed.
bool EnsureTargets(render_internal::PauseBackdrop& b, int width, int height) {
    if (b.targetsValid && b.capture.texture.width == width && b.capture.texture.height == height) return true;
    render_internal::ReleasePauseBackdrop();
    b.capture = render_internal::LoadColorTarget(width, height);
    bool ok = b.capture.id != 0;
    int w = width, h = height;
    for (RenderTexture& step : b.steps) {
        w = std::max(w / 2, 1);
        h = std::max(h / 2, 1);
        step = render_internal::LoadColorTarget(w, h);
        ok = ok && step.id != 0;
    }
    Smooth(b.capture);
    for (RenderTexture& step : b.steps) Smooth(step);
    if (!ok) {
        TraceLog(LOG_WARNING, "RENDER: pause backdrop targets unavailable; the pause shows its veil alone");
        render_internal::ReleasePauseBackdrop();
    }
    b.targetsValid = ok;
    return ok;
}

// Each halving averages four bilinear taps a source texel apart diagonally:
// the chain spreads every frame pixel over a soft square some sixteen pixels
// wide. Drawn over each other at alphas 1, 1/2, 1/3 and 1/4, the taps blend
// into their mean.
void Halve(const RenderTexture& from, const RenderTexture& to) {
    static constexpr float kTaps[4][2] = {{-1.0f, -1.0f}, {1.0f, 1.0f}, {1.0f, -1.0f}, {-1.0f, 1.0f}};
    const float w = (float)from.texture.width, h = (float)from.texture.height;
    BeginTextureMode(to);
    for (int i = 0; i < 4; i++) {
        const Color tint{255, 255, 255, (unsigned char)(255 / (i + 1))};
        DrawTexturePro(from.texture, Rectangle{kTaps[i][0], kTaps[i][1], w, -h},
                       Rectangle{0, 0, (float)to.texture.width, (float)to.texture.height}, Vector2{0, 0}, 0.0f, tint);
    }
    rlDrawRenderBatchActive();
    Opaque();
    EndTextureMode();
}

// The overlay lies on the softened capture of the whole frame; its frosted
// panels read the renderer's Gaussian blur of this frame: of the world target
// when the world was drawn through it, else of the capture itself, which also
// holds what was drawn over the world. Without the blur program they read the
// softened capture.
void DrawPausedOverlay(void* context) {
    const PausedOverlay& paused = *static_cast<const PausedOverlay*>(context);
    render_internal::RenderState& render = render_internal::GetRenderState();
    render_internal::CapturePauseBackdrop();
    ui::ClearBlurTexture();
    render.post.blurredFrame = false;
    if (render.offscreenScene) render_internal::CaptureAndBlurFramebuffer(render);
    const render_internal::PauseBackdrop& backdrop = render_internal::GetPauseBackdrop();
    if (!render.post.blurredFrame && backdrop.ready) {
        render_internal::CaptureAndBlurTexture(render, backdrop.capture.texture, backdrop.capture.texture.width,
                                               backdrop.capture.texture.height, true);
    }
    if (ui::CurrentBlurTexture().id == 0) {
        if (const Texture* blurred = render_internal::ReadyPauseBackdrop()) ui::SetBlurTexture(*blurred);
    }
    ui::DrawPauseOverlay(*paused.view, paused.page, *paused.actions);
    ui::ClearBlurTexture();
    render_internal::GetPauseBackdrop().ready = false;
}

}  // namespace

void RenderPausedFrame(const core::GameState& state, const application::MapVisual& visual, int localPlayer,
                       const ac::HudState& hud, float frameTime, ac::MenuViewState& view, int settingsPanel,
                       ac::PauseOverlayActions& actions) {
    render_internal::RenderState& render = render_internal::GetRenderState();
    ui::home::LeaveCinema();
    PausedOverlay overlay{&view, settingsPanel, &actions};
    render_internal::PausedWorldFrame paused{&DrawPausedOverlay, &overlay, std::chrono::steady_clock::now(), {}};
    if (view.sessionSetup.hostPanelOpen) render_internal::PrepareMenuMapPreview(view.sessionSetup.selectedMap);
    render.frameStep = frameTime;
    render_internal::CentreWorldCamera(render);
    // Measured like a match frame, so the diagnostics overlay has its figures
    // and an unbroken frame-time graph again when play resumes.
    render_internal::BeginRenderDebug(render, hud.diagnosticsVisible);
    if (hud.diagnosticsVisible) render_internal::RequestRenderDebugHistory(render);
    render_internal::DrawWorld(state, visual, localPlayer, hud, nullptr, render, &paused);
    const auto end = std::chrono::steady_clock::now();
    const float cpuMs = std::chrono::duration<float, std::milli>(paused.beforePresent - paused.start).count();
    render_internal::PublishRenderDebug(render, GetFrameTime() * 1000.0f, cpuMs,
                                        std::chrono::duration<double>(end.time_since_epoch()).count());
}

void DrawPauseMenu(ac::MenuViewState& view, ac::PauseActions& actions) {
    ui::home::LeaveCinema();
    ui::DrawPauseScreen(view, actions);
}

namespace render_internal {

void CapturePauseBackdrop() {
    PauseBackdrop& b = GetPauseBackdrop();
    b.ready = false;
    const int width = GetRenderWidth(), height = GetRenderHeight();
    if (!b.blurEnabled || width <= 0 || height <= 0) return;
    // What was batched goes to the frame before targets are bound for making.
    rlDrawRenderBatchActive();
    if (!EnsureTargets(b, width, height)) return;
    const unsigned int active = rlGetActiveFramebuffer();
    rlBindFramebuffer(RL_READ_FRAMEBUFFER, active);
    rlBindFramebuffer(RL_DRAW_FRAMEBUFFER, b.capture.id);
    rlBlitFramebuffer(0, 0, width, height, 0, 0, width, height, kColorBufferBit);
    Opaque();
    rlBindFramebuffer(RL_READ_FRAMEBUFFER, active);
    rlBindFramebuffer(RL_DRAW_FRAMEBUFFER, active);
    const RenderTexture* from = &b.capture;
    for (const RenderTexture& step : b.steps) {
        Halve(*from, step);
        from = &step;
    }
    b.ready = true;
}

void ReleasePauseBackdrop() {
    PauseBackdrop& b = GetPauseBackdrop();
    Release(b.capture);
    for (RenderTexture& step : b.steps) Release(step);
    b.targetsValid = false;
    b.ready = false;
}

}  // namespace render_internal

}  // namespace infra
