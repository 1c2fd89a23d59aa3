/*
 * Draws one baked layer as a single job list: live shadows come first, tile pictures after, and
 * patch mesh j belongs to job j in both halves. The main call collects the visible tiles, has
 * their patches prepared, on the render workers when there are enough, and then submits them in
 * list order. Baked pages go out with premultiplied blending, and straight alpha blending is left
 * set at the end. Small helpers supply the margin, visibility test, receiver colour and page
 * rectangle these steps share.
 */
#include "infra/render/vegetation/gl/vegetation_drawing.h"

#include <algorithm>

#include "application/map_visual.h"
#include "infra/render/cpu_profiler.h"
#include "infra/render/living/gl/wind_emission.h"
#include "infra/render/render_workers.h"
#include "infra/render/terrain/decor_sprites.h"
#include "infra/render/terrain/vector_map_state.h"
#include "infra/render/vegetation/vegetation_cache_state.h"
#include "infra/render/vegetation/vegetation_report.h"
#include "raylib_core/rlgl.h"

namespace infra::render_internal {
namespace {

// Jobs handed to a worker at a time, and also the largest list that is prepared inline: 4 jobs run
// on the caller, 5 go through the workers.
constexpr uint64_t kPatchChunk = 4;

CpuScopeSite gSubmitSites[3] = {CpuScopePlaceholder(), {"decor.terrain.vegcache.submit"}, CpuScopePlaceholder()};
CpuScopeSite gShadowSites[3] = {CpuScopePlaceholder(), {"decor.terrain.vegcache.shadows"}, CpuScopePlaceholder()};
CpuScopeSite gTileSites[3] = {CpuScopePlaceholder(), {"decor.terrain.vegcache.tiles"}, CpuScopePlaceholder()};
CpuScopeSite gWindSites[3] = {CpuScopePlaceholder(), {"decor.terrain.vegcache.wind"}, CpuScopePlaceholder()};
constexpr int kReceiverUnit = 2;

// Sets the colour source factor while alpha stays ONE over ONE_MINUS_SRC_ALPHA. The factors must
// be stored before BeginBlendMode, which applies them, and the change of mode draws out the
// pending batch with the old ones.
void Blend(int sourceColour) {
    EndBlendMode();
    rlSetBlendFactorsSeparate(sourceColour, RL_ONE_MINUS_SRC_ALPHA, RL_ONE, RL_ONE_MINUS_SRC_ALPHA, RL_FUNC_ADD,
                              RL_FUNC_ADD);
    BeginBlendMode(BLEND_CUSTOM_SEPARATE);
}

struct PatchWork {
    VegetationCacheState* cache = nullptr;
    float time = 0.0f;
};

// Worker entry for the half-open job range [begin, end). `user` points at a PatchWork on the stack
// of DrawVegetationCache, so it may be used only while that call is running.
void BuildPatches(void* user, uint64_t begin, uint64_t end) {
    const PatchWork& work = *static_cast<const PatchWork*>(user);
    RunVegetationPatchJobs(*work.cache, static_cast<size_t>(begin), static_cast<size_t>(end), work.time);
}

// A moving patch: the prepared quads, or drawn directly when they did not fit the mesh.
void DrawPatch(const VegetationCacheState::PatchJob& job, const WindPatchMesh& mesh, const Tile& tile, float time,
               Color colour) {
    if (mesh.overflowed) {
        DrawWindPatch(job.atlas, job.source, tile.world, tile.wind, time, colour, WindMeshMode::Merged);
        return;
    }
    // Makes room before rlBegin, so that a full batch is flushed between patches and not in the
    // middle of one.
    rlCheckRenderBatchLimit(static_cast<int>(mesh.vertexCount));
    rlBegin(RL_QUADS);
    rlSetTexture(job.atlas.id);
    rlColor4ub(colour.r, colour.g, colour.b, colour.a);
    rlNormal3f(0.0f, 0.0f, 1.0f);
    rlTexCoordVertex2fv(mesh.vertices, static_cast<int>(mesh.vertexCount));
    rlEnd();
    rlSetTexture(0);
}

// Reports the decor a tile stands for, both its own items and those of the moss supports baked
// into it. It runs only with debug state present, and support indices past the cache's list are
// skipped.
void MarkDrawn(MapVisualRenderState& state, const VegetationCacheState& cache, const Tile& tile) {
    if (state.renderDebug == nullptr) return;
    for (uint64_t index : tile.decor) MarkDecorDrawn(state, index);
    for (uint32_t support : tile.supports) {
        if (support >= cache.mossSupports.size()) continue;
        for (uint64_t index : cache.mossSupports[support].decor) MarkDecorDrawn(state, index);
    }
}

}  // namespace

// PlanLiveShadows grows its triangle search by the same formula, so change both together.
// Amplitude 2 gives sway 4.2 and margin 19; amplitude 5 gives sway 10.5 and margin 22.5. Both
// branches meet at 19 when sway is 7.
float VegetationDrawMargin(const Tile& tile) {
    if (!tile.animated) return 7.0f;
    const float sway = 2.1f * tile.wind.amplitude;
    return sway > 7.0f ? sway + 12.0f : 19.0f;
}

// Edges that just touch count as visible: with margin 7 and viewMin.x 100, a tile whose right edge
// is at 93 is still drawn.
bool VegetationTileVisible(const Tile& tile, Vector2 viewMin, Vector2 viewMax) {
    const float m = VegetationDrawMargin(tile);
    const Rectangle& r = tile.world;
    return r.x <= viewMax.x + m && r.y <= viewMax.y + m && r.x + r.width >= viewMin.x - m &&
           r.y + r.height >= viewMin.y - m;
}

// Low byte in red, next byte in green: receiver 300 becomes (44, 1, 0, 255). Indices up to 65535
// stay distinct, and a negative one takes the colour of receiver 0.
Color ReceiverColour(int32_t receiver) {
    const uint32_t index = static_cast<uint32_t>(std::max(receiver, 0));
    return Color{static_cast<unsigned char>(index % 256), static_cast<unsigned char>((index / 256) % 256), 0, 255};
}

// The 1 skips the cell's border, and the negative height flips the picture upright. A 30 x 40 tile
// in cell (10, 20) of a page 256 high gives {11, 195, 30, -40}.
Rectangle PageSource(Vector2 cell, int32_t width, int32_t height, int32_t pageHeight) {
    return {cell.x + 1.0f, static_cast<float>(pageHeight) - cell.y - 1.0f - static_cast<float>(height),
            static_cast<float>(width), -static_cast<float>(height)};
}

bool DrawVegetationCache(MapVisualRenderState& state, const application::MapVisual& visual, uint32_t layer,
                         Vector2 viewMin, Vector2 viewMax, float time, bool lit, Shader resume) {
    (void)visual;
    VegetationCacheState* cache = state.vegetationCache.get();
    if (cache == nullptr || cache->cachedLayers.count(layer) == 0) return false;
    // The counters restart with each cached layer, so they describe the latest one drawn and not
    // the whole frame.
    cache->tilesDrawn = 0;
    cache->livePlantsDrawn = 0;
    cache->liveShadowsDrawn = 0;
    if (!cache->ready) return true;

    {
        CpuScope scope(gSubmitSites, CpuScopeDecorPlane);
        Blend(RL_ONE);
    }
    std::vector<VegetationCacheState::PatchJob>& jobs = cache->patchJobs;
    jobs.clear();
    // Shadows need the receiver program, its plan texture and a terrain layer; if one is absent,
    // the tiles are still drawn without them.
    const bool shadows = cache->liveShadowShader.id != 0 && cache->liveShadowTexture.id != 0 &&
                         cache->terrainLayers.count(layer) != 0;
    if (shadows) {
        // Going page by page keeps shadows that share a texture next to each other in the list.
        for (size_t p = 0; p < cache->liveShadowAtlases.size(); ++p) {
            const VegetationCacheState::Atlas& page = cache->liveShadowAtlases[p];
            for (size_t i = 0; i < cache->tiles.size(); ++i) {
                const Tile& tile = cache->tiles[i];
                if (tile.liveShadowPage != static_cast<int32_t>(p) || tile.layer != layer ||
                    !VegetationTileVisible(tile, viewMin, viewMax)) {
                    continue;
                }
                jobs.push_back({static_cast<uint32_t>(i), page.target.texture,
                                PageSource(tile.liveShadowPosition, tile.texelWidth, tile.texelHeight, page.height),
                                true});
            }
        }
    }
    // Splits the list: with 3 shadows and 5 tiles, jobs 0 to 2 are shadows and 3 to 7 are tiles. A
    // moving tile can own one job in each half.
    const size_t shadowJobs = jobs.size();
    // Tiles keep their order in the cache, because with blending the order decides which picture
    // lies on top.
    for (size_t i = 0; i < cache->tiles.size(); ++i) {
        const Tile& tile = cache->tiles[i];
        if (tile.layer != layer || tile.atlasPage >= cache->atlases.size() ||
            !VegetationTileVisible(tile, viewMin, viewMax)) {
            continue;
        }
        const VegetationCacheState::Atlas& page = cache->atlases[tile.atlasPage];
        jobs.push_back({static_cast<uint32_t>(i), page.target.texture,
                        PageSource(tile.atlasPosition, tile.texelWidth, tile.texelHeight, page.height), tile.animated});
    }

    // Sized before any job runs, so the vector does not move while workers use it. It is not
    // shrunk when a later list is shorter.
    if (cache->patchMeshes.size() < jobs.size()) cache->patchMeshes.resize(jobs.size());
    PatchWork work{cache, time};
    if (jobs.size() > kPatchChunk) {
        RenderParallelFor(jobs.size(), kPatchChunk, BuildPatches, &work);
    } else {
        RunVegetationPatchJobs(*cache, 0, jobs.size(), time);
    }
    {
        CpuScope scope(gSubmitSites, CpuScopeDecorPlane);
        Blend(RL_ONE);
    }

    if (shadows) {
        CpuScope shadowScope(gShadowSites, CpuScopeDecorPlane);
        const Shader& receiver = cache->liveShadowShader;
        const int unit = kReceiverUnit;
        // Quads batched so far must go out before the receiver's uniform and program are set.
        rlDrawRenderBatchActive();
        SetShaderValue(receiver, GetShaderLocation(receiver, "shadowReceivers"), &unit, SHADER_UNIFORM_INT);
        BeginShaderMode(receiver);
        rlActiveTextureSlot(kReceiverUnit);
        rlEnableTexture(cache->liveShadowTexture.id);
        rlActiveTextureSlot(0);
        // An empty block adds no vertices; it puts the batch into quad mode before the first
        // patch.
        rlBegin(RL_QUADS);
        rlEnd();
        for (size_t j = 0; j < shadowJobs; ++j) {
            const Tile& tile = cache->tiles[jobs[j].tile];
            DrawPatch(jobs[j], cache->patchMeshes[j], tile, time, ReceiverColour(tile.receiver));
            ++cache->liveShadowsDrawn;
        }
        CpuScope scope(gSubmitSites, CpuScopeDecorPlane);
        // Ending the shader mode flushes the batched shadows, so it has to come before the plan
        // texture is taken off its unit.
        EndShaderMode();
        rlActiveTextureSlot(kReceiverUnit);
        rlDisableTexture();
        rlActiveTextureSlot(0);
        if (resume.id != 0) BeginShaderMode(resume);
    }

    CpuScope tileScope(gTileSites, CpuScopeDecorPlane);
    for (size_t j = shadowJobs; j < jobs.size(); ++j) {
        const VegetationCacheState::PatchJob& job = jobs[j];
        const Tile& tile = cache->tiles[job.tile];
        // When lit, still tiles and moving tiles with a wind axis y of 0.25 or less get alpha 0,
        // which masks out their emission. Without lighting the tint stays opaque white.
        Color tint = WHITE;
        // The lighting program reads the vertex alpha as its emission mask.
        if (lit && (!tile.animated || tile.wind.axis.y <= 0.25f)) tint.a = 0;
        if (tile.animated) {
            CpuScope scope(gWindSites, CpuScopeDecorPlane);
            DrawPatch(job, cache->patchMeshes[j], tile, time, tint);
            ++cache->livePlantsDrawn;
        } else {
            DrawTexturePro(job.atlas, job.source, tile.world, {0.0f, 0.0f}, 0.0f, tint);
        }
        ++cache->tilesDrawn;
        MarkDrawn(state, *cache, tile);
    }
    // Closes the tile step first, so the last blend change is timed as submission.
    if (tileScope.site() >= 0) tileScope.Stop();
    CpuScope scope(gSubmitSites, CpuScopeDecorPlane);
    // Flushes the last tiles with premultiplied factors and leaves straight alpha for the caller's
    // next draws.
    Blend(RL_SRC_ALPHA);
    return true;
}

}  // namespace infra::render_internal
