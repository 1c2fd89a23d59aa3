// One in-game world frame of the typical map through DrawWorld at 1280 x 720
// on llvmpipe (8 threads unless LP_NUM_THREADS says otherwise) in a private
// Xvfb: mean and 95th-percentile milliseconds per frame, draw calls per
// frame and the milliseconds of each profiler site, straight onto the back
// buffer and through a world target at render scale 0.75.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "application/client/view/hud_state.h"
#include "bench/bench_window.h"
#include "core/game_state.h"
#include "infra/frame/draw_world.h"
#include "infra/render/cpu_profiler.h"
#include "infra/render/state/render_state.h"
#include "infra/render/terrain/vector_map.h"
#include "infra/render/world/world_frame.h"
#include "raylib_core/rlgl.h"
#include "tests/render/typical_map.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kWarmFrames = 20;
constexpr int kFrames = 300;

using Clock = std::chrono::steady_clock;
namespace ri = infra::render_internal;

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Draws unmeasured frames, then timed ones, and prints totals followed by a line for each profiler
// site that ran. State carries over from one call to the next.
void Measure(const char* label, const core::GameState& game, const application::MapVisual& visual,
             const application::client::HudState& hud, ri::RenderState& state) {
    // Profiled from the start, so that every site is registered before the
    // table is copied.
    ri::gCpuScopes.enabled = 1;
    ri::gCpuScopesThread = 1;
    for (int i = 0; i < kWarmFrames; ++i) ri::DrawWorld(game, visual, 0, hud, nullptr, state);
    // A full copy taken after the warm-up. Subtracting it row by row from the live table leaves
    // just the measured frames.
    const ri::CpuScopeTable start = ri::gCpuScopes;
    unsigned long long before[5] = {};
    unsigned long long after[5] = {};
    ZelmoranReadRenderCounters(before, 5);
    std::vector<double> frames;
    frames.reserve(kFrames);
    for (int i = 0; i < kFrames; ++i) {
        // Inside the loop this name hides the table copy above; the copy is in scope again after
        // the loop.
        const Clock::time_point start = Clock::now();
        ri::DrawWorld(game, visual, 0, hud, nullptr, state);
        frames.push_back(Milliseconds(Clock::now() - start));
    }
    ZelmoranReadRenderCounters(after, 5);
    // Stops the profiler before its table is read, so printing works on settled numbers.
    ri::gCpuScopes.enabled = 0;
    double sum = 0.0;
    for (const double f : frames) sum += f;
    std::vector<double> sorted = frames;
    std::sort(sorted.begin(), sorted.end());
    // With 300 frames the index is 0.95 * 299 = 284.05, cut to 284, which leaves 15 slower frames
    // above it.
    const double p95 = sorted[static_cast<size_t>(0.95 * static_cast<double>(sorted.size() - 1))];
    std::printf("%s: %.2f ms mean, %.2f ms p95 per frame, %.1f draw calls per frame\n", label, sum / kFrames, p95,
                static_cast<double>(after[0] - before[0]) / kFrames);
    const ri::CpuScopeTable& table = ri::gCpuScopes;
    for (int32_t row = 0; row < table.siteCount; ++row) {
        // A site whose count did not move ran during warm-up at most, or in an earlier
        // measurement, and has nothing to report.
        if (table.counts[row] == start.counts[row]) continue;
        // Nanoseconds over all measured frames become milliseconds per frame: 450,000,000 ns / 1e6
        // / 300 = 1.5 ms.
        std::printf("  %-30s %7.3f ms\n", table.names[row],
                    static_cast<double>(table.nanoseconds[row] - start.nanoseconds[row]) / 1e6 / kFrames);
    }
}

}  // namespace

int main() {
    bench_display::Display display;
    if (!bench_display::OpenBenchWindow(display, kWidth, kHeight, "world_frame")) return 1;
    // Zero lifts the frame rate cap; with one, the waiting time would be counted as frame time.
    SetTargetFPS(0);

    const application::MapDocument doc = render_fixtures::BuildTypicalMap();
    core::GameState game;
    core::InstallMap(game, doc.map);
    const Camera2D camera = render_fixtures::TypicalCamera(kWidth, kHeight);
    // Spawned after InstallMap, since the call goes through game.world, and placed at the camera's
    // target so that the player is in view.
    game.world->SpawnPlayerEntity(0, "bench", {camera.target.x, camera.target.y});
    const application::client::HudState hud;
    ri::RenderState& state = ri::GetRenderState();
    state.camera = camera;
    // A fixed step of a sixtieth of a second, independent of how long the frames really take.
    state.frameStep = 1.0f / 60.0f;

    Measure("straight onto the back buffer", game, doc.visual, hud, state);
    // Changed after the first measurement, on the same state. The second call's own warm-up frames
    // absorb the cost of switching paths.
    state.offscreenScene = true;
    state.quality.renderScale = 0.75f;
    Measure("through the world target at scale 0.75", game, doc.visual, hud, state);

    // An id of zero means no target was made. Both releases need the graphics context, so they
    // come before CloseWindow.
    if (state.worldTarget.id != 0) UnloadRenderTexture(state.worldTarget);
    if (state.vectorMap) ri::UnloadVectorMap(*state.vectorMap);
    CloseWindow();
    bench_display::StopDisplay(&display);
    return 0;
}
