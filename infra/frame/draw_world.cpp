/*
 * Draws one complete frame of the match, from camera update to presentation, and times its stages.
 * DrawWorld builds a context from the game, map and HUD state, prepares the scene, renders and
 * composites it, then lays the screen layers on top. The context carries data between these steps,
 * while RenderState keeps the camera, blur strength and timings. Preparation and the post-process
 * and target updates come before the scene pass opens, and compositing comes after it closes. A
 * PausedWorldFrame selects a variant with no gameplay audio or HUD, where the caller's overlay is
 * drawn last.
 */
#include "infra/frame/draw_world.h"

#include <chrono>
#include <cmath>

#include "application/client/view/hud_state.h"
#include "application/map_visual.h"
#include "core/game_state.h"
#include "infra/audio/sound/gameplay_audio.h"
#include "infra/render/cpu_profiler.h"
#include "infra/render/render_workers.h"
#include "infra/render/state/render_gpu_scope.h"
#include "infra/render/state/render_state.h"
#include "infra/render/world/game_camera.h"
#include "infra/render/world/post_process.h"
#include "infra/render/world/world_abyss.h"
#include "infra/render/world/world_census.h"
#include "infra/render/world/world_frame.h"
#include "infra/render/world/world_scene.h"
#include "infra/render/world/world_target.h"
#include "infra/replay/native_replay.h"
#include "infra/rhi/graphics_log.h"
#include "infra/ui/hud/hud_driver.h"
#include "infra/ui/setup/tutorial_guidance.h"
#include "infra/ui/setup/tutorial_screen.h"

namespace infra::render_internal {
namespace {

constexpr Color kOpaqueBlack{0, 0, 0, 255};

using Clock = std::chrono::steady_clock;

// The float duration keeps fractions: 1,500 microseconds give 1.5, where an integer millisecond
// cast would give 1.
float Milliseconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<float, std::milli>(to - from).count();
}

// Keeps the raw sample beside the running value, which is computed from its own previous result,
// so call this once per statistic and frame; a second call would weigh that frame twice.
void Smooth(SmoothedMs& stat, float sample) {
    stat.last = sample;
    stat.smoothed = SmoothMilliseconds(stat.smoothed, sample);
}

// The render size and CRT switch the graphics log last heard of.
struct PresentationRecord {
    int32_t width = 0;
    int32_t height = 0;
    bool crt = false;
};

void RecordPresentationWhenChanged(const RenderState& state) {
    // Lives across calls and starts at 0 by 0 with CRT off, so the first call with a real render
    // size already counts as a change and gets logged.
    static PresentationRecord logged;
    const PresentationRecord now{GetRenderWidth(), GetRenderHeight(), state.quality.crtEnabled};
    const bool changed = now.width != logged.width || now.height != logged.height || now.crt != logged.crt;
    // A window resize is logged even when the render size and CRT switch equal the last record.
    if (!changed && !IsWindowResized()) return;
    RecordGraphicsPresentation("world-composite", now.crt);
    logged = now;
}

}  // namespace

void DrawScreensInWorld(const application::client::HudState& hud) { ui::DrawTutorialMarkers(hud.tutorial); }

float GuidanceCardHeight(const application::client::TutorialView& view, float screenWidth, float screenHeight) {
    if (view.cardComing && !view.cardShown) {
        // Measured as the card that comes, so the room is made before it shows.
        application::client::TutorialView coming = view;
        // Only the copy is changed, so the HUD state drawn later in the frame still says the card
        // is not shown.
        coming.active = true;
        coming.cardShown = true;
        return ui::TutorialGuidanceHeight(coming, screenWidth, screenHeight);
    }
    return ui::TutorialGuidanceHeight(view, screenWidth, screenHeight);
}

