#include "infra/render/terrain/vegetation_preparation.h"

#include <memory>

#include "infra/render/terrain/decor_gpu_state.h"
#include "infra/render/vegetation/vegetation_cache_state.h"
#include "infra/render/vegetation/vegetation_plan.h"
#include "infra/render/vegetation/vegetation_report.h"
#include "raylib_core/raylib.h"

namespace infra::render_internal {

void PrepareVegetationCache(MapVisualRenderState& state, const core::GameMap& map,
                            const application::MapVisual& visual, const VegetationRules& rules,
                            const LivingWorldRules& living) {
    if (!IsWindowReady()) return;
    std::shared_ptr<VegetationCacheState>& cache = state.vegetationCache;
    const uint64_t identity = Signature(map, visual, rules, living, true);
    if (cache != nullptr && KnowsIdentity(*cache, identity)) return;
    const uint64_t content = Signature(map, visual, rules, living, false);
    if (cache != nullptr && cache->contentSignature == content) {
        RememberIdentity(*cache, identity);
        return;
    }
    const DecorGpuState saved;
    auto next = std::make_shared<VegetationCacheState>();
    RememberIdentity(*next, identity);
    next->contentSignature = content;
    next->rules = rules;
    next->generation = cache != nullptr ? cache->generation + 1 : 1;
    next->mapRevision = map.revision;
    // The previous generation releases its GPU objects here, inside the guard.
    cache = std::move(next);
    if (rules.enabled) Plan(*cache, map, visual, living);
    if (cache->ready) ReportVegetation(*cache);
}

void PrepareVegetationCache(MapVisualRenderState& state, const core::GameMap& map,
                            const application::MapVisual& visual) {
    if (!IsWindowReady()) return;
    PrepareVegetationCache(state, map, visual, VegetationRules::Defaults(), LivingRules());
}

}  // namespace infra::render_internal
