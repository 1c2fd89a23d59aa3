// The static and point lights of the typical map at 1280 x 720 on llvmpipe
// in a private Xvfb: two halo and two relief lights of radius 400 and four
// point lights with light shadows on. Prints the sum of the halo cache's GPU
// steps (each waited for), then milliseconds and draw calls per frame with
// a still and with a panning camera, beside the same frames without lights.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "bench/bench_window.h"
#include "infra/render/terrain/halo_cache.h"
#include "infra/render/terrain/halo_composition.h"
#include "infra/render/terrain/point_light_gpu.h"
#include "infra/render/terrain/static_relief.h"
#include "infra/render/terrain/static_map_lights.h"
#include "infra/render/terrain/terrain_batch.h"
#include "infra/render/terrain/vector_map.h"
#include "raylib_core/rlgl.h"
#include "tests/render/typical_map.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kWarmFrames = 10;
constexpr int kFrames = 120;
constexpr float kPanPerFrame = 6.0f;

using Clock = std::chrono::steady_clock;
namespace ri = infra::render_internal;

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The task's debounce passes at once: every reading is a second later.
int64_t benchClock = 0;
int64_t BenchClock() { return benchClock += 1'000'000'000; }

// Reading one pixel back waits for the GPU to finish what was sent.
void WaitForGpu() {
    rlDrawRenderBatchActive();
    unsigned char* pixel = rlReadScreenPixels(1, 1);
    RL_FREE(pixel);
}

application::MapLight Light(float x, float y, uint32_t colour, application::MapLightType type) {
    application::MapLight light;
    light.position = {x, y};
    light.radius = 400.0f;
    light.intensity = 1.2f;
    light.color = colour;
    light.type = type;
    return light;
}

ri::PointLightData PointLights(const Camera2D& camera, float phase) {
    ri::PointLightData lights;
    lights.count = 4;
    for (int i = 0; i < 4; ++i) {
        lights.positions[i] = {camera.target.x - 500.0f + 330.0f * static_cast<float>(i) + phase,
                               camera.target.y - 120.0f};
        lights.radii[i] = 448.0f;
        lights.intensities[i] = 1.35f;
        lights.colors[i] = {0.12f, 0.78f, 1.0f};
        lights.responses[i] = {12.0f, 0.0f};
    }
    return lights;
}

struct Figure {
    double ms = 0.0;
    double draws = 0.0;
    // What the measured frames rebuilt.
    uint64_t reliefBuilds = 0;
    uint64_t masksBuilt = 0;
    uint64_t grids = 0;
    uint64_t shadowMaps = 0;
};

Figure Products(const ri::VectorMapRenderState& s) {
    Figure f;
    if (!s.staticLights) return f;
    if (s.staticLights->relief) f.reliefBuilds = s.staticLights->relief->buildCount;
    if (const ri::HaloGpuCache* cache = ri::FindHaloGpuCache(s)) f.masksBuilt = cache->masksBuilt;
    if (const ri::PointLightGpuState* gpu = ri::FindPointLightGpu(s)) {
        f.grids = gpu->builds;
        f.shadowMaps = gpu->shadowBuilds;
    }
    return f;
}

}  // namespace