void DrawWorld(const core::GameState& game, const application::MapVisual& visual, int localPlayer,
               const application::client::HudState& hud, const core::Vec2* cameraTargetOverride,
               RenderState& state, PausedWorldFrame* paused) {
    static CpuScopeSite frameSite{"frame"};
    CpuScope frameScope(frameSite);
    WakeRenderWorkers();
    // A paused frame starts its clock at the caller's own stamp, so work done before this call
    // counts in the frame total.
    const Clock::time_point t0 = paused != nullptr ? paused->start : Clock::now();
    // Cleared before any pass runs, because passes add their own figures during the frame;
    // clearing later would wipe them, and not clearing would leave old values for passes that are
    // skipped.
    for (RenderTimingGroupMs& group : state.debug.timing) group = RenderTimingGroupMs{};

    WorldFrameContext context;
    core::Vec2 listener{};
    {
        static CpuScopeSite site{"frame.context"};
        CpuScope scope(site);
        context = BuildWorldFrameContext(game, visual, localPlayer, hud, cameraTargetOverride, state);
        // Set after BuildWorldFrameContext, whose result replaces the whole context and would
        // overwrite anything assigned earlier.
        context.worldMarkers = DrawScreensInWorld;
        context.tutorialCardHeight = GuidanceCardHeight(hud.tutorial, static_cast<float>(GetScreenWidth()),
                                                        static_cast<float>(GetScreenHeight()));
        UpdateGameCamera(state, context);
        // Chosen after the camera update, so the target passed in belongs to this frame and not
        // the previous one.
        listener = ChooseAudioListener(context, core::Vec2{state.camera.target.x, state.camera.target.y});
    }
    if (paused == nullptr) {
        // A paused frame publishes no scene: the frame's menu-music update then
        // quietens the match until play comes back.
        static CpuScopeSite site{"frame.audio"};
        CpuScope scope(site);
        UpdateGameplayAudio(game, listener, localPlayer, context.frameStep, &visual);
    }
    BeginDrawing();
    {
        RenderCaptureScope capture(state.renderCapture, kCaptureScenePreparation);
        static CpuScopeSite site{"frame.prepare"};
        CpuScope scope(site);
        PrepareWorldScene(context, state);
    }
    {
        static CpuScopeSite site{"frame.sync_post"};
        CpuScope scope(site);
        SyncPostProcessPipeline(state);
        EnsureWorldTarget(state);
    }
    // Scene timing starts here: context, audio and preparation count in the frame total but in
    // none of the scene figures.
    const Clock::time_point t1 = Clock::now();
    {
        static CpuScopeSite site{"frame.begin_scene"};
        CpuScope scope(site);
        // A map's own background may leave gaps (a translucent gradient, no
        // image): they show black rather than the last frame.
        if (visual.customBackground) ClearBackground(kOpaqueBlack);
        BeginScenePass(state, !visual.customBackground);
    }
    const Clock::time_point t2 = Clock::now();
    {
        static CpuScopeSite site{"frame.render_scene"};
        CpuScope scope(site);
        RenderWorldScene(context, state);
    }
    const Clock::time_point t2b = Clock::now();
    {
        static CpuScopeSite site{"frame.end_scene"};
        CpuScope scope(site);
        EndScenePass(state);
    }
    // Reset first, so a frame without a local velocity shows no blur left over from an earlier
    // one. Otherwise the strength follows the length of the velocity: (3, 4) gives a speed of 5.
    // It has to be set before the composite below.
    state.speedBlurStrength = 0.0f;
    if (context.localVelocity != nullptr) {
        const core::Vec2 v = context.localVelocity->value;
        state.speedBlurStrength = SpeedBlurStrength(std::sqrt(v.x * v.x + v.y * v.y));
    }
    {
        RenderCaptureScope capture(state.renderCapture, kCaptureComposite);
        static CpuScopeSite site{"frame.composite"};
        CpuScope scope(site);
        CompositeScenePass(state, true);
    }
    RecordPresentationWhenChanged(state);

    const Clock::time_point t3 = Clock::now();
    Clock::time_point t3a = t3;
    Clock::time_point t3b = t3;
    {
        RenderCaptureScope capture(state.renderCapture, kCaptureScreenLayers);
        static CpuScopeSite site{"frame.hud"};
        CpuScope scope(site);
        // The tutorial's abyss draws nothing outside the tutorial, so only one of the two is called.
        if (hud.tutorial.active) {
            ui::DrawTutorialAbyss(hud.tutorial, state.camera);
        } else {
            DrawWorldAbyss(game.map, state.camera);
        }
        t3a = Clock::now();
        if (paused == nullptr) {
            ui::DrawHud(game, localPlayer, hud);
            t3b = Clock::now();
            replay::Replays().DrawOverlay(localPlayer, hud);
            // The scoreboard hides the guidance only; the reticle has its own test and the
            // transition is drawn either way.
            if (!hud.scoreboardVisible) {
                ui::DrawTutorialGuidance(hud.tutorial, state.camera, context.sceneTime,
                                         context.localPosition != nullptr ? &context.localPosition->value : nullptr);
            }
            if (ui::HudReticleAfterGuidance(hud)) ui::DrawHudReticle(game, localPlayer, hud);
            ui::DrawTutorialTransition(hud.tutorial);
        } else {
            // No HUD was drawn, so equal stamps make the second part of the HUD group 0 ms.
            t3b = t3a;
        }
    }
    const Clock::time_point t4 = Clock::now();
    if (paused != nullptr) {
        // Drawn after t4, so the overlay's cost shows in the frame total but not in the HUD time.
        // The overlay is optional, while beforePresent is stamped for every paused frame, just
        // ahead of EndDrawing, letting the caller separate drawing from presentation.
        if (paused->overlay != nullptr) paused->overlay(paused->context);
        paused->beforePresent = Clock::now();
    }
    {
        RenderCaptureScope capture(state.renderCapture, kCapturePresent);
        static CpuScopeSite site{"frame.end_drawing"};
        CpuScope scope(site);
        EndDrawing();
    }
    const Clock::time_point t5 = Clock::now();
    Smooth(state.profile.beginScene, Milliseconds(t1, t2));
    Smooth(state.profile.hud, Milliseconds(t3, t4));
    Smooth(state.profile.frame, Milliseconds(t0, t5));
    // The timing groups with their two parts; the map pass and the world-space
    // passes wrote theirs as they ran.
    using application::client::RenderTimingGroup;
    RenderTimingGroupMs* timing = state.debug.timing;
    // Parts need not add up to their total. With t0=0, t1=2, t2=3, t2b=8, t3=10, t4=12 and t5=16
    // ms, the frame total is 16 with parts 8 and 2; the other 6 are 2 of preparation and 4 after
    // the HUD. The scene total is 8 with parts 1 and 5, leaving 2 for ending the pass, blur and
    // composite.
    timing[static_cast<int>(RenderTimingGroup::Frame)].total = Milliseconds(t0, t5);
    timing[static_cast<int>(RenderTimingGroup::Frame)].parts[0] = Milliseconds(t1, t3);
    timing[static_cast<int>(RenderTimingGroup::Frame)].parts[1] = Milliseconds(t3, t4);
    timing[static_cast<int>(RenderTimingGroup::Scene)].total = Milliseconds(t1, t3);
    timing[static_cast<int>(RenderTimingGroup::Scene)].parts[0] = Milliseconds(t1, t2);
    timing[static_cast<int>(RenderTimingGroup::Scene)].parts[1] = Milliseconds(t2, t2b);
    timing[static_cast<int>(RenderTimingGroup::World)].total = Milliseconds(t2, t2b);
    timing[static_cast<int>(RenderTimingGroup::Hud)].total = Milliseconds(t3, t4);
    timing[static_cast<int>(RenderTimingGroup::Hud)].parts[0] = Milliseconds(t3, t3a);
    // Covers DrawHud alone; the replay overlay, guidance, reticle and transition come after t3b
    // and count only in the group's total.
    timing[static_cast<int>(RenderTimingGroup::Hud)].parts[1] = Milliseconds(t3a, t3b);
    // Raised once the groups above are filled in.
    state.debug.timingValid = true;
    {
        // Kept for the profile's list of frame steps; the caller publishes once the frame has returned.
        static CpuScopeSite site{"frame.publish_debug"};
        CpuScope scope(site);
    }
    // Both logs run after t5, so their cost stays out of this frame's figures.
    LogWorldCensus(state, visual);
    LogShotTrace(game, state);
}

}  // namespace infra::render_internal
