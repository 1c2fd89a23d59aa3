/*
 * Reports the start and end of a drawing scope to the bound observer, flushing the batch before
 * each call so that queued draws land on the right side.
 */
#include "infra/render/state/render_gpu_scope.h"

#include "infra/render/state/render_state.h"
#include "raylib_core/rlgl.h"

namespace infra::render_internal {

RenderCaptureObserverBinding& GetRenderCaptureObserverBinding() {
    static RenderCaptureObserverBinding binding;
    return binding;
}

RenderGpuScope::RenderGpuScope(uint64_t marker) : marker_(marker) {
    const RenderState& state = GetRenderState();
    const RenderCaptureObserverBinding& binding = GetRenderCaptureObserverBinding();
    if (!state.renderCapture.enabled || !binding.fn) return;
    // Flushed so that the pass's own draws fall inside the mark.
    rlDrawRenderBatchActive();
    // Offset by one so that capture frame 0 still differs from 0, the destructor's sign that no
    // start was reported.
    frame_ = state.renderCapture.frame + 1;
    binding.fn(binding.user, frame_, marker_, 1);
}

RenderGpuScope::~RenderGpuScope() {
    if (frame_ == 0) return;
    rlDrawRenderBatchActive();
    const RenderCaptureObserverBinding& binding = GetRenderCaptureObserverBinding();
    // Checked again because the binding may have been cleared since the start.
    if (binding.fn) binding.fn(binding.user, frame_, marker_, 0);
}

}  // namespace infra::render_internal
