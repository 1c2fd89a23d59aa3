#include "infra/render/terrain/scene_preparation.h"

#include <algorithm>

#include "infra/render/stone_cache/stone_texture_cache.h"
#include "infra/render/terrain/decor_lighting.h"
#include "infra/render/terrain/halo_cache.h"
#include "infra/render/terrain/static_map_lights.h"
#include "infra/render/terrain/stone_residency.h"
#include "infra/render/vegetation/gl/vegetation_bake.h"
#include "infra/render/vegetation/vegetation_report.h"
#include "raylib_core/raylib.h"

namespace infra::render_internal {
namespace {

void Note(application::client::GamePreparation& record, const std::string& message) {
    if (record.error.empty()) record.error = message;
}

// Submits missing session pages, shapes first and overrides after, until two
// are asked for or the cache takes no more.
void RequestStonePages(VectorMapRenderState& state, StoneTextureCache& cache) {
    const int level = cache.FixedLevel();
    int submitted = 0;
    const auto walk = [&](const StoneDescriptor& d, size_t shape) {
        for (size_t j = 0; j < d.pageKeys.size(); ++j) {
            const uint64_t key = StonePageKey(d, static_cast<int>(j), level);
            if (cache.Contains(key)) continue;
            if (!cache.CanSubmit(key) || shape >= state.shapes.size()) return false;
            application::StoneRequest request =
                StoneInput(state.shapes[shape], state.visual.Shape(shape), state.visual, d.footprint, &cache);
            request.interiorField = d.interiorField;
            request.level = level;
            request.pageIndex = static_cast<int>(j);
            cache.Submit(key, std::move(request));
            if (++submitted == kStonePagesPerPoll) return false;
        }
        return true;
    };
    for (size_t i = 0; i < state.stoneDescriptors.size(); ++i) {
        if (!walk(state.stoneDescriptors[i], i)) return;
    }
    for (const StoneDescriptorOverride& entry : state.stoneDescriptorOverrides) {
        if (entry.partner < 0 || !walk(entry.descriptor, static_cast<size_t>(entry.partner))) return;
    }
}

StaticLightReadiness ReadStaticLights(const VectorMapRenderState& state) {
    StaticLightReadiness r;
    const StaticMapLightRenderState* lights = state.staticLights.get();
    if (lights == nullptr) return r;
    r.present = true;
    r.fieldReady = lights->field.occlusion != nullptr;
    r.workCurrent = !lights->pending.valid() && lights->requestedSignature == lights->appliedSignature;
    r.haloCurrent = HaloGpuCacheCurrent(state);
    return r;
}

// More steps of the halo cache after the one the static lights took, while
// each makes progress (none waits for stone pages or the light field).
void StepHaloCache(VectorMapRenderState& state) {
    StaticMapLightRenderState& lights = *state.staticLights;
    if (!IsWindowReady()) return;
    const int64_t start = lights.clock();
    const auto budget = static_cast<int64_t>(kPreparationStageSeconds * 1e9);
    for (int step = 1; step < kPreparationHaloSteps; ++step) {
        if (HaloGpuCacheCurrent(state) || !HaloGpuCacheError(state).empty() || lights.clock() - start >= budget) {
            return;
        }
        const uint64_t progress = lights.exactHalo.haloProgress;
        PrepareHaloGpuCache(state);
        if (lights.exactHalo.haloProgress == progress) return;
    }
}

}  // namespace

void AddStonePages(VectorMapRenderState& state, application::client::GamePreparation& record) {
    StoneTextureCache* cache = state.visualState.stoneTextures.get();
    if (cache == nullptr) return;
    cache->Poll();
    // A loading frame may take longer than a match frame: more finished pages go up in it.
    const double start = GetTime();
    for (int page = 1; page < kPreparationStoneUploads && GetTime() - start < kPreparationStageSeconds; ++page) {
        if (!cache->UploadFinishedPage()) break;
    }
    record.done = 0;
    record.total = static_cast<uint32_t>(cache->SessionKeys().size());
    record.error = cache->SessionText();
    record.textureDiskHits = static_cast<uint32_t>(std::max(cache->DiskHits() - cache->SessionDiskHits(), 0));
    record.bakeMs =
        static_cast<double>(cache->GenerationMicroseconds() - cache->SessionGenerationMicroseconds()) * 0.001;
    record.uploadMs = cache->UploadMilliseconds() - cache->SessionUploadMilliseconds();
    for (const uint64_t key : cache->SessionKeys()) {
        const StonePageStatus status = cache->PageStatus(key);
        if (!status.present) continue;
        // The failing page with the largest key is the one told.
        if (!status.error.empty()) record.error = status.error;
        if (status.uploaded) ++record.done;
    }
    // Finished only once the workers have gone idle.
    if (record.done == record.total && cache->Busy()) ++record.total;
    if (!record.error.empty() || record.done == record.total) return;
    RequestStonePages(state, *cache);
}

// A cache that fell back (its own log line says why) draws the decor items
// themselves and has nothing left to prepare: the match goes on without it.
// A failed vegetation bake falls back to drawing the plants without their
// cache: the map still draws whole. Its error text stays off the record, since
// any error text there shows the preparation as failed and the match would not
// start on a map that can be drawn; the text goes to the log and the
// vegetation report instead.
void AddVegetation(const VegetationStats& stats, application::client::GamePreparation& record) {
    record.total += stats.tileCount;
    record.done += stats.ready ? stats.tileCount : stats.bakedTileCount;
}

void AddDecorLighting(const DecorLightingStats& stats, application::client::GamePreparation& record) {
    record.total += stats.lightSources;
    record.done += stats.complete ? stats.lightSources : std::min(stats.lightSourcesDrawn, stats.lightSources);
    if (stats.failed) Note(record, kDecorLightingFailure);
}

void AddStaticLights(const StaticLightReadiness& lights, bool windowReady,
                     application::client::GamePreparation& record) {
    bool pending = !lights.present || !lights.fieldReady || !lights.workCurrent;
    if (!pending && windowReady && !lights.haloCurrent) pending = true;
    if (pending) ++record.total;
}

application::client::GamePreparation PollScenePreparation(VectorMapRenderState& state) {
    application::client::GamePreparation record;
    MapVisualRenderState& visual = state.visualState;
    AddStonePages(state, record);

    // A loading frame bakes vegetation longer than the 3 ms of a match frame.
    AdvanceVegetationCache(visual, state.visual, [] { return GetTime(); }, kPreparationStageSeconds,
                           kPreparationVegetationTiles);
    AddVegetation(GetVegetationStats(visual), record);

    if (visual.decorLighting) {
        DecorLightingStats stats = GetDecorLightingStats(visual);
        if (!stats.complete && !stats.failed) {
            PrepareDecorLighting(visual, state.visual);
            stats = GetDecorLightingStats(visual);
        }
        AddDecorLighting(stats, record);
    }

    if (state.staticLights) {
        const std::shared_ptr<const core::GameMap> map = state.staticLights->mapCopy;
        if (map && record.error.empty()) {
            PrepareStaticMapLights(state, *map, state.visual);
            // As for the stone pages, a loading frame takes more halo steps than a match frame.
            StepHaloCache(state);
        }
        AddStaticLights(ReadStaticLights(state), IsWindowReady(), record);
        const std::string halo = HaloGpuCacheError(state);
        if (!halo.empty()) Note(record, halo);
    }
    return record;
}

}  // namespace infra::render_internal
