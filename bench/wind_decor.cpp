// 64 wind-bound decors of mixed kinds (whole-decor grids with and without an
// asset rule, wind regions, canopies, ground clusters, leaf rigs and source
// foliage, some rotated or mirrored) recorded the way the decor sprite stage
// records them: milliseconds per frame with 0 and 4 render workers (each in
// its own process, since the pool is decided once per process) and the
// vertices recorded; then the records replayed at 1280 x 720 on llvmpipe in a
// private Xvfb: milliseconds and draw calls per frame. Figures to stay under
// (8 threads): recording 0.5 ms with 4 workers, replay 0.5 ms.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "application/map_visual.h"
#include "bench/bench_window.h"
#include "bench/worker_child.h"
#include "infra/render/living/gl/wind_decor.h"
#include "infra/render/living/living_rules.h"
#include "infra/render/render_workers.h"
#include "raylib_core/rlgl.h"


namespace ri = infra::render_internal;

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kDecors = 64;
constexpr int kWarmFrames = 30;
constexpr int kFrames = 600;
constexpr int kTextureSide = 64;

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The asset names must match the kinds BuildScene hands out, and the atlas and source sizes match
// kTextureSide. The mesh of 3 columns by 2 rows needs (3 + 1) * (2 + 1) = 12 nodes and 3 * 2 = 6
// cells, so changing its grid means changing both lists.
const char* const kRules = R"({"schema": 1, "wind": {"strength": 0.9, "gust": 0.6},
  "assetWind": [
    {"asset": "willow", "anchor": [0.5, 0], "axis": [0, 1], "amplitudeWorld": 10, "stiffness": 0.2},
    {"asset": "flag", "anchor": [0.5, 1], "axis": [0, -1],
     "regions": [{"regionOrigin": [0.25, 0], "regionSize": [0.5, 0.5], "anchor": [0.5, 0.5], "axis": [0, -1],
                  "amplitudeWorld": 8, "stiffness": 0}]},
    {"asset": "oak", "motion": "canopy", "anchor": [0.5, 1], "axis": [0, -1], "amplitudeWorld": 10,
     "canopyFullUntilUV": 0.4, "canopyFixedFromUV": 0.7},
    {"asset": "grass", "anchor": [0.5, 1], "axis": [0, -1], "amplitudeWorld": 8, "stiffness": 0,
     "groundClusters": [{"minX": 0, "maxX": 0.3, "rootUV": [0.15, 1]}, {"minX": 0.35, "maxX": 0.6, "rootUV": [0.5, 1]},
                        {"minX": 0.65, "maxX": 1, "rootUV": [0.8, 1]}]},
    {"asset": "vine", "motion": "leaf-rig", "rig": {"texture": "assets/environment/vine.png", "atlasSize": [64, 64],
     "sourceChecksum": 1, "angleDegrees": 4, "flutterDegrees": 2,
     "pieces": [{"sourceRect": [0, 0, 32, 32], "origin": [0, 0], "size": [0.5, 0.5], "leaf": true},
                {"sourceRect": [32, 0, 32, 32], "origin": [0.5, 0], "size": [0.5, 0.5], "leaf": true, "phase": 1.3},
                {"sourceRect": [0, 32, 64, 32], "origin": [0, 0.5], "size": [1, 0.5], "leaf": false}]}},
    {"asset": "reed", "motion": "source-mesh", "sourceMesh": {"columns": 3, "rows": 2, "sourcePixels": [64, 64],
     "sourceChecksum": 1, "angleDegrees": 3, "bones": [{"pivot": [0.5, 1]}],
     "nodes": [[0.8, 0], [1, 0], [1, 0], [0.8, 0], [0.3, 0], [0.4, 0], [0.4, 0], [0.3, 0], [0, 0], [0, 0], [0, 0], [0, 0]],
     "cells": [1, 1, 1, 1, 1, 1]}}
  ]})";

// Everything a recording pass needs, passed to the workers through one pointer. records[i] belongs
// to decor[i], so both vectors keep the same length and order.
struct Scene {
    ri::LivingWorldRules rules;
    std::vector<application::MapDecor> decor;
    std::vector<ri::WindDecorRecord> records;
    Texture2D texture{};
    float time = 0.0f;
};

