/*
 * Prepares and draws the world part of a frame. PrepareWorldScene comes first: it swaps in the
 * brazier visual, advances effects, and brings the terrain, plants, petals and liquids up to date.
 * RenderWorldScene then draws from back to front using the same context, whose visual pointer the
 * preparation may have changed. Both reach the terrain through state.vectorMap and
 * state.terrainCache, which are created on first use. The remaining functions supply the shaken
 * camera and the visibility tests, and reset the caches tied to a map.
 */
#include "infra/render/world/world_scene.h"

#include <algorithm>
#include <chrono>
#include <tuple>
#include <cmath>
#include <memory>

#include "application/client/view/hud_state.h"
#include "application/map_visual.h"
#include "core/game_state.h"
#include "infra/render/brazier/brazier_light.h"
#include "infra/render/brazier/brazier_scene.h"
#include "infra/render/cpu_profiler.h"
#include "infra/render/effects/effect_shaders.h"
#include "infra/render/effects/projectile_effects.h"
#include "infra/render/effects/surface_impacts.h"
#include "infra/render/flora/gl/flora_drawing.h"
#include "infra/render/flora/gl/flora_seed_heads.h"
#include "infra/render/level_liquids/level_liquids.h"
#include "infra/render/living/living_rules.h"
#include "infra/render/players/player_neon_trails.h"
#include "infra/render/players/player_pass.h"
#include "infra/render/players/player_view.h"
#include "infra/render/state/render_gpu_scope.h"
#include "infra/render/state/render_state.h"
#include "infra/render/terrain/halo_composition.h"
#include "infra/render/terrain/map_ambience.h"
#include "infra/render/terrain/map_background.h"
#include "infra/render/terrain/map_decor.h"
#include "infra/render/terrain/point_light_gpu.h"
#include "infra/render/terrain/point_lights.h"
#include "infra/render/terrain/terrain_batch.h"
#include "infra/render/terrain/vector_map.h"
#include "infra/render/terrain/vector_map_state.h"
#include "infra/render/terrain/vegetation_lighting_frame.h"
#include "infra/render/terrain/vegetation_reaction_effects.h"
#include "infra/render/vegetation/vegetation_report.h"
#include "infra/render/world/frame_point_lights.h"
#include "infra/render/world/living_world_effects.h"
#include "infra/render/world/post_process.h"
#include "infra/render/world/sakura_petals.h"
#include "infra/render/world/special_tiles.h"
#include "infra/render/world/vector_terrain_cache.h"
#include "infra/render/world/world_abyss.h"
#include "infra/render/world/world_frame.h"
#include "infra/render/world/world_scene_effects.h"

namespace infra::render_internal {
namespace {

// World units added on each side of the view, so that things just off screen which reach into it
// are not culled.
constexpr float kVisibleMargin = 96.0f;
constexpr float kShakeThreshold = 0.1f;
// Radians per second, about 7.5 and 8.4 swings a second. The unequal rates keep the shake from
// repeating one closed path.
constexpr float kShakeRateX = 47.0f;
constexpr float kShakeRateY = 53.0f;
constexpr float kBloomPulseRate = 12.0f;  // the projectile glow breathes about twice a second
constexpr uint8_t kDustAmbience = 1;  // the ambience the living-world dust replaces

// GPU pass markers of the scene.
constexpr uint64_t kGpuPointOcclusion = 10;
constexpr uint64_t kGpuBackgroundDecor = 14;
constexpr uint64_t kGpuTerrainDecor = 16;
constexpr uint64_t kGpuFlora = 17;
constexpr uint64_t kGpuTerrainDust = 18;
constexpr uint64_t kGpuForegroundDecor = 19;
constexpr uint64_t kGpuWorldSpace = 20;

// Process-wide switch, not part of a render state; a test that changes it affects later frames
// until it is put back.
bool floraPointLighting = true;

using Clock = std::chrono::steady_clock;

float MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<float, std::milli>(Clock::now() - start).count();
}

// Creates the state on first use, so callers can hold the reference without a null check.
// LogWorldCensus, by contrast, sees the pointer as null until this has run.
VectorMapRenderState& TerrainState(RenderState& state) {
    if (!state.vectorMap) state.vectorMap = std::make_shared<VectorMapRenderState>();
    return *state.vectorMap;
}

VectorTerrainCache& TerrainCache(RenderState& state) {
    if (!state.terrainCache) state.terrainCache = std::make_shared<VectorTerrainCache>();
    return *state.terrainCache;
}

// The map pass: the scorch list, the explosions in world space, then the
// terrain over them with its scorches.
void RenderMapPass(RenderState& state, const Camera2D& camera, float sceneTime, const Rectangle& visible,
                   const PointLightData& lights) {
    const Clock::time_point start = Clock::now();
    // The scorch list must be ready before DrawVectorMap, which draws the terrain together with
    // its scorches.
    PrepareSurfaceScorches(state);
    BeginMode2D(camera);
    // The explosion quads are given in world space and need the 2D camera mode; DrawVectorMap
    // receives the camera as an argument and is called after that mode has ended.
    DrawExplosionQuads(state, visible, sceneTime);
    EndMode2D();
    DrawVectorMap(TerrainState(state), camera, visible, lights, nullptr, nullptr, true);
    const float pass = MillisecondsSince(start);
    state.debug.timing[static_cast<int>(application::client::RenderTimingGroup::World)].parts[0] = pass;
    // The profile counts preparation and drawing together, so PrepareWorldScene must have set
    // mapPreparationMs for this frame. With 2 ms prepared and 3 ms drawn the sample is 5, while
    // the debug timing above shows 3.
    const float sample = pass + state.mapPreparationMs;
    state.profile.terrain.last = sample;
    state.profile.terrain.smoothed = SmoothMilliseconds(state.profile.terrain.smoothed, sample);
}

}  // namespace

