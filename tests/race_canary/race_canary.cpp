// A race the race build must report: the render task thread and the caller
// both write one counter, the caller before it waits for the task. Its test
// passes only on ThreadSanitizer's report, so a race build that lost its
// instrumentation (or a suppression that covers our own code) fails it
// instead of passing every other test quietly.
#include <cstdio>

#include "infra/render/render_workers.h"

namespace {

int written = 0;

void WriteFromTask(void* counter) { *static_cast<int*>(counter) += 1; }

}  // namespace

int main() {
    using namespace infra::render_internal;
    if (!HasRenderTaskThread()) {
        std::fprintf(stderr, "no render task thread: set ZELMORAN_RENDER_WORKERS\n");
        return 1;
    }
    LaunchRenderTask(WriteFromTask, &written);
    written += 1;  // not ordered with the task's write: the race
    WaitRenderTask();
    std::printf("counter %d\n", written);
    return 0;
}
