// Render task time of one frame of living-world dust: 64 map lights and 16
// point lights over a floor with pillars, budget 384, on 1 and 2 render
// workers (one child process each: the worker count is set per process),
// in a private Xvfb.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "application/map_visual.h"
#include "bench/bench_window.h"
#include "bench/worker_child.h"
#include "core/game_map.h"
#include "core/map_shape.h"
#include "infra/render/render_workers.h"
#include "infra/render/terrain/vector_map_state.h"
#include "infra/render/world/living_world_effects.h"


namespace {

namespace ri = infra::render_internal;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFrames = 240;

core::MapShape Box(float x, float y, float w, float h) {
    core::MapShape shape;
    shape.type = 1;
    shape.points = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    return shape;
}

// Runs in the child process, where the worker count is already settled. A window that fails to
// open ends that process with status 1.
void RunFrames() {
    bench_display::Display display;
    if (!bench_display::OpenBenchWindow(display, kWidth, kHeight, "light_dust")) std::exit(1);
    core::GameMap map;
    map.vectorMode = true;
    std::vector<core::MapShape> shapes{Box(-2000, 300, 4000, 60)};
    // Pillars stand 110 apart from x -620 to 590, with their tops at 150, 130 and 110 in turn.
    for (int i = 0; i < 12; ++i) shapes.push_back(Box(-620.0f + 110.0f * i, 150.0f - 20.0f * (i % 3), 24, 150));
    for (core::MapShape& shape : shapes) {
        if (core::PrepareShape(shape)) map.shapes.push_back(shape);
    }
    application::MapVisual visual;
    for (int i = 0; i < 64; ++i) {
        application::MapLight light;
        // All lights fall inside the view, which spans x -640 to 640 and y -360 to 360 at zoom 1.
        // Light 10, for example, sits at x -410, y -20 with radius 90.
        light.position = {-600.0f + 19.0f * i, -200.0f + 60.0f * (i % 7)};
        light.radius = 90.0f + 10.0f * (i % 5);
        light.intensity = 1.2f;
        light.color = 0xFFC890FFu;
        visual.lights.push_back(light);
    }
    ri::PointLightData points;
    for (int i = 0; i < ri::kMaxPointLights; ++i) {
        points.positions[i] = {-560.0f + 75.0f * i, 120.0f - 40.0f * (i % 4)};
        points.radii[i] = 110.0f;
        points.intensities[i] = 1.0f;
        points.colors[i] = {0.5f, 0.7f, 1.0f};
    }
    points.count = ri::kMaxPointLights;
    // Value initialisation zeroes the target and rotation, so with the offset below the world
    // origin appears at the centre of the window.
    Camera2D camera{};
    camera.offset = {kWidth * 0.5f, kHeight * 0.5f};
    camera.zoom = 1.0f;
    const std::vector<ri::BotanicalAccent> accents;
    // Kept across all frames, so whatever the dust code stores in it carries over from one frame
    // to the next.
    ri::MapVisualRenderState state;
    std::vector<double> samples;
    uint64_t motes = 0;
    for (int frame = 0; frame < kFrames; ++frame) {
        // Waking the workers stays outside the sample, which covers only launching and finishing
        // the dust.
        ri::WakeRenderWorkers();
        const Clock::time_point start = Clock::now();
        ri::LaunchLivingWorldDust(map, visual, accents, camera, 2.0f + frame / 60.0f, points, 384, state);
        // Has to come before state.dust is read below, since the launched work is complete only
        // after this call.
        ri::FinishLivingWorldDust(state);
        samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        for (const ri::DustPlaneDraw& draw : state.dust->planeDraws) motes += draw.moteCount;
    }
    std::sort(samples.begin(), samples.end());
    // With 240 sorted samples the median is index 120 and the 90th percentile index 216.
    std::printf("light dust, 64 map lights, 16 point lights, budget 384, %d workers: median %.3f ms, p90 %.3f ms "
                "per frame, %.1f motes\n",
                ri::RenderWorkerCount(), samples[samples.size() / 2], samples[samples.size() * 9 / 10],
                static_cast<double>(motes) / kFrames);
    // Drops what the state owns while the window and its graphics context still exist.
    state = ri::MapVisualRenderState{};
    CloseWindow();
    bench_display::StopDisplay(&display);
}


}  // namespace

int main(int argc, char** argv) {
    // The flag marks a child started by the loop below; without it the program only launches
    // children and measures nothing itself.
    if (argc > 1 && std::strcmp(argv[1], "--frames") == 0) {
        RunFrames();
        return 0;
    }
    int failed = 0;
    // The compound assignment does not short-circuit, so the run with 2 workers takes place even
    // if the first one failed, and either failure makes the exit status nonzero.
    for (const char* workers : {"1", "2"}) failed |= bench_workers::RunSelfWithWorkers(argv[0], "--frames", workers);
    return failed;
}
