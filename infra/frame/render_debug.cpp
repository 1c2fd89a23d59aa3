/*
 * Measures a frame between two calls and hands the result to the diagnostics overlay.
 * BeginRenderDebug resets the per-frame part of `state.debug` and notes the counters' starting
 * values, the drawing in between adds its own figures there, and PublishRenderDebug takes the
 * differences, adds memory and timing figures and copies the finished snapshot to `published`. The
 * frame index comes from the last publication, and requests for history or timing last until the
 * next one. The viewport and byte-count helpers below keep no state of their own.
 */
#include "infra/frame/render_debug.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "infra/draw/hud_batch.h"
#include "infra/frame/renderer.h"
#include "infra/frame/scene_population.h"
#include "infra/render/players/player_neon_trails.h"
#include "infra/render/stone_cache/stone_texture_cache.h"
#include "infra/render/terrain/decor_batch.h"
#include "infra/render/terrain/decor_lighting.h"
#include "infra/render/terrain/halo_cache.h"
#include "infra/render/terrain/map_drawings.h"
#include "infra/render/terrain/point_light_gpu.h"
#include "infra/render/terrain/static_map_lights.h"
#include "infra/render/terrain/static_relief.h"
#include "infra/render/terrain/terrain_batch.h"
#include "infra/render/terrain/terrain_daylight.h"
#include "infra/render/terrain/vector_map_state.h"
#include "infra/render/vegetation/vegetation_report.h"

