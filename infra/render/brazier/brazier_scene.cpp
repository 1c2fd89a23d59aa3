#include "infra/render/brazier/brazier_scene.h"

#include "infra/render/terrain/vector_map_state.h"
#include "raylib_core/rlgl.h"

namespace infra::render_internal {

BrazierFireGpuState::~BrazierFireGpuState() {
    if (!IsWindowReady()) return;
    if (shader.id != 0 && shader.id != rlGetShaderIdDefault()) UnloadShader(shader);
    if (flame.id != 0) UnloadTexture(flame);
    if (fuel.id != 0) UnloadTexture(fuel);
}

const std::vector<BrazierAnchor>& BrazierAnchorsView(const MapVisualRenderState& state) {
    static const std::vector<BrazierAnchor>* const none = new std::vector<BrazierAnchor>();
    return state.brazierScene ? state.brazierScene->anchors : *none;
}

}  // namespace infra::render_internal
