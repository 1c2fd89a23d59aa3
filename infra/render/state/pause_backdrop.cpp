#include "infra/render/state/pause_backdrop.h"

#include "infra/render/state/render_state.h"

namespace infra::render_internal {

PauseBackdrop& GetPauseBackdrop() {
    static PauseBackdrop backdrop;
    return backdrop;
}

const Texture* ReadyPauseBackdrop() {
    const PauseBackdrop& b = GetPauseBackdrop();
    const PostProcessState& post = GetRenderState().post;
    if (!b.ready || !b.blurEnabled || !post.blurTargetsReady || post.blurFirst.texture.id == 0) return nullptr;
    return &post.blurFirst.texture;
}

}  // namespace infra::render_internal