// The decors spread over the screen, the same every run.
Scene BuildScene() {
    Scene scene;
    const ri::LivingRulesReading reading = ri::ParseLivingRules(kRules);
    // A refusal is printed but does not stop the benchmark, so figures that follow this message
    // were taken with whatever rules the reading holds.
    if (!reading.failure.empty()) std::fprintf(stderr, "wind_decor: rules refused (%s)\n", reading.failure.c_str());
    scene.rules = reading.rules;
    // Any seed but zero works here; from zero the shifts below would produce nothing but zeros.
    uint32_t state = 0x2F6E2B1Du;
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    const auto range = [&](float lo, float hi) {
        return lo + (hi - lo) * static_cast<float>(next() % 10000) / 10000.0f;
    };
    const char* const kinds[] = {"", "willow", "flag", "oak", "grass", "vine", "reed"};
    // Going round seven kinds, 64 decors give ten of the first kind and nine of each other one,
    // since 64 = 7 * 9 + 1.
    for (int i = 0; i < kDecors; ++i) {
        application::MapDecor d;
        d.surface.asset = kinds[i % 7];
        d.position = {range(60.0f, kWidth - 60.0f), range(80.0f, kHeight - 80.0f)};
        const float side = range(64.0f, 160.0f);
        d.size = {side, side * range(0.9f, 1.6f)};
        d.sway = range(2.0f, 8.0f);
        // The conditional draws a number just for every fifth decor, 13 of the 64. The choice
        // depends on i alone, so the sequence still repeats exactly from run to run.
        d.rotation = i % 5 == 0 ? range(-15.0f, 15.0f) : 0.0f;
        d.flipX = next() % 2 == 0;
        scene.decor.push_back(d);
    }
    // Sized before recording because the workers index into the vector at the same time; growing
    // it then would move the records under them.
    scene.records.resize(kDecors);
    scene.texture.id = 1;  // recording makes no drawing call; replay loads a real texture
    scene.texture.width = kTextureSide;
    scene.texture.height = kTextureSide;
    return scene;
}

// Handles the half-open range [begin, end). Each index writes its result to its own record, so
// ranges can run on different threads without a lock.
void RecordRange(void* user, uint64_t begin, uint64_t end) {
    Scene& scene = *static_cast<Scene*>(user);
    for (uint64_t i = begin; i < end; ++i) {
        ri::RecordWindDecor(scene.rules, scene.texture, scene.decor[i], WHITE, scene.time, scene.records[i]);
    }
}

void RecordAll(Scene& scene, float time) {
    // The time has to be set before the ranges are handed out, because the workers read it from
    // the shared scene.
    scene.time = time;
    ri::WakeRenderWorkers();
    // A grain of 1 lets the work be split down to single decors. Callers use the records straight
    // afterwards, so this call must not return before every range is done.
    ri::RenderParallelFor(scene.records.size(), 1, RecordRange, &scene);
}

// Takes a copy, which leaves the caller's samples in their order. With an even count it picks the
// upper of the two middle values, index 300 of 600; an empty vector has no element to return.
double Median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

// Frames of about 4 ms, as in a loaded client: wake, record, then the rest.
void RunRecordingFigure() {
    Scene scene = BuildScene();
    std::vector<double> samples;
    for (int frame = 0; frame < kWarmFrames + kFrames; ++frame) {
        const Clock::time_point frameStart = Clock::now();
        const Clock::time_point start = Clock::now();
        // Animation time advances by a sixtieth of a second per frame, however long the frame
        // really takes, so each run records the same poses.
        RecordAll(scene, static_cast<float>(frame) / 60.0f);
        if (frame >= kWarmFrames) samples.push_back(Milliseconds(Clock::now() - start));
        // Spins through the rest of the 4 ms rather than sleeping, which keeps this thread running
        // between recordings. The sample was taken before the wait and does not include it.
        while (Clock::now() - frameStart < std::chrono::milliseconds(4)) {
        }
    }
    size_t vertices = 0;
    // A record holds four entries per vertex, so a vector of 48 entries counts as 12 vertices.
    for (const ri::WindDecorRecord& r : scene.records) vertices += r.vertices.size() / 4;
    std::sort(samples.begin(), samples.end());
    // With 600 samples the median is element 300 and the 90th percentile element 600 * 9 / 10 =
    // 540.
    std::printf("record %d wind decors, %d workers: median %.3f ms, p90 %.3f ms, %zu vertices\n", kDecors,
                ri::RenderWorkerCount(), samples[samples.size() / 2], samples[samples.size() * 9 / 10], vertices);
}

