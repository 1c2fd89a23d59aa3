/*
 * Connects the flora to the baked vegetation cache through a replaceable table of functions, frees
 * the flora's textures and finds the sprite cell a plant is drawn from. The table starts out with
 * the cache's own functions and is one value for the whole process, so a swap reaches every map
 * state at once.
 */
#include "infra/render/flora/gl/flora_state.h"

#include <algorithm>
#include <utility>

#include "infra/render/living/vegetation_influence.h"
#include "infra/render/terrain/vector_map_state.h"
#include "infra/render/vegetation/foot_probe.h"
#include "infra/render/vegetation/vegetation_cache_state.h"
#include "infra/render/vegetation/vegetation_report.h"

namespace infra::render_internal {
namespace {

FloraVegetationView CacheView(const MapVisualRenderState& state) {
    // Read field by field, as this runs every frame: no state reads as ready.
    FloraVegetationView view;
    if (const VegetationCacheState* cache = state.vegetationCache.get()) {
        view.ready = cache->ready;
        view.present = true;
        view.fallback = cache->fallback;
        view.signature = VegetationGenerationSignature(state);
        // The smaller count wins, so an index below atlasCount also passes both bounds in
        // CacheAtlas.
        view.atlasCount = static_cast<uint32_t>(std::min<size_t>(cache->staticAtlasCount, cache->atlases.size()));
    } else {
        view.ready = true;
    }
    return view;
}

Texture2D CacheAtlas(const MapVisualRenderState& state, uint32_t index) {
    const VegetationCacheState* cache = state.vegetationCache.get();
    if (cache == nullptr || index >= cache->staticAtlasCount || index >= cache->atlases.size()) return Texture2D{};
    return cache->atlases[index].target.texture;
}

FloraVegetationLink CacheLink() {
    FloraVegetationLink link;
    link.generation = VegetationGenerationSignature;
    link.probeFeet = ProbeVegetationFeet;
    link.planFootOcclusion = PlanVegetationFootOcclusion;
    link.sampleInfluence = SampleVegetationInfluence;
    link.view = CacheView;
    link.atlas = CacheAtlas;
    return link;
}

FloraVegetationLink& Link() {
    // Built on first use, so it does not depend on the initialisation order of other globals.
    static FloraVegetationLink link = CacheLink();
    return link;
}

}  // namespace

FloraVegetationLink SetFloraVegetationLink(FloraVegetationLink link) { return std::exchange(Link(), std::move(link)); }

const FloraVegetationLink& CurrentFloraVegetationLink() { return Link(); }

FloraRenderState::~FloraRenderState() {
    // Unloading needs the graphics context, which is gone once the window has closed.
    if (!IsWindowReady()) return;
    for (Texture2D& texture : atlases) {
        if (texture.id != 0) UnloadTexture(texture);
    }
    if (seedAtlas.id != 0) UnloadTexture(seedAtlas);
}

const FloraSpriteCell* FloraCellOf(const FloraRenderState& state, const FloraInstance& plant) {
    // Together with the row check this keeps the index inside the sheet's 3 by 6 cells: atlas 1,
    // row 2, variant 1 gives 18 + 6 + 1 = 25.
    if (plant.family >= state.catalog.families.size() || plant.variant > 2) return nullptr;
    const FloraFamily& family = state.catalog.families[plant.family];
    if (family.atlas >= kFloraAtlasCount || family.row > 5) return nullptr;
    return &state.cells[FloraCellIndex(family.atlas, family.row, plant.variant)];
}

}  // namespace infra::render_internal
