#include "infra/render/flora/gl/flora_state.h"

#include <utility>

#include "infra/render/living/vegetation_influence.h"
#include "infra/render/terrain/vector_map_state.h"
#include "infra/render/vegetation/foot_probe.h"
#include "infra/render/vegetation/vegetation_cache_state.h"
#include "infra/render/vegetation/vegetation_report.h"

namespace infra::render_internal {
namespace {

FloraVegetationView CacheView(const MapVisualRenderState& state) {
    FloraVegetationView view;
    view.ready = GetVegetationStats(state).ready;
    if (const VegetationCacheState* cache = state.vegetationCache.get()) {
        view.present = true;
        view.fallback = cache->fallback;
        view.signature = VegetationGenerationSignature(state);
        for (uint32_t i = 0; i < cache->staticAtlasCount && i < cache->atlases.size(); ++i) {
            view.atlases.push_back(cache->atlases[i].target.texture);
        }
    }
    return view;
}

FloraVegetationLink CacheLink() {
    FloraVegetationLink link;
    link.generation = VegetationGenerationSignature;
    link.probeFeet = ProbeVegetationFeet;
    link.planFootOcclusion = PlanVegetationFootOcclusion;
    link.sampleInfluence = SampleVegetationInfluence;
    link.view = CacheView;
    return link;
}

FloraVegetationLink& Link() {
    static FloraVegetationLink link = CacheLink();
    return link;
}

}  // namespace

FloraVegetationLink SetFloraVegetationLink(FloraVegetationLink link) { return std::exchange(Link(), std::move(link)); }

const FloraVegetationLink& CurrentFloraVegetationLink() { return Link(); }

FloraRenderState::~FloraRenderState() {
    if (!IsWindowReady()) return;
    for (Texture2D& texture : atlases) {
        if (texture.id != 0) UnloadTexture(texture);
    }
    if (seedAtlas.id != 0) UnloadTexture(seedAtlas);
}

const FloraSpriteCell* FloraCellOf(const FloraRenderState& state, const FloraInstance& plant) {
    if (plant.family >= state.catalog.families.size() || plant.variant > 2) return nullptr;
    const FloraFamily& family = state.catalog.families[plant.family];
    if (family.atlas >= kFloraAtlasCount || family.row > 5) return nullptr;
    return &state.cells[FloraCellIndex(family.atlas, family.row, plant.variant)];
}

}  // namespace infra::render_internal
