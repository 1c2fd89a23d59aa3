#pragma once
// The render worker pool and the render task thread: CPU-heavy per-frame loops
// are spread over a few workers, which spin briefly when idle and then sleep
// on the pool's condition, and one longer job per frame runs on
// a background thread. The calling thread always helps, so every job finishes
// even when no worker picks it up; without workers everything runs inline.
#include <cstdint>

namespace infra::render_internal {

using RenderRangeFn = void (*)(void* user, uint64_t begin, uint64_t end);
using RenderTaskFn = void (*)(void* user);

// Calls fn over consecutive ranges covering [0, count) exactly once, each at
// most chunk long (0 counts as 1), and returns when every call has returned.
// Safe from any thread, including from inside a job or the task thread.
void RenderParallelFor(uint64_t count, uint64_t chunk, RenderRangeFn fn, void* user);
// Once per in-game frame, before other world work: keeps workers hot between
// fast frames and lets them sleep soon after slow ones.
void WakeRenderWorkers();
// Posts one job to the task thread (one at a time: waits for the previous one
// to finish); without a task thread runs it before returning.
void LaunchRenderTask(RenderTaskFn fn, void* user);
// Returns when the task thread has no posted or running job.
void WaitRenderTask();

// Number of pool workers of this process (0: no pool and no task thread).
int RenderWorkerCount();
bool HasRenderTaskThread();
// The worker count for a value of ZELMORAN_RENDER_WORKERS (null when unset)
// on a machine with the given number of hardware threads.
int ResolveRenderWorkerCount(const char* setting, unsigned hardwareThreads);
// Spin budget in microseconds after a wake at nowNs when the previous wake was
// at lastWakeNs (0: never).
uint64_t RenderWakeSpinBudgetMicros(int64_t lastWakeNs, int64_t nowNs);

}  // namespace infra::render_internal
