// Microseconds of one empty 64-chunk RenderParallelFor right after a frame's
// WakeRenderWorkers, with 0, 1 and 4 workers (each count in its own process,
// since the pool is decided once per process), and nanoseconds of a CpuScope
// while the profiler is off. Figures to stay under: 20 us with 4 workers,
// 2 ns per disabled scope.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "infra/render/cpu_profiler.h"
#include "infra/render/render_workers.h"
#include "bench/worker_child.h"


namespace ri = infra::render_internal;

namespace {

using Clock = std::chrono::steady_clock;

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

void EmptyChunk(void*, uint64_t begin, uint64_t end) { benchmark::DoNotOptimize(begin + end); }

// Frames of about 1 ms: wake, one empty job, then the rest of the frame.
void RunWorkerFigure() {
    constexpr int kFrames = 3000;
    std::vector<double> samples;
    samples.reserve(kFrames);
    for (int frame = 0; frame < kFrames; ++frame) {
        const Clock::time_point frameStart = Clock::now();
        ri::WakeRenderWorkers();
        const Clock::time_point start = Clock::now();
        ri::RenderParallelFor(64, 1, EmptyChunk, nullptr);
        samples.push_back(Micros(Clock::now() - start));
        while (Clock::now() - frameStart < std::chrono::milliseconds(1)) {
        }
    }
    std::sort(samples.begin(), samples.end());
    std::printf("empty 64-chunk parallel loop, %d workers: median %.2f us, p90 %.2f us\n", ri::RenderWorkerCount(),
                samples[samples.size() / 2], samples[samples.size() * 9 / 10]);
}

void RunScopeFigure() {
    constexpr int64_t kScopes = 200'000'000;
    static ri::CpuScopeSite site{"bench.disabled"};
    const Clock::time_point start = Clock::now();
    for (int64_t i = 0; i < kScopes; ++i) {
        ri::CpuScope scope(site);
        benchmark::ClobberMemory();  // the switch is read again every time
    }
    const double ns = Micros(Clock::now() - start) * 1000.0 / static_cast<double>(kScopes);
    std::printf("disabled CpuScope: %.3f ns\n", ns);
}


}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--workers") == 0) {
        RunWorkerFigure();
        return 0;
    }
    int failed = 0;
    for (const char* workers : {"0", "1", "4"}) failed |= bench_workers::RunSelfWithWorkers(argv[0], "--workers", workers);
    RunScopeFigure();
    return failed;
}