int main() {
    bench_display::Display display;
    if (!bench_display::OpenBenchWindow(display, kWidth, kHeight, "static_lights")) return 1;

    application::MapDocument doc = render_fixtures::BuildTypicalMap();
    const Camera2D still = render_fixtures::TypicalCamera(kWidth, kHeight);
    const float cx = still.target.x;
    const float cy = still.target.y;
    doc.visual.lights = {Light(cx - 300.0f, cy - 150.0f, 0xFFC864FFu, application::MapLightType::Halo),
                         Light(cx + 350.0f, cy - 200.0f, 0x80C0FFFFu, application::MapLightType::Halo),
                         Light(cx - 50.0f, cy + 50.0f, 0xFFFFFFFFu, application::MapLightType::Relief),
                         Light(cx + 150.0f, cy - 50.0f, 0xFF8040FFu, application::MapLightType::Relief)};
    application::MapDocument dark = doc;
    dark.visual.lights.clear();

    ri::VectorMapRenderState state;
    state.lightShadowSize = 1024;
    state.staticLights = std::make_shared<ri::StaticMapLightRenderState>();
    state.staticLights->clock = BenchClock;

    // The masks: every preparation does at most one GPU step.
    double maskMs = 0.0;
    int steps = 0;
    for (int call = 0; call < 2000; ++call) {
        const uint64_t before = state.staticLights->exactHalo.haloProgress;
        WaitForGpu();
        const Clock::time_point start = Clock::now();
        ri::PrepareVectorMap(state, doc.map, doc.visual);
        WaitForGpu();
        const double ms = Milliseconds(Clock::now() - start);
        if (state.staticLights->exactHalo.haloProgress != before) {
            maskMs += ms;
            ++steps;
        }
        if (state.staticLights->pending.valid()) state.staticLights->pending.wait();
        const ri::HaloGpuCache* cache = ri::FindHaloGpuCache(state);
        if (cache != nullptr && cache->impl->complete && cache->masksBuilt >= 4) break;
    }
    const ri::HaloGpuCache* cache = ri::FindHaloGpuCache(state);
    const uint64_t masks = cache != nullptr ? cache->masksBuilt : 0;

    const auto frame = [&](ri::VectorMapRenderState& s, const application::MapDocument& d, const Camera2D& camera,
                           bool lit) {
        const Rectangle view = render_fixtures::ViewOf(camera, kWidth, kHeight);
        const ri::PointLightData lights = lit ? PointLights(camera, 0.0f) : ri::PointLightData{};
        BeginDrawing();
        ClearBackground(BLACK);
        ri::PrepareVectorMap(s, d.map, d.visual);
        if (lit) ri::PreparePointOcclusionGpu(s, camera, view, lights, true);
        ri::DrawStaticMapHalo(s, camera);
        ri::DrawVectorMap(s, camera, view, lights, nullptr, nullptr, true);
        EndDrawing();
    };
    const auto measure = [&](ri::VectorMapRenderState& s, const application::MapDocument& d, bool lit, bool pan) {
        Camera2D camera = still;
        for (int i = 0; i < kWarmFrames; ++i) frame(s, d, camera, lit);
        unsigned long long before[5] = {};
        unsigned long long after[5] = {};
        ZelmoranReadRenderCounters(before, 5);
        const Figure products = Products(s);
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < kFrames; ++i) {
            if (pan) camera.target.x += kPanPerFrame;
            frame(s, d, camera, lit);
        }
        Figure f = Products(s);
        f.reliefBuilds -= products.reliefBuilds;
        f.masksBuilt -= products.masksBuilt;
        f.grids -= products.grids;
        f.shadowMaps -= products.shadowMaps;
        f.ms = Milliseconds(Clock::now() - start) / kFrames;
        ZelmoranReadRenderCounters(after, 5);
        f.draws = static_cast<double>(after[0] - before[0]) / kFrames;
        return f;
    };
    const Figure litStill = measure(state, doc, true, false);
    const Figure litPan = measure(state, doc, true, true);
    ri::VectorMapRenderState plain;
    const Figure darkStill = measure(plain, dark, false, false);
    const Figure darkPan = measure(plain, dark, false, true);
    const ri::PointLightGpuState* points = ri::FindPointLightGpu(state);

    std::printf("typical map, 2 halo and 2 relief lights of radius 400, 4 point lights, light shadows 1024\n");
    std::printf("halo masks: %llu built in %d GPU steps, %.1f ms in all (%.2f ms a step)\n",
                static_cast<unsigned long long>(masks), steps, maskMs, steps > 0 ? maskMs / steps : 0.0);
    std::printf("still camera: %.2f ms per frame, %.1f draw calls (without lights %.2f ms, %.1f draw calls)\n",
                litStill.ms, litStill.draws, darkStill.ms, darkStill.draws);
    std::printf("panning camera: %.2f ms per frame, %.1f draw calls (without lights %.2f ms, %.1f draw calls)\n",
                litPan.ms, litPan.draws, darkPan.ms, darkPan.draws);
    if (points != nullptr) {
        std::printf("point occupancy: %llu grids built, %llu coverage passes, %llu shadow maps\n",
                    static_cast<unsigned long long>(points->builds),
                    static_cast<unsigned long long>(points->coveragePasses),
                    static_cast<unsigned long long>(points->shadowBuilds));
    }
    for (const auto& [name, f] : {std::pair{"still", litStill}, std::pair{"panning", litPan}}) {
        std::printf("rebuilt in %d %s frames: %llu relief targets, %llu halo masks, %llu grids, %llu shadow maps\n",
                    kFrames, name, static_cast<unsigned long long>(f.reliefBuilds),
                    static_cast<unsigned long long>(f.masksBuilt), static_cast<unsigned long long>(f.grids),
                    static_cast<unsigned long long>(f.shadowMaps));
    }

    ri::UnloadVectorMap(plain);
    ri::UnloadVectorMap(state);
    CloseWindow();
    bench_display::StopDisplay(&display);
    return 0;
}
