// A race the race build must report: the render task thread and the caller
// both write one counter, the caller before it waits for the task. Its test
// passes only on ThreadSanitizer's report, so a race build that lost its
// instrumentation (or a suppression that covers our own code) fails it
// instead of passing every other test quietly.
//
// The caller writes only once the task has written, told by a relaxed flag:
// that orders nothing, so the race stays, but the two writes never meet in
// the same instant, where the detector can miss both (each checks the shadow
// before the other has recorded its write). Writing at once, it missed the
// race about once in seventy runs.
#include <atomic>
#include <cstdio>
#include <thread>

#include "infra/render/render_workers.h"

namespace {

int written = 0;
std::atomic<bool> taskWrote{false};

void WriteFromTask(void* counter) {
    *static_cast<int*>(counter) += 1;
    taskWrote.store(true, std::memory_order_relaxed);
}

}  // namespace

int main() {
    using namespace infra::render_internal;
    if (!HasRenderTaskThread()) {
        std::fprintf(stderr, "no render task thread: set ZELMORAN_RENDER_WORKERS\n");
        return 1;
    }
    LaunchRenderTask(WriteFromTask, &written);
    while (!taskWrote.load(std::memory_order_relaxed)) std::this_thread::yield();
    written += 1;  // not ordered with the task's write: the race
    WaitRenderTask();
    std::printf("counter %d\n", written);
    return 0;
}
