#pragma once
// Marks one GPU pass for an outside capture observer. Inactive unless render
// capture is on and an observer is bound; nothing in the game binds one.
#include <cstdint>

namespace infra::render_internal {

// phase is 1 at the start of a pass or capture slot and 0 at its end.
using RenderCaptureObserverFn = void (*)(void* user, uint64_t frame, uint64_t id, int phase);

struct RenderCaptureObserverBinding {
    RenderCaptureObserverFn fn = nullptr;
    void* user = nullptr;
};

// The one binding, shared by the world frame's capture scopes.
RenderCaptureObserverBinding& GetRenderCaptureObserverBinding();

class RenderGpuScope {
public:
    explicit RenderGpuScope(uint64_t marker);
    ~RenderGpuScope();
    RenderGpuScope(const RenderGpuScope&) = delete;
    RenderGpuScope& operator=(const RenderGpuScope&) = delete;

    uint64_t frame() const { return frame_; }  // 0 while inactive

private:
    uint64_t marker_ = 0;
    uint64_t frame_ = 0;
};

}  // namespace infra::render_internal
