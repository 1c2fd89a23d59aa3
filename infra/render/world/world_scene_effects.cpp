/*
 * Draws the last world-space layers in three groups under one camera: overlays, then effects, then
 * actors, so a later group covers an earlier one. One function holds the whole order and hands the
 * frame's shared values to passes that do their own drawing. Quality switches drop some passes,
 * while the projectile, player and liquid passes are called whatever the switches say. Each group
 * sits inside a render capture and between two clock readings, and the times are stored together
 * at the end. The context's game and hud pointers must be set, as they are dereferenced without a
 * test.
 */
#include "infra/render/world/world_scene_effects.h"

#include <chrono>

#include "application/client/view/hud_state.h"
#include "core/game_state.h"
#include "infra/draw/hud_batch.h"
#include "infra/render/cpu_profiler.h"
#include "infra/render/effects/bloom_pass.h"
#include "infra/render/effects/projectile_rockets.h"
#include "infra/render/effects/smoke_trails.h"
#include "infra/render/effects/surface_impact_chips.h"
#include "infra/render/level_liquids/level_liquids.h"
#include "infra/render/particles/debris_drawing.h"
#include "infra/render/players/player_neon_trails.h"
#include "infra/render/players/player_pass.h"
#include "infra/render/players/player_view.h"
#include "infra/render/state/render_state.h"
#include "infra/render/terrain/vegetation_reaction_effects.h"
#include "infra/render/world/experimental_portals.h"
#include "infra/render/world/special_tiles.h"
#include "infra/render/world/world_frame.h"

namespace infra::render_internal {
namespace {

using Clock = std::chrono::steady_clock;

float SceneMilliseconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<float, std::milli>(to - from).count();
}

// The new smoothed value is built from the previous one, so every call counts as one more sample;
// storing a timing twice in a frame would weight that frame double.
void Store(SmoothedMs& timing, float sample) {
    timing.last = sample;
    timing.smoothed = SmoothMilliseconds(timing.smoothed, sample);
}

}  // namespace

void RenderWorldSpacePasses(const WorldFrameContext& context, RenderState& state, const Camera2D& camera,
                            float pulse, const Rectangle& visible) {
    const core::GameState& game = *context.game;
    const application::client::HudState& hud = *context.hud;
    const int local = context.localPlayer;
    const core::Position* localPosition = context.localPosition;
    const float time = context.sceneTime;
    const bool particles = state.quality.particlesEnabled;

    // These are CPU times: they cover issuing the draws, not the GPU finishing them. The reading
    // comes before BeginMode2D, so setting the camera counts towards the overlays.
    const Clock::time_point start = Clock::now();
    BeginMode2D(camera);
    {
        RenderCaptureScope capture(state.renderCapture, kCaptureWorldOverlays);
        // The site is a function static, built on the first pass through and reused by later
        // frames, while the scope is made anew each time.
        static CpuScopeSite site{"world.overlays"};
        CpuScope scope(site);
        DrawTeleporterPortals(state, game.map, visible, time);
        DrawExperimentalPortals(game, local, hud, time, visible);
        if (!hud.tutorial.active) DrawDeathMistPass(state, visible, time);
    }
    const Clock::time_point overlaysEnd = Clock::now();

    const Clock::time_point effectsStart = Clock::now();
    {
        RenderCaptureScope capture(state.renderCapture, kCaptureWorldEffects);
        // The switch covers the four decorative passes only. Projectiles come after them, so they
        // lie over their own trails and are still drawn with particles off.
        if (particles) {
            {
                static CpuScopeSite site{"world.trails"};
                CpuScope scope(site);
                DrawProjectileTrails(game, local, localPosition, state, visible, time);
            }
            {
                static CpuScopeSite site{"world.debris"};
                CpuScope scope(site);
                DrawDebrisParticles(state, visible);
            }
            {
                static CpuScopeSite site{"world.impacts"};
                CpuScope scope(site);
                DrawSurfaceImpactChips(state, visible);
            }
            {
                static CpuScopeSite site{"world.leaves"};
                CpuScope scope(site);
                DrawVegetationReactionLeaves(state.vegetationReactions, visible);
            }
        }
        {
            static CpuScopeSite site{"world.projectiles"};
            CpuScope scope(site);
            DrawProjectilePass(game, local, localPosition, state, time, visible);
        }
        if (state.quality.bloomEnabled) {
            static CpuScopeSite site{"world.bloom"};
            CpuScope scope(site);
            DrawBloomPass(game, local, localPosition, state, pulse, visible);
        }
    }
    const Clock::time_point effectsEnd = Clock::now();

    const Clock::time_point actorsStart = Clock::now();
    {
        RenderCaptureScope capture(state.renderCapture, kCaptureWorldActors);
        // Before the players, so the robots cover the trails.
        if (particles) {
            static CpuScopeSite site{"world.neon"};
            CpuScope scope(site);
            DrawPlayerNeonTrails(state.neonTrails);
        }
        {
            static CpuScopeSite site{"world.players"};
            CpuScope scope(site);
            // One world sprite batch for every robot, closed before the liquids.
            // A batch a caller already holds stays theirs to close.
            const bool batch = !ui::IsHudBatchActive() && ui::BeginWorldSpriteBatch();
            // Called whether or not a batch was opened here; the flag only decides who closes it.
            DrawPlayerPass(context.world, local, state, visible, hud, RoundWinner(game.roundOver, game.winnerId));
            if (batch) ui::EndHudBatch();
            // In front of the robots that wade in them.
            DrawLevelLiquids(visible, state.quality.particlesEnabled);
            // The callback is optional. It runs while the camera is still set, so it draws in
            // world coordinates, and after the liquids, so it lands on top of them.
            if (context.worldMarkers != nullptr) context.worldMarkers(hud);
        }
        {
            // Leaving the camera mode flushes the draws raylib has queued, so work from earlier
            // passes can be paid for here. A site of its own keeps that cost out of the players'
            // figure.
            static CpuScopeSite site{"world.end_mode2d"};
            CpuScope scope(site);
            EndMode2D();
        }
        // Needs the camera mode closed, or the hint would move and scale with the world.
        DrawPortalModeHint(game, hud);
    }
    const Clock::time_point actorsEnd = Clock::now();

    Store(state.profile.worldOverlays, SceneMilliseconds(start, overlaysEnd));
    Store(state.profile.worldEffects, SceneMilliseconds(effectsStart, effectsEnd));
    Store(state.profile.worldActors, SceneMilliseconds(actorsStart, actorsEnd));
    // The whole span including the hint, stored as a raw sample without smoothing.
    state.debug.timing[static_cast<int>(application::client::RenderTimingGroup::World)].parts[1] =
        SceneMilliseconds(start, actorsEnd);
}

}  // namespace infra::render_internal
