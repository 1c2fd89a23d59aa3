#include "infra/frame/arena_preparation.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "application/client/view/hud_state.h"
#include "application/i18n.h"
#include "application/static_map_lights.h"
#include "infra/draw/hud_text.h"
#include "infra/draw/ui_shaders.h"
#include "infra/frame/draw_world.h"
#include "infra/frame/renderer.h"
#include "infra/render/effects/projectile_effects.h"
#include "infra/render/flora/gl/flora_drawing.h"
#include "infra/render/level_liquids/level_liquids.h"
#include "infra/render/particles/debris_pool.h"
#include "infra/render/players/player_neon_trails.h"
#include "infra/render/terrain/halo_cache.h"
#include "infra/render/terrain/halo_composition.h"
#include "infra/render/terrain/point_light_gpu.h"
#include "infra/render/terrain/scene_preparation.h"
#include "infra/render/terrain/static_map_lights.h"
#include "infra/render/terrain/static_relief.h"
#include "infra/render/terrain/stone_residency.h"
#include "infra/render/terrain/terrain_batch.h"
#include "infra/render/terrain/vegetation_reaction_effects.h"
#include "infra/render/terrain/vector_map.h"
#include "infra/render/terrain/vector_map_state.h"
#include "infra/render/world/game_camera.h"
#include "infra/render/world/post_process.h"
#include "infra/render/world/world_frame.h"
#include "infra/render/world/world_scene.h"
#include "infra/render/world/world_target.h"
#include "infra/ui/hud/hud_driver.h"
#include "infra/ui/menus/home_cinema_screen.h"
#include "infra/ui/toolkit/hub_art.h"
#include "raylib_core/rlgl.h"