// Returns a displaced copy and leaves state.camera as it was, so the shake never builds up from
// frame to frame. The same scene time and amplitude give the same camera, which lets preparation
// and drawing compute it separately. With amplitude 4 the target moves by at most 4 world units on
// either axis.
Camera2D ShakenCamera(const RenderState& state, float sceneTime) {
    Camera2D camera = state.camera;
    const float amplitude = state.shakeAmplitude;
    if (state.quality.cameraShakeEnabled && amplitude > kShakeThreshold) {
        camera.target.x += std::sin(kShakeRateX * sceneTime) * amplitude;
        camera.target.y += std::cos(kShakeRateY * sceneTime) * amplitude;
    }
    return camera;
}

// Centred on the camera target; offset and rotation play no part. For a 1920 by 1080 screen at
// zoom 1 and target (0, 0) it gives x -1056, y -636, width 2112 and height 1272. At zoom 2 the
// view halves but the margin stays 96 world units. A zoom not above 0 counts as 1, which avoids
// dividing by zero.
Rectangle BuildVisibleWorldBounds(const Camera2D& camera, int screenWidth, int screenHeight) {
    const float zoom = camera.zoom > 0.0f ? camera.zoom : 1.0f;
    const float halfWidth = static_cast<float>(screenWidth) * 0.5f / zoom;
    const float halfHeight = static_cast<float>(screenHeight) * 0.5f / zoom;
    return Rectangle{camera.target.x - halfWidth - kVisibleMargin, camera.target.y - halfHeight - kVisibleMargin,
                     2.0f * halfWidth + 2.0f * kVisibleMargin, 2.0f * halfHeight + 2.0f * kVisibleMargin};
}

Rectangle BuildVisibleWorldBounds(const Camera2D& camera) {
    return BuildVisibleWorldBounds(camera, GetScreenWidth(), GetScreenHeight());
}

// Tests the square around the point, not the circle, so something near a corner may pass without
// overlapping. Touching edges count as visible.
bool IsVisiblePoint(const Rectangle& rect, Vector2 point, float radius) {
    return rect.x <= point.x + radius && point.x - radius <= rect.x + rect.width && rect.y <= point.y + radius &&
           point.y - radius <= rect.y + rect.height;
}

// Touching edges count as an intersection here too. Width and height are expected not to be
// negative.
bool IntersectsBounds(const Rectangle& rect, float x, float y, float width, float height) {
    return rect.x <= x + width && x <= rect.x + rect.width && rect.y <= y + height && y <= rect.y + rect.height;
}

// Returns the previous setting so that a test can restore it afterwards.
bool SetFloraPointLightingForTesting(bool enabled) {
    const bool previous = floraPointLighting;
    floraPointLighting = enabled;
    return previous;
}

bool FloraPointLightingForTesting() { return floraPointLighting; }

// Drops the caches that recognise a map by address, size and revision, since a new arena can match
// the old one in these. The terrain cache object itself is kept and just emptied, and
// state.vectorMap is not touched.
void ResetWorldFrameMapCaches(RenderState& state) {
    ResetWorldAbyss();
    if (state.terrainCache) state.terrainCache->Clear();
    // A new map may land at the old one's addresses with its revision and size.
    state.specialTileKey = SpecialTileCacheKey{};
}