namespace infra {
namespace {

constexpr uint64_t kStoneBudget = 268435456;      // 256 MiB
constexpr uint64_t kAchievementBudget = 8388608;  // 8 MiB
constexpr float kDegreesToRadians = 0.017453292f;

// Filled by position, so the order here must follow the order of the members in
// RenderDebugCounters.
application::client::RenderDebugCounters ToDebug(const RenderCounters& c) {
    return {c.valid, c.drawCalls, c.triangles, c.vertices, c.textureBinds, c.textureUploads};
}

// Benchmarks read the game's frames from outside: with ZELMORAN_FRAME_LOG
// naming a file, each published frame appends "frameMs cpuMs drawCalls
// triangles" to it, -1 for counters the back end does not give.
void AppendFrameLog(const application::client::RenderDebugSnapshot& frame) {
    // The variable is read once, at the first published frame; setting it later changes nothing.
    // The file then stays open for the rest of the process, and opening with "a" keeps the lines
    // of earlier runs.
    static std::FILE* const log = [] {
        const char* path = std::getenv("ZELMORAN_FRAME_LOG");
        return path != nullptr && path[0] != '\0' ? std::fopen(path, "a") : nullptr;
    }();
    // Null covers three cases alike: the variable is unset, it is empty, or the file could not be
    // opened.
    if (log == nullptr) return;
    const bool counted = frame.frameCounters.valid;
    std::fprintf(log, "%.3f %.3f %" PRId64 " %" PRId64 "\n", frame.frameMs, frame.cpuMs,
                 counted ? static_cast<int64_t>(frame.frameCounters.drawCalls) : int64_t{-1},
                 counted ? static_cast<int64_t>(frame.frameCounters.triangles) : int64_t{-1});
    // Flushed with each line, so that a program reading the file sees the frame at once and a
    // killed game loses nothing already published.
    std::fflush(log);
}

// A counter that went back (a cache was rebuilt) reports its current value.
uint64_t Since(uint64_t now, uint64_t start) { return now < start ? now : now - start; }

// The sums are gathered group by group first, and the table near the end turns them into rows. A
// row whose source does not exist is still listed with 0, so the overlay's rows keep their places
// from frame to frame.
void FillMemoryRows(const render_internal::RenderState& state, application::client::RenderDebugSnapshot& snapshot) {
    // Sources that do not exist yet contribute 0.
    uint64_t sceneTargets =
        state.worldTargetValid ? render_internal::TextureMipChainBytes(state.worldTarget.texture) : 0;
    if (state.post.blurTargetsReady) {
        sceneTargets += render_internal::TextureMipChainBytes(state.post.blurFirst.texture);
        sceneTargets += render_internal::TextureMipChainBytes(state.post.blurSecond.texture);
    }
    // The HUD batch has no row of its own: its bytes open the map's sum, so that row can stand
    // above 0 with no vector map loaded.
    uint64_t mapBytes = ui::GetHudBatchStats().gpuBytes;
    if (state.vectorMap) {
        const render_internal::VectorMapRenderState& map = *state.vectorMap;
        if (map.terrainBatch) mapBytes += render_internal::ReadTerrainBatchStats(map).gpuBytes;
        if (map.daylightGpu) mapBytes += render_internal::TerrainDaylightGpuBytes(*map.daylightGpu);
        for (const auto& [name, image] : map.visualState.images) {
            mapBytes += render_internal::TextureMipChainBytes(image.texture);
            mapBytes += render_internal::TextureMipChainBytes(image.normalMap);
        }
        if (map.visualState.drawingChunks) mapBytes += map.visualState.drawingChunks->bytes;
        for (const auto& [layer, mesh] : map.visualState.drawingMeshes) mapBytes += render_internal::MeshGeometryBytes(mesh);
        mapBytes += render_internal::GetDecorBatchStats(map.visualState).gpuBytes;
        const render_internal::VegetationStats vegetation = render_internal::GetVegetationStats(map.visualState);
        mapBytes += vegetation.cacheBytes + vegetation.contactScratchBytes;
    }
    uint64_t halos = 0, occlusion = 0, relief = 0;
    // The static lights hang from the map, so both pointers are tested. Their three sums have rows
    // of their own and stay out of `mapBytes`, which would otherwise count them twice.
    if (state.vectorMap && state.vectorMap->staticLights) {
        const render_internal::StaticMapLightRenderState& lights = *state.vectorMap->staticLights;
        halos = render_internal::TextureMipChainBytes(lights.exactHalo.target.texture) +
                render_internal::TextureMipChainBytes(lights.exactHalo.background.texture);
        if (lights.exactHalo.haloCache) {
            halos += lights.exactHalo.haloCache->visibilityBytes + lights.exactHalo.haloCache->coverageBytes;
        }
        if (lights.pointLights) occlusion = lights.pointLights->gpuBytes;
        if (lights.relief) relief = lights.relief->targetBytes;
    }
    uint64_t decorLight = 0;
    if (state.vectorMap) {
        const render_internal::DecorLightingStats light =
            render_internal::GetDecorLightingStats(state.vectorMap->visualState);
        decorLight = light.lightTextureBytes + light.shadowWorkBytes;
    }
    const uint64_t achievements = render_internal::TextureMipChainBytes(state.assets.mainMenu.achievementAtlas);
    const render_internal::StoneTextureCache* stones =
        state.vectorMap ? state.vectorMap->visualState.stoneTextures.get() : nullptr;
    // The last figure of a row is its budget in bytes; rows without a budget give 0.
    const application::client::RenderMemoryRow rows[] = {
        {"Pierres", stones != nullptr ? stones->Bytes() : 0, kStoneBudget},
        {"Trails joueurs", render_internal::NeonTrailGpuBytes(state.neonTrails), 0},
        {"Lumière décor", decorLight, 0},
        {"Halos", halos, 0},
        {"Occlusion", occlusion, 0},
        {"Relief", relief, 0},
        {"Cibles scène", sceneTargets, 0},
        {"Illustrations succès", achievements, kAchievementBudget},
        {"Carte textures/mesh", mapBytes, 0},
    };
    snapshot.memoryRowCount = 0;
    for (const application::client::RenderMemoryRow& row : rows) {
        // The snapshot holds a fixed number of rows. Rows beyond it are dropped from the end, so a
        // row added to the table needs kRenderMemoryRows to have room for it.
        if (snapshot.memoryRowCount == application::client::kRenderMemoryRows) break;
        snapshot.memory[snapshot.memoryRowCount++] = row;
    }
}

// The six pass times the overlay lists, and what each timing group spends
// outside its two measured parts.
void CopyTimingTables(const render_internal::RenderState& state, application::client::RenderDebugSnapshot& snapshot) {
    const render_internal::RenderDebugState& debug = state.debug;
    // BeginRenderDebug clears `timingValid`, so it is true here only if something set it during
    // the frame. Otherwise both tables keep the values they got when the snapshot was reset.
    snapshot.passesValid = debug.timingValid;
    if (!debug.timingValid) return;
    const render_internal::FrameProfile& profile = state.profile;
    snapshot.passMs = {profile.beginScene.last,   profile.terrain.last,     profile.worldOverlays.last,
                       profile.worldEffects.last, profile.worldActors.last, profile.hud.last};
    for (size_t i = 0; i < application::client::kRenderTimingGroups; ++i) {
        const render_internal::RenderTimingGroupMs& group = debug.timing[i];
        // A group of 5.0 ms with parts of 2.0 and 1.5 leaves 1.5. Where the separately measured
        // parts add up to slightly more than the total, the remainder is held at 0 instead of
        // going negative.
        snapshot.remainderMs[i] = std::max(0.0f, group.total - (group.parts[0] + group.parts[1]));
    }
}

}  // namespace

namespace render_internal {

// Only what belongs to one frame is reset here. The published snapshot, the history and the two
// request flags carry over, since the flags may have been raised before the frame began.
void BeginRenderDebug(RenderState& state, bool detailed) {
    RenderDebugState& debug = state.debug;
    debug.frame = {};
    debug.detailed = detailed;
    debug.frameBegun = true;
    debug.panelOpen = false;
    debug.panelTotalsThisFrame = false;
    debug.panelTotals = RenderCounters{};
    for (application::client::RenderObjectDebugStats& stats : debug.frame.objects) stats.drawnKnown = true;
    debug.enabled = true;
    debug.collect = detailed;
    debug.countPopulation = &CollectRenderScenePopulation;
    debug.view = Rectangle{};
    debug.mapBounds = Rectangle{};
    debug.mapBoundsValid = false;
    debug.terrainChunks = 0;
    debug.terrainChunksDrawn = 0;
    debug.shapeDrawn.clear();  // sized again when the population is counted
    if (state.vectorMap) {
        // The map's drawing code gets the measurements only in a detailed frame. Null is written
        // in the other frames, so a pointer left by an earlier detailed frame does not keep the
        // collection going. It points into this same RenderState.
        state.vectorMap->visualState.renderDebug = detailed ? &debug : nullptr;
        // The number this frame will be published under: after publication 41 it is 42.
        // PublishRenderDebug sets it back to 0, which marks the time between measured frames.
        state.vectorMap->debugFrame = debug.published.frameIndex + 1;
    }

    debug.timingValid = false;
    // Without a request the groups keep old figures. That does no harm as long as `timingValid`,
    // just cleared, stays false, because CopyTimingTables then leaves them alone.
    if (debug.timingRequested) {
        for (RenderTimingGroupMs& group : debug.timing) group = RenderTimingGroupMs{};
    }
    const bool timing = detailed || debug.timingRequested;
    // The GPU timing carries the same number as the coming snapshot, which lets PublishRenderDebug
    // work out how many frames late a result is.
    PrepareGpuTimingFrame(debug.published.frameIndex + 1, timing);
    // The platform is told only when the wish changes; the last setting sent is remembered in
    // `platformTimingEnabled`.
    if (timing != debug.platformTimingEnabled) {
        EnablePlatformFrameTiming(timing);
        debug.platformTimingEnabled = timing;
    }
    // Read after the setup above, so that whatever the setup itself costs stays out of the frame's
    // difference.
    debug.frameStart = ReadRenderCounters();
    // Counting the work walks the map's caches, so it is left to detailed frames.
    // PublishRenderDebug compares with these two starts only when `debug.detailed` is set.
    if (detailed) {
        const RenderWork work = CountRenderWork(state);
        debug.startUploads = work.uploads;
        debug.startBakes = work.bakes;
    }
}

// Completes `debug.frame` in place, then copies it whole to `published`. Code that reads
// `published` during a frame therefore sees the previous frame complete, not this one half filled.
void PublishRenderDebug(RenderState& state, float frameMs, float cpuMs, double timeSeconds) {
    RenderDebugState& debug = state.debug;
    if (!debug.frameBegun) return;
    application::client::RenderDebugSnapshot& snapshot = debug.frame;
    // Wider than `debug.detailed`: a history or timing request alone also brings the presentation,
    // platform and memory figures. The upload and bake differences still need the starts that only
    // a detailed begin reads.
    const bool detailed = debug.detailed || debug.historyRequested || debug.timingRequested;

    const RenderCounters frameCounters = RenderCountersDelta(ReadRenderCounters(), debug.frameStart);
    snapshot.frameIndex = debug.published.frameIndex + 1;
    snapshot.frameMs = frameMs;
    snapshot.cpuMs = cpuMs;
    snapshot.frameCounters = ToDebug(frameCounters);
    // Without a panel drawn in this frame the panel's counters stay at their defaults, which keeps
    // an older frame's totals from being shown as current.
    if (debug.panelTotalsThisFrame) snapshot.panelCounters = ToDebug(debug.panelTotals);

    const GpuTimingSample gpu = ReadGpuTiming();
    snapshot.gpu.supported = gpu.supported;
    snapshot.gpu.available = gpu.available;
    snapshot.gpu.milliseconds = gpu.milliseconds;
    snapshot.gpu.frame = gpu.frame;
    // GPU results arrive some frames late. A result for frame 117 read while publishing frame 120
    // is 3 behind. The test before the subtraction keeps the unsigned difference from wrapping;
    // with no result, or one that is not older, the answer is 0.
    const uint64_t behind = gpu.available && snapshot.frameIndex > gpu.frame ? snapshot.frameIndex - gpu.frame : 0;
    // A distance too large for the signed field is given as -1 rather than cut to a wrong number.
    snapshot.gpu.framesBehind =
        behind > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) ? -1 : static_cast<int32_t>(behind);