namespace infra {
namespace {

constexpr char kPreparationTitle[] = "PRÉPARATION DE L’ARÈNE";

std::string gamePreparationGpuError;
bool gamePreparationGpuPending = false;


// Ends a frame drawn inside one of the game loop's steps: the window's
// events stay queued for the loop's own frame, which reads them, so a key
// pressed while the arena is prepared is not taken by a frame nobody reads.
void EndLoadingFrame() {
    ZelmoranHoldInputEvents(1);
    EndDrawing();
    ZelmoranHoldInputEvents(0);
}

struct MapLightKinds {
    bool halo = false;
    bool relief = false;
};

MapLightKinds DrawableLightKinds(const render_internal::VectorMapRenderState& map) {
    MapLightKinds kinds;
    if (!map.staticLights) return kinds;
    for (const application::StaticLightSource& light : map.staticLights->field.sources) {
        if (!application::IsDrawableStaticLight(light)) continue;
        kinds.halo = kinds.halo || light.type == application::MapLightType::Halo;
        kinds.relief = kinds.relief || light.type == application::MapLightType::Relief;
    }
    return kinds;
}

// The warm-up frame: the map's GPU products drawn once for the view, the
// frame flushed and read back, which waits for the GPU to finish it.
std::string DrawWarmUpFrame(render_internal::RenderState& state) {
    render_internal::CentreWorldCamera(state);
    BeginDrawing();
    render_internal::SyncPostProcessPipeline(state);
    render_internal::EnsureWorldTarget(state);
    render_internal::BeginScenePass(state, false);
    render_internal::WarmUpFindings findings;
    if (state.vectorMap) {
        render_internal::VectorMapRenderState& map = *state.vectorMap;
        // The light surfaces first, so the terrain batch warms the programs
        // that draw with them.
        render_internal::PrepareExactHaloSurface(map, state.camera);
        render_internal::PrepareStaticReliefGpu(map, state.camera);
        findings.occlusionReady = render_internal::WarmPointOcclusionGpu(map);
        render_internal::WarmTerrainBatch(map, state.camera);
    }
    render_internal::EndScenePass(state);
    if (state.vectorMap) {
        const render_internal::VectorMapRenderState& map = *state.vectorMap;
        const MapLightKinds kinds = DrawableLightKinds(map);
        const bool halo = kinds.halo;
        const bool relief = kinds.relief;
        findings.haloSurfaceMissing = halo && !render_internal::ExactHaloReady(map);
        findings.reliefSurfaceMissing = relief && !render_internal::StaticReliefReady(map);
    }
    rlDrawRenderBatchActive();
    Image screen = LoadImageFromScreen();
    findings.readBackEmpty = screen.data == nullptr;
    UnloadImage(screen);
    render_internal::DrawArenaPreparationScreen(render_internal::kArenaFinishingStatus);
    EndLoadingFrame();
    return render_internal::WarmUpErrorText(findings);
}

// The programs a match frame would otherwise link on first use, linked after
// the warm-up frame a few per poll: each case is one small link, and the
// scene steps' counts are kept so the loading screen's figures go on rising.
// Linked behind the loading screen, no frame of play waits for a program's
// first link.
struct ProgramWarmUp {
    bool queued = false;
    std::vector<std::function<void(render_internal::RenderState&)>> cases;
    size_t next = 0;
    application::client::GamePreparation scene;
    // The session's state as PrepareGame was given it, for the blast scene.
    const core::GameState* game = nullptr;
    const application::MapVisual* visual = nullptr;
    int localPlayer = 0;
};
ProgramWarmUp programWarmUp;

// Where the blast scene's grenade bursts and the way it flies there: where a
// shot from the middle of the view meets a wall or floor, as a player's first
// shot from the spawn would; the view's middle, flying down, when no shot
// along the axes and diagonals meets anything within the view.
struct BlastShot {
    core::Vec2 at{};
    core::Vec2 heading{0.0f, 1.0f};
};

BlastShot BlastSceneShot(const core::GameMap& map, const Rectangle& view) {
    const core::Vec2 from{view.x + view.width * 0.5f, view.y + view.height * 0.5f};
    const float reach = 0.4f * std::min(view.width, view.height);
    constexpr float kDiagonal = 0.70710678f;
    const core::Vec2 headings[] = {{-1.0f, 0.0f},          {1.0f, 0.0f},          {0.0f, 1.0f},
                                   {-kDiagonal, kDiagonal}, {kDiagonal, kDiagonal}, {0.0f, -1.0f}};
    for (const core::Vec2 heading : headings) {
        core::Vec2 hit{};
        if (map.IntersectLine(from, {from.x + heading.x * reach, from.y + heading.y * reach}, &hit, nullptr) != 0) {
            return BlastShot{hit, heading};
        }
    }
    return BlastShot{from, {0.0f, 1.0f}};
}

// The next frames that draw the terrain, the static halo and the flora also
// draw them with every program and texture they can meet in play (false: not
// any more).
void WarmDrawsInNextFrames(render_internal::VectorMapRenderState& map, bool draw) {
    render_internal::DrawTerrainBatchWarmCasesNextFrame(map, draw);
    render_internal::DrawHaloCopiesInNextFrame(map, draw);
    render_internal::DrawFloraWarmPaintsInNextFrame(map.visualState, draw);
}

// Frames of one grenade of the local player's, from its flight to the end of
// its blast, drawn off screen behind the loading screen once the map's GPU
// products are ready. The software rasterisers make a variant of a program
// for each new pairing with textures and state on its first draw, and
// Vulkan a pipeline, which stalled the first blast of a session: the
// grenade and its trail, the magazine's reload, the blast's light on the
// terrain, its chips, scorch and falling leaves, the shock wave and the
// composite's kick are all drawn here first. The render entry points read a
// game state, and a copy of the map would rebuild everything its storage
// keys, so the session's own state lends its projectile and marker lists and
// the shooter's magazine for these frames (this thread alone touches it) and
// has them back before the poll returns; the effects they started are
// forgotten and no sound is heard.
void DrawBlastScene(render_internal::RenderState& render, const ProgramWarmUp& w) {
    if (w.game == nullptr || w.visual == nullptr || !IsWindowReady()) return;
    core::GameState& game = const_cast<core::GameState&>(*w.game);
    const auto projectiles = game.projectiles;
    const auto explosions = game.explosions;
    // The shooter's own robot and magazine as a shot leaves them: one grenade
    // gone, the reload under way, which the HUD draws with a paint of its own.
    core::PlayerStateComponent* shooter = game.world ? game.world->TryGetMutablePlayerState(w.localPlayer) : nullptr;
    const core::PlayerStateComponent before = shooter != nullptr ? *shooter : core::PlayerStateComponent{};
    if (shooter != nullptr) {
        shooter->ammo = std::max(0, shooter->ammo - 1);
        shooter->reloadTimer = 1.0f;
        shooter->fireCooldown = 0.25f;
        ++shooter->shotSerial;
    }
    // The world's census counts what the player was shown, not these frames.
    const render_internal::WorldPassTally tally =
        render.vectorMap ? render.vectorMap->visualState.tally : render_internal::WorldPassTally{};
    const float frameStep = render.frameStep;
    render_internal::HoldProjectileSounds(true);
    render_internal::ResetWorldMoment(render);
    render_internal::CentreWorldCamera(render);
    const application::client::HudState hud{};
    BlastShot shot;
    constexpr int kFlight = 2, kFrames = 5;
    constexpr float kStep = 1.0f / 20.0f;
    constexpr float kSpeed = 600.0f;
    for (int frame = 0; frame < kFrames; ++frame) {
        render.frameStep = frame == 0 ? 0.0f : kStep;
        render_internal::WorldFrameContext context =
            render_internal::BuildWorldFrameContext(game, *w.visual, w.localPlayer, hud, nullptr, render);
        context.worldMarkers = render_internal::DrawScreensInWorld;
        render_internal::UpdateGameCamera(render, context);
        if (frame == 0) shot = BlastSceneShot(game.map, render_internal::BuildVisibleWorldBounds(render.camera));
        game.projectiles = projectiles;
        game.explosions = explosions;
        if (frame < kFlight) {
            // The last flight frame stands one step short of the surface.
            core::ProjectileSnapshot& grenade = game.projectiles[0];
            const float before = kSpeed * kStep * static_cast<float>(kFlight - frame);
            grenade.position = {shot.at.x - shot.heading.x * before, shot.at.y - shot.heading.y * before};
            grenade.velocity = {shot.heading.x * kSpeed, shot.heading.y * kSpeed};
            grenade.lifeTime = 1.0f;
            grenade.ownerId = w.localPlayer;
            grenade.serial = -1;
            grenade.active = true;
        } else {
            core::ExplosionMarker& marker = game.explosions[0];
            marker.position = shot.at;
            marker.timeLeft = std::max(0.0f, 0.3f - kStep * static_cast<float>(frame - kFlight));
            marker.ownerId = w.localPlayer;
            marker.active = marker.timeLeft > 0.0f;
        }
        // From the blast's first frame the terrain is also drawn with every
        // program and kind of texture the arena's terrain can draw with, the
        // background halo's copies over nothing, and the flora with its
        // textures, in the blast's light, each once.
        if (frame == kFlight && render.vectorMap) WarmDrawsInNextFrames(*render.vectorMap, true);
        BeginDrawing();
        render_internal::PrepareWorldScene(context, render);
        render_internal::SyncPostProcessPipeline(render);
        render_internal::EnsureWorldTarget(render);
        if (context.visual->customBackground) ClearBackground(BLACK);
        render_internal::BeginScenePass(render, !context.visual->customBackground);
        render_internal::RenderWorldScene(context, render);
        render_internal::EndScenePass(render);
        render_internal::CompositeScenePass(render, true);
        ui::DrawHud(game, w.localPlayer, hud);
        render_internal::DrawArenaPreparationScreen(render_internal::kArenaFinishingStatus);
        EndLoadingFrame();
    }
    // What these frames did not draw is taken back: no frame of play draws it.
    if (render.vectorMap) WarmDrawsInNextFrames(*render.vectorMap, false);
    game.projectiles = projectiles;
    game.explosions = explosions;
    if (shooter != nullptr) *shooter = before;
    render.frameStep = frameStep;
    render_internal::ResetWorldMoment(render);
    render_internal::ForgetVegetationReactions(render.vegetationReactions);
    if (render.vectorMap) render.vectorMap->visualState.tally = tally;
    render_internal::HoldProjectileSounds(false);
}

void QueueMatchPrograms(render_internal::RenderState& state) {
    ProgramWarmUp& w = programWarmUp;
    w.cases.clear();
    w.next = 0;
    w.queued = true;
    w.cases.push_back([](render_internal::RenderState&) { ui::WarmAimReticle(); });
    w.cases.push_back([](render_internal::RenderState&) { ui::detail::SdfTextShaderReady(); });
    for (int i = 0; i < render_internal::CompositeVariantCount(); ++i) {
        w.cases.push_back([i](render_internal::RenderState& s) { render_internal::WarmCompositeVariant(s, i); });
    }
    if (state.vectorMap) {
        w.cases.push_back([](render_internal::RenderState& s) {
            if (s.vectorMap) render_internal::WarmPointDiskProgram(*s.vectorMap);
        });
        w.cases.push_back([](render_internal::RenderState& s) {
            if (s.vectorMap) render_internal::WarmHaloBlitPrograms(*s.vectorMap);
        });
        const auto terrainCases = render_internal::TerrainBatchWarmCases(*state.vectorMap);
        for (const render_internal::TerrainBatchWarmCase& c : terrainCases) {
            w.cases.push_back([c](render_internal::RenderState& s) {
                if (s.vectorMap) render_internal::WarmTerrainBatchCase(*s.vectorMap, c);
            });
        }
    }
    // Last, with every program linked: the frames draw with them all.
    if (w.game != nullptr) w.cases.push_back([](render_internal::RenderState& s) { DrawBlastScene(s, programWarmUp); });
}

// Runs the next cases, at most `kProgramsPerPreparationPoll` programs' worth.
void RunQueuedPrograms(render_internal::RenderState& state) {
    ProgramWarmUp& w = programWarmUp;
    const unsigned long long start = ZelmoranProgramLinks();
    while (w.next < w.cases.size() && ZelmoranProgramLinks() - start < render_internal::kProgramsPerPreparationPoll) {
        w.cases[w.next++](state);
    }
}

application::client::GamePreparation WithQueuedPrograms(application::client::GamePreparation result) {
    const ProgramWarmUp& w = programWarmUp;
    result.total += static_cast<uint32_t>(w.cases.size());
    result.done += static_cast<uint32_t>(w.next);
    return result;
}

void ForgetQueuedPrograms() { programWarmUp = ProgramWarmUp{}; }

// A given-up preparation lets the world draw with what is ready: the terrain
// drawing requests missing pages of the plan itself. A finished one keeps
// its fixed set for the match.
void UsePreparedStone() {
    render_internal::RenderState& render = render_internal::GetRenderState();
    if (!render.vectorMap || !render.vectorMap->visualState.stoneTextures) return;
    render.vectorMap->visualState.stoneTextures->UsePreparedResources();
}

// A halo cache or occupancy grid that failed in the last arena starts over
// with the new one.
void RetryFailedLightPasses(render_internal::VectorMapRenderState& map) {
    if (!map.staticLights) return;
    render_internal::StaticMapLightRenderState& lights = *map.staticLights;
    if (!render_internal::HaloGpuCacheError(map).empty()) {
        lights.exactHalo.haloCache.reset();
        lights.exactHalo.valid = false;
        lights.exactHalo.backgroundValid = false;
        if (lights.relief) lights.relief->valid = false;
    }
    if (render_internal::PointOcclusionGpuFailed(map)) lights.pointLights.reset();
}

}  // namespace

void PrepareGame(const core::GameState& state, const application::MapVisual& visual, int localPlayer) {
    render_internal::RenderState& render = render_internal::GetRenderState();
    ui::home::LeaveCinema();
    gamePreparationGpuError.clear();
    gamePreparationGpuPending = true;
    ForgetQueuedPrograms();
    programWarmUp.game = &state;
    programWarmUp.visual = &visual;
    programWarmUp.localPlayer = localPlayer;
    // A new map that reuses the old storage and revision must still be rebuilt.
    if (render.vectorMap) {
        render_internal::ForgetVectorMapHints(*render.vectorMap);
        RetryFailedLightPasses(*render.vectorMap);
    }
    render_internal::ResetWorldFrameMapCaches(render);
    const float frameStep = render.frameStep;
    render.frameStep = 0.0f;  // nothing in this frame advances effect time
    render_internal::ResetWorldMoment(render);
    render_internal::CentreWorldCamera(render);

    // One whole scene of the new map off screen starts every per-map build.
    const application::client::HudState hud{};
    render_internal::WorldFrameContext context =
        render_internal::BuildWorldFrameContext(state, visual, localPlayer, hud, nullptr, render);
    context.worldMarkers = render_internal::DrawScreensInWorld;
    render_internal::UpdateGameCamera(render, context);
    BeginDrawing();
    render_internal::PrepareWorldScene(context, render);
    render_internal::SizeHaloMasks(render);
    if (render.vectorMap) render_internal::BeginStonePreparation(*render.vectorMap);
    render_internal::SyncPostProcessPipeline(render);
    render_internal::EnsureWorldTarget(render);
    if (visual.customBackground) ClearBackground(BLACK);
    render_internal::BeginScenePass(render, !visual.customBackground);
    render_internal::RenderWorldScene(context, render);
    render_internal::EndScenePass(render);
    // Both optional passes run in this composite whenever their switches allow.
    const float kick = render.explosionAberration;
    const float blur = render.speedBlurStrength;
    render.explosionAberration = 1.0f;
    render.speedBlurStrength = 0.01f;
    render_internal::CompositeScenePass(render, true);
    render.explosionAberration = kick;
    render.speedBlurStrength = blur;
    // The HUD as the match opens, and with the scoreboard, links the paint
    // sets those frames draw with; the loading screen covers them.
    ui::DrawHud(state, localPlayer, hud);
    application::client::HudState scoreboard{};
    scoreboard.scoreboardVisible = true;
    ui::DrawHud(state, localPlayer, scoreboard);
    render_internal::DrawArenaPreparationScreen(render_internal::kArenaLoadingStatus);
    EndLoadingFrame();
    render.frameStep = frameStep;
}

application::client::GamePreparation PollGamePreparation() {
    application::client::GamePreparation result;
    render_internal::RenderState& render = render_internal::GetRenderState();
    if (programWarmUp.queued) {
        if (gamePreparationGpuPending && IsWindowReady()) RunQueuedPrograms(render);
        if (programWarmUp.next >= programWarmUp.cases.size()) gamePreparationGpuPending = false;
        result = WithQueuedPrograms(programWarmUp.scene);
        if (!gamePreparationGpuError.empty()) result.error = gamePreparationGpuError;
        return result;
    }
    // Only a preparation under way has steps to advance, and they upload to the GPU, which needs the window.
    if (gamePreparationGpuPending && render.vectorMap && IsWindowReady()) {
        result = render_internal::PollScenePreparation(*render.vectorMap);
    }
    if (!gamePreparationGpuError.empty()) {
        result.error = gamePreparationGpuError;
        return result;
    }
    if (!result.error.empty() || result.done != result.total || !gamePreparationGpuPending || !IsWindowReady()) {
        return result;
    }
    result.error = DrawWarmUpFrame(render_internal::GetRenderState());
    gamePreparationGpuError = result.error;
    if (!result.error.empty()) {
        gamePreparationGpuPending = false;
        return result;
    }
    // The programs follow from the next poll on: this one drew the warm-up frame.
    programWarmUp.scene = result;
    QueueMatchPrograms(render);
    if (programWarmUp.cases.empty()) gamePreparationGpuPending = false;
    return WithQueuedPrograms(result);
}

void CancelGamePreparation() {
    gamePreparationGpuError.clear();
    gamePreparationGpuPending = false;
    ForgetQueuedPrograms();
    UsePreparedStone();
}

namespace render_internal {

void ResetWorldMoment(RenderState& state) {
    ResetLevelLiquids();
    // The match effects that exist so far; the debris pool keeps its capacity.
    for (vedav::Animation& animation : state.playerAnimations) animation = vedav::Animation{};
    for (PlayerEffectMemory& memory : state.playerEffects) memory = PlayerEffectMemory{};
    ClearDebrisPool(state);
    ResetPlayerNeonTrails(state.neonTrails);
    state.neonTrailsActive = false;
    ResetProjectileEffects(state);
    if (state.vectorMap) state.vectorMap->scorchCount = 0;
    state.post.shockwaveCount = 0;
    state.post.shockwaves = {};
    state.explosionAberration = 0.0f;
    // The first frame of the match starts a fresh camera history.
    state.shakeAmplitude = 0.0f;
    state.shakeHold = 0.0f;
    state.cameraHistory = CameraHistory{};
}

void ClearArenaPreparation() {
    gamePreparationGpuError.clear();
    gamePreparationGpuPending = false;
    ForgetQueuedPrograms();
}

void DrawArenaPreparationScreen(const char* status) {
    if (TutorialLoadingBlack()) {
        ClearBackground(BLACK);
        return;
    }
    DrawConnectionPanel(application::client::i18n::Translate(status), kPreparationTitle);
    ui::DrawMenuCursor();
}

bool ArenaWarmUpPending() { return gamePreparationGpuPending; }
const std::string& ArenaWarmUpError() { return gamePreparationGpuError; }

bool CountsAsStaticLight(float x, float y, float radius, float intensity, uint8_t activeMark, bool enabled,
                         uint8_t type) {
    application::MapLight light;
    light.position = {x, y};
    light.radius = radius;
    light.intensity = intensity;
    light.color = 0xFFFFFF00u | activeMark;
    light.enabled = enabled;
    light.type = static_cast<application::MapLightType>(type);
    return application::IsDrawableStaticLight(light);
}

std::string WarmUpErrorText(const WarmUpFindings& findings) {
    std::string error;
    if (!findings.occlusionReady) error = kOcclusionWarmUpError;
    if (findings.haloSurfaceMissing) error = kHaloSurfaceError;
    if (findings.reliefSurfaceMissing) error = kReliefSurfaceError;
    if (findings.readBackEmpty && error.empty()) error = kSynchronizationError;
    return error;
}

}  // namespace render_internal

}  // namespace infra
