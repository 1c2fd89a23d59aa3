// The vector terrain of the typical map at 1280 x 720 on llvmpipe in a
// private Xvfb: milliseconds of the first preparation and of the daylight
// bake, then per frame (preparation, terrain draw and present) with the
// processor time of all the process's threads, and draw calls per frame,
// through the terrain batch, chunk by chunk and without the terrain, and the
// share of the view the terrain covers.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "bench/bench_window.h"
#include "infra/render/terrain/terrain_daylight.h"
#include "infra/render/terrain/vector_geometry.h"
#include "infra/render/terrain/vector_map.h"
#include "raylib_core/rlgl.h"
#include "tests/render/typical_map.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kWarmFrames = 20;
constexpr int kFrames = 300;

using Clock = std::chrono::steady_clock;

// Processor time of every thread of the process, the rasteriser's included:
// less sensitive than the wall clock to other programs on a loaded machine.
double ProcessMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1.0e6;
}

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void DrawTerrain(infra::render_internal::VectorMapRenderState& state, const application::MapDocument& doc,
                 const Camera2D& camera, bool coverage, bool terrain = true) {
    const Rectangle view = render_fixtures::ViewOf(camera, kWidth, kHeight);
    BeginDrawing();
    ClearBackground(BLACK);
    infra::render_internal::PrepareVectorMap(state, doc.map, doc.visual);
    if (!terrain) return;
    infra::render_internal::DrawVectorGeometry(state, camera, view, infra::render_internal::PointLightData{}, nullptr,
                                               nullptr, true, false, true, coverage);
}

}  // namespace

int main() {
    bench_display::Display display;
    if (!bench_display::OpenBenchWindow(display, kWidth, kHeight, "terrain_frame")) return 1;

    const application::MapDocument doc = render_fixtures::BuildTypicalMap();
    const Camera2D camera = render_fixtures::TypicalCamera(kWidth, kHeight);
    infra::render_internal::VectorMapRenderState state;
    const Clock::time_point prepareStart = Clock::now();
    infra::render_internal::PrepareVectorMap(state, doc.map, doc.visual);
    const double firstPreparation = Milliseconds(Clock::now() - prepareStart);

    // Coverage of the view, read back once from a coverage pass.
    DrawTerrain(state, doc, camera, true);
    Image shot = LoadImageFromScreen();
    EndDrawing();
    long covered = 0;
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) covered += GetImageColor(shot, x, y).r > 127 ? 1 : 0;
    }
    const double coverage = 100.0 * static_cast<double>(covered) / (static_cast<double>(shot.width) * shot.height);
    UnloadImage(shot);

    // The bake once more on its own, finished before the clock stops.
    double bake = 0.0;
    {
        infra::render_internal::TerrainDaylightGpu gpu;
        application::TerrainDaylight grid;
        Texture output{};
        BeginDrawing();
        const Clock::time_point bakeStart = Clock::now();
        infra::render_internal::BakeTerrainDaylightGpu(gpu, doc.map, grid, output, state.platformShading[2]);
        Image probe = LoadImageFromTexture(output);
        bake = Milliseconds(Clock::now() - bakeStart);
        UnloadImage(probe);
        EndDrawing();
        if (output.id != 0) UnloadTexture(output);
    }

    struct Figure {
        double ms = 0.0;
        double draws = 0.0;
        double cpu = 0.0;
    };
    auto measure = [&](bool batch, bool terrain = true) {
        state.useTerrainBatch = batch;
        for (int i = 0; i < kWarmFrames; ++i) {
            DrawTerrain(state, doc, camera, false, terrain);
            EndDrawing();
        }
        unsigned long long before[5] = {};
        unsigned long long after[5] = {};
        ZelmoranReadRenderCounters(before, 5);
        const Clock::time_point start = Clock::now();
        const double cpuStart = ProcessMilliseconds();
        for (int i = 0; i < kFrames; ++i) {
            DrawTerrain(state, doc, camera, false, terrain);
            EndDrawing();
        }
        Figure f;
        f.ms = Milliseconds(Clock::now() - start) / kFrames;
        f.cpu = (ProcessMilliseconds() - cpuStart) / kFrames;
        ZelmoranReadRenderCounters(after, 5);
        f.draws = static_cast<double>(after[0] - before[0]) / kFrames;
        return f;
    };
    const Figure empty = measure(true, false);
    const Figure batch = measure(true);
    const Figure chunks = measure(false);

    std::printf("typical map: %zu shapes, %zu fill, %zu rim and %zu band chunks, terrain on %.0f %% of the view\n",
                doc.map.shapes.size(), state.fillChunks.size(), state.rimDrawChunks.size(),
                state.materialDrawChunks.size(), coverage);
    std::printf("first preparation: %.1f ms, of which a daylight bake takes %.1f ms\n", firstPreparation, bake);
    std::printf("terrain batch: %.2f ms per frame (%.1f ms processor time), %.1f draw calls per frame\n", batch.ms,
                batch.cpu, batch.draws);
    std::printf("per-chunk path: %.2f ms per frame (%.1f ms processor time), %.1f draw calls per frame\n", chunks.ms,
                chunks.cpu, chunks.draws);
    std::printf("the frame without the terrain (preparation, clear and present): %.2f ms (%.1f ms processor time)\n",
                empty.ms, empty.cpu);

    infra::render_internal::UnloadVectorMap(state);
    CloseWindow();
    bench_display::StopDisplay(&display);
    return 0;
}
