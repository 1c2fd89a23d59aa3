/*
 * Decides on each call whether the vegetation cache still fits the map, its visual layer and the
 * rules, and replaces it when it does not. A matching cache is only advanced by a step; a new one
 * is installed in the visual state, planned, probed for moss anchors and then given its first
 * step. Without a window nothing happens.
 */
#include "infra/render/terrain/vegetation_preparation.h"

#include <memory>

#include "infra/render/moss_shedding.h"
#include "infra/render/terrain/decor_gpu_state.h"
#include "infra/render/vegetation/foot_probe.h"
#include "infra/render/vegetation/gl/vegetation_bake.h"
#include "infra/render/vegetation/vegetation_cache_state.h"
#include "infra/render/vegetation/vegetation_plan.h"
#include "infra/render/vegetation/vegetation_report.h"
#include "raylib_core/raylib.h"

namespace infra::render_internal {
namespace {

// Where passing players may shed moss: the probe points along the moss
// supports that really show moss. A failed probe leaves none.
void PrepareMossSheddingAnchors(MapVisualRenderState& state, const core::GameMap& map,
                                const application::MapVisual& visual) {
    // Needs an installed cache whose plan has already filled mossSupports.
    VegetationCacheState& cache = *state.vegetationCache;
    const MossSheddingProbes probes = BuildMossSheddingProbes(cache.mossSupports);
    cache.footProbeCount = static_cast<uint32_t>(probes.probes.size());
    std::vector<VegetationFootSample> samples;
    // On failure the probe count above stays recorded, while the anchors remain empty as in a new
    // cache.
    if (!ProbeVegetationFeet(state, map, visual, probes.probes, samples, nullptr)) return;
    cache.mossAnchors = KeepMossAnchors(probes, samples);
    cache.mossAnchorCount = static_cast<uint32_t>(cache.mossAnchors.size());
}

}  // namespace

void PrepareVegetationCache(MapVisualRenderState& state, const core::GameMap& map,
                            const application::MapVisual& visual, const VegetationRules& rules,
                            const LivingWorldRules& living) {
    if (!IsWindowReady()) return;
    // A reference to the pointer in the state, so the new cache assigned below is at once the one
    // that the moss probe and the advance step see.
    std::shared_ptr<VegetationCacheState>& cache = state.vegetationCache;
    const uint64_t identity = Signature(map, visual, rules, living, true);
    if (cache != nullptr && KnowsIdentity(*cache, identity)) {
        AdvanceVegetationCache(state, visual);
        return;
    }
    // Computed only when the identity is unknown. If the content matches after all, the new
    // identity is remembered, and the next call with it ends at the first test.
    const uint64_t content = Signature(map, visual, rules, living, false);
    if (cache != nullptr && cache->contentSignature == content) {
        RememberIdentity(*cache, identity);
        AdvanceVegetationCache(state, visual);
        return;
    }
    // Lives to the end of the function, so it also spans the planning, the moss probe and the
    // first step.
    const DecorGpuState saved;
    auto next = std::make_shared<VegetationCacheState>();
    RememberIdentity(*next, identity);
    next->contentSignature = content;
    next->rules = rules;
    // Numbering starts at 1 and grows by one with each replacement, so a cache that follows
    // generation 3 is generation 4.
    next->generation = cache != nullptr ? cache->generation + 1 : 1;
    next->mapRevision = map.revision;
    // The previous generation releases its GPU objects here, inside the guard.
    cache = std::move(next);
    // With the rules off, the empty cache stays installed with its signatures, so later calls
    // recognise it and do not replace it each time.
    if (rules.enabled) {
        Plan(*cache, map, visual, living);
        // Read after Plan, which works on this same cache; the probe is skipped when there are no
        // supports to test.
        if (!cache->fallback && rules.natural && !cache->mossSupports.empty()) {
            PrepareMossSheddingAnchors(state, map, visual);
        }
        // The first budgeted step; a cache that finishes later reports from its own step.
        AdvanceVegetationCache(state, visual);
    }
    if (cache->ready) ReportVegetation(*cache);
}

void PrepareVegetationCache(MapVisualRenderState& state, const core::GameMap& map,
                            const application::MapVisual& visual) {
    // Tested here as well, so that the default rules are not fetched when there is no window.
    if (!IsWindowReady()) return;
    PrepareVegetationCache(state, map, visual, VegetationRules::Defaults(), LivingRules());
}

}  // namespace infra::render_internal