// The order matters: the brazier visual is chosen before anything reads the prepared one, and the
// vegetation reactions are computed before the seeds and petals that take their result.
void PrepareWorldScene(WorldFrameContext& context, RenderState& state) {
    const core::GameState& game = *context.game;
    // Bound before context.visual is replaced, so it still refers to the map's own visual. The
    // liquids below are prepared from it.
    const application::MapVisual& own = *context.visual;
    {
        static CpuScopeSite site{"prepare.brazier_resolve"};
        CpuScope scope(site);
        // The braziers' visual replaces the map's for the rest of the frame.
        MapVisualRenderState& visualState = TerrainState(state).visualState;
        // The context is changed in place, so RenderWorldScene must be given this same context to
        // draw the visual that was prepared.
        context.visual = &ResolveBrazierVisual(visualState, game.map, *context.visual);
        SetBrazierFrameTime(visualState, context.sceneTime);
    }
    const application::MapVisual& prepared = *context.visual;
    // The assignment below copies the HUD's loadouts as a whole; this check ties the array's
    // length to the player limit at compile time.
    static_assert(std::tuple_size_v<decltype(state.loadouts)> == static_cast<size_t>(core::kMaxPlayers));
    state.loadouts = context.hud->loadouts;
    {
        static CpuScopeSite site{"prepare.projectile_effects"};
        CpuScope scope(site);
        UpdateProjectileEffects(game, context.frameStep, context.localPlayer, context.localPosition, state);
    }
    // Shockwaves and trails are prepared with the shaken camera, not state.camera, because the
    // scene is drawn through the shaken one.
    const Camera2D shaken = ShakenCamera(state, context.sceneTime);
    {
        static CpuScopeSite site{"prepare.shockwaves"};
        CpuScope scope(site);
        PrepareExplosionShockwaves(state, shaken);
    }
    {
        static CpuScopeSite site{"prepare.neon_trails"};
        CpuScope scope(site);
        PreparePlayerNeonTrailFrame(context.world, context.localPlayer, state, BuildVisibleWorldBounds(shaken),
                                    context.frameStep, *context.hud, RoundWinner(game.roundOver, game.winnerId));
    }
    // The timed part runs from here to the liquids, so the cost of a terrain conversion is
    // included in mapPreparationMs.
    const Clock::time_point mapStart = Clock::now();
    {
        static CpuScopeSite site{"prepare.vector_map"};
        CpuScope scope(site);
        // The first Resolve after a map change converts the tiles; the later calls in this frame
        // find the same key and get the held conversion back. In vector mode it returns the map
        // itself.
        PrepareVectorMap(TerrainState(state), TerrainCache(state).Resolve(game.map), prepared);
    }
    {
        static CpuScopeSite site{"prepare.vegetation_reactions"};
        CpuScope scope(site);
        const MapVisualRenderState& visualState = TerrainState(state).visualState;
        // Reads the accents and moss anchors from the visual state, so it has to follow
        // PrepareVectorMap, which is handed that state to bring up to date. The generation
        // signature goes along with them.
        PrepareVegetationReactions(state.vegetationReactions, game, prepared, VegetationAccentsView(visualState),
                                   context.sceneTime, context.frameStep, state.quality.particlesEnabled,
                                   VegetationGenerationSignature(visualState), &VegetationMossAnchorsView(visualState));
    }
    {
        static CpuScopeSite site{"prepare.flora_seeds"};
        CpuScope scope(site);
        UpdateFloraSeeds(TerrainState(state).visualState, context.world, context.sceneTime,
                         state.quality.particlesEnabled, VegetationReactionFrame(state.vegetationReactions));
    }
    {
        static CpuScopeSite site{"prepare.sakura"};
        CpuScope scope(site);
        // Puts the players' pushes in force for this block alone; the scope ends with it.
        const ScopedVegetationInteraction interaction(VegetationReactionFrame(state.vegetationReactions));
        PrepareSakuraPetals(TerrainState(state).visualState, TerrainCache(state).Resolve(game.map), prepared,
                            context.sceneTime, state.quality.particlesEnabled, &game,
                            VegetationReactionFrame(state.vegetationReactions));
    }
    {
        static CpuScopeSite site{"prepare.level_liquids"};
        CpuScope scope(site);
        // Takes the map's own visual, where the calls above take the prepared one.
        PrepareLevelLiquids(TerrainCache(state).Resolve(game.map), own, context.sceneTime, &game);
    }
    state.mapPreparationMs = MillisecondsSince(mapStart);
}

