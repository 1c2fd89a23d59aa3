/*
 * Frees the halo surface's two render targets while the window still exists, then resets all
 * fields, dropping its cache reference.
 */
#include "infra/render/terrain/exact_halo_state.h"

namespace infra::render_internal {

void ReleaseExactHalo(ExactHaloRenderState& halo) {
    if (halo.target.id != 0 && IsWindowReady()) UnloadRenderTexture(halo.target);
    if (halo.background.id != 0 && IsWindowReady()) UnloadRenderTexture(halo.background);
    halo = ExactHaloRenderState{};
}

}  // namespace infra::render_internal
