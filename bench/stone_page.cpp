// Milliseconds to generate one stone page of a 1024 x 1024 rectangle with
// 32-unit cells: the whole raster at level 0 (1,048,576 pixels, the largest
// page there is), its first 512-pixel page with padding, and the same shape at
// level 3. Two stone workers prepare an arena's pages behind the loading
// screen, so the level-0 page should stay under 300 ms on one core: a 95-page
// arena is then ready in about 15 s.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "application/stone/stone_generation.h"

namespace {

application::StoneRequest SquareRequest(int page, int level) {
    application::StoneRequest request;
    request.outline = {{0, 0}, {1024, 0}, {1024, 1024}, {0, 1024}};
    request.material.kind = 1;
    request.material.enabled = true;
    request.material.cellSize = 32.0f;
    request.material.detailEnabled = true;
    request.material.detailSize = 128.0f;
    request.pageIndex = page;
    request.level = level;
    return request;
}

void GeneratePage(benchmark::State& state, int page, int level) {
    const application::StoneRequest request = SquareRequest(page, level);
    int64_t pixels = 0;
    for (auto _ : state) {
        const application::StoneBake bake = application::GenerateStone(request);
        if (!bake.ok) {
            state.SkipWithError(bake.error.c_str());
            break;
        }
        pixels = int64_t{bake.color.width} * bake.color.height;
        benchmark::DoNotOptimize(bake.color.pixels.data());
    }
    state.counters["pixels"] = static_cast<double>(pixels);
}

void BM_StonePageWholeLevel0(benchmark::State& state) { GeneratePage(state, -1, 0); }
void BM_StonePagePage0Level0(benchmark::State& state) { GeneratePage(state, 0, 0); }
void BM_StonePageWholeLevel3(benchmark::State& state) { GeneratePage(state, -1, 3); }

BENCHMARK(BM_StonePageWholeLevel0)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_StonePagePage0Level0)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_StonePageWholeLevel3)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