    snapshot.detailed = detailed;
    if (detailed) {
        snapshot.presentation = GetPresentationDiagnostics();
        const PlatformFrameTiming platform = ReadPlatformFrameTiming();
        snapshot.platform = {platform.valid,         platform.present,       platform.limiterWait,
                             platform.eventPoll,     platform.messagePeek,   platform.inputDispatch,
                             platform.otherDispatch, platform.pumpTail,      platform.inputMessages,
                             platform.otherMessages};
        if (debug.detailed) {
            const RenderWork work = CountRenderWork(state);
            // If a rebuilt cache brings the total down from 40 to 3, Since gives 3; a plain
            // unsigned subtraction would wrap to an enormous count.
            snapshot.uploadsThisFrame = Since(work.uploads, debug.startUploads);
            snapshot.bakesThisFrame = Since(work.bakes, debug.startBakes);
        }
        FillMemoryRows(state, snapshot);
    }

    snapshot.viewX = debug.view.x;
    snapshot.viewY = debug.view.y;
    snapshot.viewWidth = debug.view.width;
    snapshot.viewHeight = debug.view.height;
    snapshot.mapBoundsValid = debug.mapBoundsValid;
    snapshot.mapX = debug.mapBounds.x;
    snapshot.mapY = debug.mapBounds.y;
    snapshot.mapWidth = debug.mapBounds.width;
    snapshot.mapHeight = debug.mapBounds.height;
    snapshot.terrainChunks = debug.terrainChunks;
    snapshot.terrainChunksDrawn = debug.terrainChunksDrawn;
    CopyTimingTables(state, snapshot);