struct Figure {
    double frameMs = 0.0;   // draw and present
    double submitMs = 0.0;  // the draw calls and their batch flush
    double draws = 0.0;
};

// Runs the given drawing in complete frames, first unmeasured and then timed. The times are
// medians, which a few slow frames barely move, while the draw calls are a mean.
template <typename Draw>
Figure Measure(Draw draw) {
    for (int i = 0; i < kWarmFrames; ++i) {
        BeginDrawing();
        ClearBackground(BLACK);
        draw();
        EndDrawing();
    }
    std::vector<double> frames;
    std::vector<double> submits;
    unsigned long long before[5] = {};
    unsigned long long after[5] = {};
    ZelmoranReadRenderCounters(before, 5);
    for (int i = 0; i < kFrames; ++i) {
        const Clock::time_point frameStart = Clock::now();
        BeginDrawing();
        ClearBackground(BLACK);
        const Clock::time_point start = Clock::now();
        draw();
        // Flushes the pending batch before the clock stops. Otherwise vertices still waiting in it
        // would be submitted by EndDrawing and be missing from the submission time.
        rlDrawRenderBatchActive();
        submits.push_back(Milliseconds(Clock::now() - start));
        EndDrawing();
        frames.push_back(Milliseconds(Clock::now() - frameStart));
    }
    ZelmoranReadRenderCounters(after, 5);
    Figure f;
    f.frameMs = Median(frames);
    f.submitMs = Median(submits);
    // The counters keep running, so the difference of two readings gives the calls of the measured
    // frames, warm-up left out.
    f.draws = static_cast<double>(after[0] - before[0]) / kFrames;
    return f;
}

int RunReplayFigure() {
    bench_display::Display display;
    if (!bench_display::OpenBenchWindow(display, kWidth, kHeight, "wind_decor")) return 1;
    Scene scene = BuildScene();
    Image checker = GenImageChecked(kTextureSide, kTextureSide, 8, 8, Color{40, 160, 60, 255}, Color{200, 220, 60, 255});
    // Loading a texture needs the graphics context, so this comes after the window. It also has to
    // precede RecordAll, which passes the texture to each record in place of the placeholder id.
    scene.texture = LoadTextureFromImage(checker);
    UnloadImage(checker);
    // Recorded once at a fixed time, so the loop below measures replay alone.
    RecordAll(scene, 2.5f);
    const Figure replay = Measure([&] {
        for (const ri::WindDecorRecord& r : scene.records) ri::ReplayWindDecor(r);
    });
    // The same frame with nothing drawn; its draw calls are subtracted below, which leaves those
    // the decors cause.
    const Figure empty = Measure([] {});
    std::printf("replay %d wind decors at %d x %d: submission median %.3f ms, frame median %.3f ms "
                "(empty frame %.3f ms), %.1f draw calls\n",
                kDecors, kWidth, kHeight, replay.submitMs, replay.frameMs, empty.frameMs, replay.draws - empty.draws);
    // The texture must go while the context that owns it still exists, before CloseWindow.
    UnloadTexture(scene.texture);
    CloseWindow();
    bench_display::StopDisplay(&display);
    return 0;
}


}  // namespace

int main(int argc, char** argv) {
    // The branch a child process takes: it records with the worker count in its environment, opens
    // no window and ends.
    if (argc > 1 && std::strcmp(argv[1], "--record") == 0) {
        RunRecordingFigure();
        return 0;
    }
    int failed = 0;
    // The bitwise form runs both children even when the first fails, and any failure makes the
    // final exit code non-zero.
    for (const char* workers : {"0", "4"}) failed |= bench_workers::RunSelfWithWorkers(argv[0], "--record", workers);
    // Set before this process first touches the worker pool, which the replay does through
    // RecordAll; the loop above left the variable at 4.
    setenv("ZELMORAN_RENDER_WORKERS", "0", 1);
    failed |= RunReplayFigure();
    return failed;
}
