/*
 * Draws the world with the pause overlay on top of it. RenderPausedFrame sets up the shared
 * RenderState and passes DrawPausedOverlay to DrawWorld as a callback, with a PausedOverlay as its
 * context. The callback blurs the picture drawn so far when the backdrop asks for it, and the
 * overlay is drawn over that.
 */
#include <chrono>

#include "application/client/hud_state.h"
#include "infra/render/renderer/renderer.h"
#include "infra/render/renderer/render_debug.h"
#include "infra/render/state/pause_backdrop.h"
#include "infra/render/state/render_state.h"
#include "infra/render/world/post_process.h"
#include "infra/render/world/world_frame.h"
#include "infra/ui/home_cinema_screen.h"
#include "infra/ui/map_preview.h"
#include "infra/ui/pause_screen.h"
#include "infra/ui/sdf_box.h"

namespace infra {
namespace {

namespace ac = application::client;

// Borrowed pointers to the caller's objects, carried through the callback's void pointer and valid
// only during the DrawWorld call.
struct PausedOverlay {
    ac::MenuViewState* view = nullptr;
    int page = 0;
    ac::PauseOverlayActions* actions = nullptr;
};

// Only for the paused frame, whichever way it ends.
class ForcedWorldTarget {
public:
    explicit ForcedWorldTarget(render_internal::RenderState& render) : render_(render) {
        render_.forceWorldTarget = true;
    }
    // Goes back to false, not to an earlier value, so two of these must not be nested.
    ~ForcedWorldTarget() { render_.forceWorldTarget = false; }
    ForcedWorldTarget(const ForcedWorldTarget&) = delete;
    ForcedWorldTarget& operator=(const ForcedWorldTarget&) = delete;

private:
    render_internal::RenderState& render_;
};

void DrawPausedOverlay(void* context) {
    const PausedOverlay& paused = *static_cast<const PausedOverlay*>(context);
    render_internal::RenderState& render = render_internal::GetRenderState();
    render_internal::PauseBackdrop& backdrop = render_internal::GetPauseBackdrop();
    // The blur hands its picture to the frosted boxes itself.
    if (backdrop.blurEnabled) render_internal::CaptureAndBlurFramebuffer(render);
    // The overlay may count on a blurred backdrop only when blur is on and a blurred frame exists.
    backdrop.ready = backdrop.blurEnabled && render.post.blurredFrame;
    ui::DrawPauseOverlay(*paused.view, paused.page, *paused.actions);
    // The blur belongs to this one overlay. Texture and flag are dropped together so that nothing
    // drawn later picks up an old picture.
    ui::ClearBlurTexture();
    backdrop.ready = false;
}

}  // namespace

void RenderPausedFrame(const core::GameState& state, const application::MapVisual& visual, int localPlayer,
                       const ac::HudState& hud, float frameTime, ac::MenuViewState& view, int settingsPanel,
                       ac::PauseOverlayActions& actions) {
    render_internal::RenderState& render = render_internal::GetRenderState();
    ui::home::LeaveCinema();
    // The player pass reads this step: at 0 a death adds no camera shake.
    render.frameStep = frameTime;
    render_internal::CentreWorldCamera(render);
    if (view.sessionSetup.hostPanelOpen) render_internal::PrepareMenuMapPreview(view.sessionSetup.selectedMap);
    PausedOverlay paused{&view, settingsPanel, &actions};
    // Measured like a match frame, so the diagnostics overlay keeps its figures while paused.
    render_internal::BeginRenderDebug(render, hud.diagnosticsVisible);
    {
        // Scoped to the DrawWorld call alone, so the figures published below are taken with the
        // flag already back.
        ForcedWorldTarget forced(render);
        render_internal::DrawWorld(state, visual, localPlayer, hud, nullptr, render, &DrawPausedOverlay, &paused);
    }
    const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    // The frame time is in seconds and goes out in milliseconds, 0.016 as 16.
    render_internal::PublishRenderDebug(render, GetFrameTime() * 1000.0f, render.frameCpuMs.last, now);
}

void DrawPauseMenu(ac::MenuViewState& view, ac::PauseActions& actions) { ui::DrawPauseScreen(view, actions); }

}  // namespace infra