    application::client::RenderDebugSample sample;
    sample.time = timeSeconds;
    sample.frameMs = frameMs;
    sample.workMs = cpuMs;
    sample.drawCalls = frameCounters.drawCalls;
    sample.drawCallsValid = frameCounters.valid;
    debug.history.Append(sample);  // refuses non-finite or negative figures
    // Filled after the append, so that the graph includes this very frame, and before the copy
    // below, because it writes into the snapshot being published.
    if (debug.historyRequested) debug.history.Fill(timeSeconds, snapshot);

    debug.published = snapshot;
    state.renderDebugFrame = snapshot.frameIndex;
    // Back to 0 until the next begin, so that map work done between frames is not taken for part
    // of this one.
    if (state.vectorMap) state.vectorMap->debugFrame = 0;
    AppendFrameLog(snapshot);
    // A request serves one publication and has to be made again for the next; Render does so in
    // each frame that shows the overlay. Clearing `frameBegun` makes a second publication without
    // a new begin do nothing.
    debug.historyRequested = false;
    debug.timingRequested = false;
    debug.frameBegun = false;
}

void RequestRenderDebugHistory(RenderState& state) { state.debug.historyRequested = true; }

Rectangle DebugViewport(const Camera2D& camera, float margin) {
    if (!IsWindowReady()) return Rectangle{};
    return DebugViewportFor(camera, margin, static_cast<float>(GetScreenWidth()),
                            static_cast<float>(GetScreenHeight()));
}

// Turns the four screen corners back into world points and takes the upright box around them. On a
// 1440 by 900 screen with offset (720, 450), target (100, 200), zoom 2 and no rotation, the corner
// (0, 0) becomes (-260, -25) and the far one (460, 425), a box of 720 by 450. A margin of 10 moves
// its corner to (-270, -35) and makes it 740 by 470.
Rectangle DebugViewportFor(const Camera2D& camera, float margin, float screenWidth, float screenHeight) {
    if (!std::isfinite(screenWidth) || !std::isfinite(screenHeight) || screenWidth <= 0.0f || screenHeight <= 0.0f)
        return Rectangle{};
    // One infinite or NaN figure would spread into the corners. The zoom is missing from this test
    // because the next step replaces a bad one by 1.
    if (!std::isfinite(camera.offset.x) || !std::isfinite(camera.offset.y) || !std::isfinite(camera.target.x) ||
        !std::isfinite(camera.target.y) || !std::isfinite(camera.rotation)) {
        return Rectangle{};
    }
    const float zoom = std::isfinite(camera.zoom) && camera.zoom > 0.0f ? camera.zoom : 1.0f;
    const float r = camera.rotation * kDegreesToRadians;
    const float c = std::cos(r);
    const float s = std::sin(r);
    // All four are needed: under rotation the extremes can come from any of them. At zoom 1 a
    // quarter turn makes a 1440 by 900 screen cover 900 by 1440 in the world.
    const Vector2 corners[4] = {{0.0f, 0.0f}, {screenWidth, 0.0f}, {0.0f, screenHeight}, {screenWidth, screenHeight}};
    float minX = std::numeric_limits<float>::infinity();
    float minY = minX;
    float maxX = -minX;
    float maxY = -minX;
    for (const Vector2& corner : corners) {
        const float dx = (corner.x - camera.offset.x) / zoom;
        const float dy = (corner.y - camera.offset.y) / zoom;
        // The camera turns the world by `r` on its way to the screen, so the way back turns by
        // minus `r`; hence the signs of the two sine terms.
        const float x = camera.target.x + dx * c + dy * s;
        const float y = camera.target.y - dx * s + dy * c;
        minX = std::fmin(minX, x);
        minY = std::fmin(minY, y);
        maxX = std::fmax(maxX, x);
        maxY = std::fmax(maxY, y);
    }
    Rectangle box{minX, minY, maxX - minX, maxY - minY};
    if (std::isfinite(margin) && margin > 0.0f) {
        box.x -= margin;
        box.y -= margin;
        box.width += 2.0f * margin;
        box.height += 2.0f * margin;
    }
    return box;
}

uint64_t TextureMipChainBytes(const Texture& texture) {
    int width = texture.width;
    int height = texture.height;
    uint64_t bytes = 0;
    const int levels = texture.mipmaps > 1 ? texture.mipmaps : 1;
    for (int level = 0; level < levels; ++level) {
        const int size = GetPixelDataSize(width, height, texture.format);
        // A format or size that gives no positive figure adds nothing, so a negative int cannot
        // turn into a huge unsigned count.
        if (size > 0) bytes += static_cast<uint64_t>(size);
        width /= 2;
        height /= 2;
        if (width < 4) width = 1;
        if (height < 4) height = 1;
    }
    return bytes;
}

// A non-null array pointer stands for an attribute that is present. Four vertices with positions,
// one set of texture coordinates and colours, indexed as two triangles, give 48 + 32 + 16 + 12 =
// 108 bytes.
uint64_t MeshGeometryBytes(const Mesh& mesh) {
    if (mesh.vertexCount <= 0) return 0;
    const uint64_t vertices = static_cast<uint64_t>(mesh.vertexCount);
    uint64_t bytes = 0;
    if (mesh.vertices != nullptr) bytes += vertices * 3 * sizeof(float);
    if (mesh.texcoords != nullptr) bytes += vertices * 2 * sizeof(float);
    if (mesh.texcoords2 != nullptr) bytes += vertices * 2 * sizeof(float);
    if (mesh.normals != nullptr) bytes += vertices * 3 * sizeof(float);
    if (mesh.tangents != nullptr) bytes += vertices * 4 * sizeof(float);
    if (mesh.colors != nullptr) bytes += vertices * 4;
    // Indices are 16 bits wide, three to a triangle. A mesh without them adds nothing here,
    // whatever its triangle count.
    if (mesh.indices != nullptr && mesh.triangleCount > 0) {
        bytes += static_cast<uint64_t>(mesh.triangleCount) * 3 * sizeof(unsigned short);
    }
    return bytes;
}

// The results are running totals of the caches, not one frame's work; a frame's share is the
// difference between two calls, as BeginRenderDebug and PublishRenderDebug make them. With no map
// both totals are 0.
RenderWork CountRenderWork(const RenderState& state) {
    // Only the caches that exist count.
    RenderWork work;
    if (state.vectorMap) {
        const VectorMapRenderState& map = *state.vectorMap;
        if (map.terrainBatch) work.uploads += ReadTerrainBatchStats(map).uploads;
        if (const StoneTextureCache* stones = map.visualState.stoneTextures.get()) {
            work.uploads += static_cast<uint64_t>(stones->Uploads());
            work.bakes += static_cast<uint64_t>(stones->Generations());
        }
        if (map.daylightGpu) work.bakes += map.daylightGpu->bakeCount;
        if (map.staticLights) {
            const StaticMapLightRenderState& lights = *map.staticLights;
            if (lights.exactHalo.haloCache) work.bakes += lights.exactHalo.haloCache->masksBuilt;
            if (lights.pointLights) work.bakes += lights.pointLights->builds;
            if (lights.relief) work.bakes += lights.relief->buildCount;
        }
        work.bakes += GetDecorLightingStats(map.visualState).gpuPasses;
    }
    return work;
}

}  // namespace render_internal

}  // namespace infra