// Expects PrepareWorldScene to have run for this frame. The passes paint over one another, so
// their order decides what covers what: background, terrain, terrain decor and plants, foreground
// decor, world-space passes, and last the foreground dust and ambience.
void RenderWorldScene(const WorldFrameContext& context, RenderState& state) {
    const LivingWorldRules& rules = LivingRules();
    const application::MapVisual& sceneVisual = *context.visual;
    // The braziers' flying flame fragments are particles too.
    BrazierSceneState* braziers = TerrainState(state).visualState.brazierScene.get();
    // Comparing addresses tells whether the preparation put the brazier visual in place; a brazier
    // state that is not in use this frame is left alone.
    if (braziers != nullptr && &sceneVisual == &braziers->visual) {
        braziers->fragmentsEnabled = state.quality.particlesEnabled;
    }
    const Camera2D camera = ShakenCamera(state, context.sceneTime);
    const Rectangle visible = BuildVisibleWorldBounds(camera);
    // Foliage drawn in the passes below bends under the players' pushes.
    const ScopedVegetationInteraction interaction(VegetationReactionFrame(state.vegetationReactions));

    // Built once and handed to the terrain, the dust and the vegetation lighting, so that they
    // agree on the lights of the frame.
    PointLightData lights;
    {
        static CpuScopeSite site{"scene.lights_build"};
        CpuScope scope(site);
        lights = BuildPointLights(*context.game, state, visible, context.localPlayer, context.sceneTime);
    }
    // A negative count would turn into a huge number as uint64_t, so it is raised to 0 first.
    TerrainState(state).visualState.tally.pointLights += static_cast<uint64_t>(std::max(0, lights.count));
    ++TerrainState(state).visualState.tally.frames;
    TerrainState(state).lightShadowSize = static_cast<int32_t>(state.quality.shadowMapSize);
    // The background decor is lit by the frame's point lights only when their
    // occlusion is known; every pass after the map pass sees them.
    TerrainState(state).visualState.vegetationLightingFrame = VegetationLightingFrame{};
    // With plant lighting off or no lights, the empty lighting frame set above stays in force
    // through the background decor.
    if (rules.plantLighting && lights.count > 0) {
        static CpuScopeSite site{"scene.point_occlusion"};
        CpuScope scope(site);
        RenderGpuScope gpu(kGpuPointOcclusion);
        PreparePointOcclusionGpu(TerrainState(state), camera, visible, lights, true);
        FillVegetationLightingFrame(TerrainState(state), lights);
    }
    // The dust task reads the scene's map and visual: it is joined on every
    // way out of this function.
    MapVisualRenderState& dustState = TerrainState(state).visualState;
    // Declared after lights and therefore destroyed before it, so the lights handed to the launch
    // below are still alive when the task is joined.
    LivingWorldDustFrame dustFrame(dustState);
    LivingWorldStats livingStats;
    {
        static CpuScopeSite site{"scene.population"};
        CpuScope scope(site);
        // The count lives on the frame floor above; the measured frame's start hands it down.
        if (state.debug.countPopulation != nullptr) state.debug.countPopulation(state, *context.game, sceneVisual, camera);
    }
    {
        static CpuScopeSite site{"scene.dust_launch"};
        CpuScope scope(site);
        // Particles switched off give a budget of 0, and the launch is still made. A negative
        // limit in the rules is raised to 0, as it would wrap to a huge unsigned budget.
        const uint32_t budget =
            state.quality.particlesEnabled ? static_cast<uint32_t>(std::max(0, rules.dustMaxVisible)) : 0u;
        // The cache keeps its accents until the next preparation, after the dust task is joined.
        LaunchLivingWorldDust(TerrainCache(state).Resolve(context.game->map), sceneVisual,
                              VegetationAccentsView(TerrainState(state).visualState), camera, context.sceneTime,
                              lights, budget, dustState);
    }
    {
        // Capture scopes enclose a group of passes, and the CPU and GPU scopes inside time the
        // single ones. Moving a pass out of its block changes which slot its cost is counted in.
        RenderCaptureScope capture(state.renderCapture, kCaptureBackground);
        {
            static CpuScopeSite site{"scene.map_background"};
            CpuScope scope(site);
            DrawMapBackground(TerrainState(state).visualState, sceneVisual);
        }
        {
            static CpuScopeSite site{"scene.decor_background"};
            CpuScope scope(site);
            RenderGpuScope gpu(kGpuBackgroundDecor);
            DrawMapDecor(TerrainState(state).visualState, sceneVisual, camera, application::LayerPlane::Background,
                         context.sceneTime, false);
        }
        {
            static CpuScopeSite site{"scene.static_halo"};
            CpuScope scope(site);
            // Drawn before the map pass, so the terrain covers the halo and it shows behind solid
            // ground.
            DrawStaticMapHalo(TerrainState(state), camera);
        }
        {
            static CpuScopeSite site{"scene.dust_background"};
            CpuScope scope(site);
            SubmitLightDustStage(dustState, application::LayerPlane::Background);
        }
    }
    {
        RenderCaptureScope capture(state.renderCapture, kCaptureMapPass);
        static CpuScopeSite site{"scene.map_pass"};
        CpuScope scope(site);
        RenderMapPass(state, camera, context.sceneTime, visible, lights);
    }
    // Filled again without the condition used earlier, so the decor and plants after the map pass
    // get the point lights even where the background decor went without.
    FillVegetationLightingFrame(TerrainState(state), lights);
    {
        static CpuScopeSite site{"scene.contact_shadows"};
        CpuScope scope(site);
        // Placed between the terrain and its decor: the shadows lie on the ground, and plants and
        // terrain decor are drawn over them.
        DrawRobotContactShadows(TerrainCache(state).Resolve(context.game->map), context.world, camera, visible,
                                livingStats);
    }
    {
        RenderCaptureScope capture(state.renderCapture, kCaptureTerrainLayers);
        {
            static CpuScopeSite site{"scene.decor_terrain"};
            CpuScope scope(site);
            RenderGpuScope gpu(kGpuTerrainDecor);
            DrawMapDecor(TerrainState(state).visualState, sceneVisual, camera, application::LayerPlane::Terrain,
                         context.sceneTime, false);
        }
        {
            static CpuScopeSite site{"scene.flora"};
            CpuScope scope(site);
            RenderGpuScope gpu(kGpuFlora);
            DrawFlora(TerrainState(state).visualState, camera, visible, context.sceneTime,
                      state.quality.particlesEnabled);
        }
        {
            static CpuScopeSite site{"scene.sakura_petals"};
            CpuScope scope(site);
            DrawSakuraPetals(TerrainState(state).visualState, camera, visible);
        }
        {
            static CpuScopeSite site{"scene.spores"};
            CpuScope scope(site);
            SubmitVegetationSporesStage(dustState);
        }
        {
            static CpuScopeSite site{"scene.dust_terrain"};
            CpuScope scope(site);
            RenderGpuScope gpu(kGpuTerrainDust);
            SubmitLightDustStage(dustState, application::LayerPlane::Terrain);
        }
        {
            static CpuScopeSite site{"scene.special_tiles"};
            CpuScope scope(site);
            // Draws nothing: it brings the portal and death surface marker lists in the state up
            // to date before the world-space passes receive that state. It scans the game's own
            // map, not the vector conversion, and specialTileKey is what ResetWorldFrameMapCaches
            // clears to force a new scan.
            ScanSpecialTileMarkers(context.game->map, state.portalMarkers, state.deathSurfaceMarkers,
                                   state.specialTileKey);
        }
        {
            static CpuScopeSite site{"scene.decor_foreground"};
            CpuScope scope(site);
            RenderGpuScope gpu(kGpuForegroundDecor);
            DrawMapDecor(TerrainState(state).visualState, sceneVisual, camera, application::LayerPlane::Foreground,
                         context.sceneTime, false);
        }
    }
    {
        static CpuScopeSite site{"scene.world_space"};
        CpuScope scope(site);
        RenderGpuScope gpu(kGpuWorldSpace);
        // Maps the sine from -1..1 to 0..1: the pulse is 0.5 at scene time 0 and peaks at 1 about
        // 0.13 seconds later.
        const float pulse = 0.5f + 0.5f * std::sin(kBloomPulseRate * context.sceneTime);
        RenderWorldSpacePasses(context, state, camera, pulse, visible);
    }
    {
        static CpuScopeSite site{"scene.dust_foreground"};
        CpuScope scope(site);
        SubmitLightDustStage(dustState, application::LayerPlane::Foreground);
    }
    // Both conditions are needed: with the dust disabled by the rules, a map with this ambience
    // keeps its ordinary ambient particles. With particles off neither is drawn, since the dust
    // budget is 0 as well.
    const bool dustReplacesAmbience = rules.dustEnabled && sceneVisual.ambience == kDustAmbience;
    if (state.quality.particlesEnabled && !dustReplacesAmbience) {
        static CpuScopeSite site{"scene.ambient"};
        CpuScope scope(site);
        DrawMapAmbient(sceneVisual, camera, context.sceneTime, &TerrainState(state).visualState);
    }
}

}  // namespace infra::render_internal
