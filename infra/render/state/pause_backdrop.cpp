/*
 * Keeps the one backdrop of the process and hands out its last blur step only when all readiness
 * checks pass.
 */
#include "infra/render/state/pause_backdrop.h"

namespace infra::render_internal {

PauseBackdrop& GetPauseBackdrop() {
    static PauseBackdrop backdrop;
    return backdrop;
}

const Texture* ReadyPauseBackdrop() {
    const PauseBackdrop& b = GetPauseBackdrop();
    if (!b.ready || !b.blurEnabled || !b.targetsValid || b.steps.back().texture.id == 0) return nullptr;
    return &b.steps.back().texture;
}

}  // namespace infra::render_internal
