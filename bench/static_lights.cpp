// The static and point lights of the typical map at 1280 x 720 on llvmpipe
// in a private Xvfb: two halo and two relief lights of radius 400 and four
// point lights with light shadows on. Prints the sum of the halo cache's GPU
// steps (each waited for), then milliseconds and draw calls per frame with
// a still and with a panning camera, beside the same frames without lights
// drawn in turn with them, and the still frame's passes one by one, the map
// pass also with every point light visited on every pixel.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <tuple>

#include "bench/bench_window.h"
#include "infra/render/terrain/halo_cache.h"
#include "infra/render/terrain/halo_composition.h"
#include "infra/render/terrain/point_light_gpu.h"
#include "infra/render/terrain/point_light_tiles.h"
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
// Frames per measured camera run. The pass-by-pass and shadow map sections use a quarter of it, 30
// frames.
constexpr int kFrames = 120;
// World units the camera moves before each measured frame: 720 over a full run of 120 frames, 180
// over the 30 frames of a pass run.
constexpr float kPanPerFrame = 6.0f;

using Clock = std::chrono::steady_clock;
namespace ri = infra::render_internal;

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The process's processor time in ms, all threads: the rasteriser's work
// shows here even when its threads wait for a core on a loaded machine.
double ProcessCpuMs() {
    // Seconds and nanoseconds are both brought to milliseconds: 2 s and 500,000,000 ns give 2500.
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The task's debounce passes at once: every reading is a second later.
int64_t benchClock = 0;
// Adds before returning, so the first reading is already one second and no two readings are equal.
// Time here advances by calls, not by how long the program runs.
int64_t BenchClock() { return benchClock += 1'000'000'000; }

// Reading one pixel back waits for the GPU to finish what was sent.
void WaitForGpu() {
    // raylib gathers draws on the processor side first. Without this flush the read would wait
    // only for what had already been submitted, and the rest would be charged to a later
    // measurement.
    rlDrawRenderBatchActive();
    unsigned char* pixel = rlReadScreenPixels(1, 1);
    // The pixel buffer is allocated by rlgl and belongs to the caller; without this, every wait
    // would leak it.
    RL_FREE(pixel);
}

// All static lights share radius and intensity, so they differ only in place, colour and type.
application::MapLight Light(float x, float y, uint32_t colour, application::MapLightType type) {
    application::MapLight light;
    light.position = {x, y};
    light.radius = 400.0f;
    light.intensity = 1.2f;
    light.color = colour;
    light.type = type;
    return light;
}

// Places the lights relative to the camera target, so on a panning camera they travel through the
// world with the view. With a phase of 0 they stand at -500, -170, 160 and 490 units from the
// target in x. The phase shifts all four alike.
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

// The times and draw calls are means per frame. The counters hold running totals when they come
// from Products, and measure turns them into differences. For the frames without lights only the
// two means are filled, and the counters stay 0.
struct Figure {
    double ms = 0.0;
    double draws = 0.0;
    // What the measured frames rebuilt.
    uint64_t reliefBuilds = 0;
    uint64_t haloSurfaces = 0;
    uint64_t backgroundHalos = 0;
    uint64_t masksBuilt = 0;
    uint64_t grids = 0;
    uint64_t shadowMaps = 0;
};

// Reads the totals counted since the state was created, so a caller needs two readings to learn
// what happened in between. A part that does not exist yet leaves its counters at 0, and without
// static lights the point light counters are not read either.
Figure Products(const ri::VectorMapRenderState& s) {
    Figure f;
    if (!s.staticLights) return f;
    if (s.staticLights->relief) f.reliefBuilds = s.staticLights->relief->buildCount;
    f.haloSurfaces = s.staticLights->exactHalo.renders;
    f.backgroundHalos = s.staticLights->exactHalo.backgroundRenders;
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
    // Positions are offsets from the still camera's target, so the lights keep their place in the
    // picture if the typical map's camera moves.
    doc.visual.lights = {Light(cx - 300.0f, cy - 150.0f, 0xFFC864FFu, application::MapLightType::Halo),
                         Light(cx + 350.0f, cy - 200.0f, 0x80C0FFFFu, application::MapLightType::Halo),
                         Light(cx - 50.0f, cy + 50.0f, 0xFFFFFFFFu, application::MapLightType::Relief),
                         Light(cx + 150.0f, cy - 50.0f, 0xFF8040FFu, application::MapLightType::Relief)};
    // Copied after the lights are set and then emptied, so the two documents differ in nothing but
    // their static lights.
    application::MapDocument dark = doc;
    dark.visual.lights.clear();

    ri::VectorMapRenderState state;
    state.lightShadowSize = 1024;
    // Created here by hand so that the bench clock is in place before the first preparation asks
    // for the time.
    state.staticLights = std::make_shared<ri::StaticMapLightRenderState>();
    state.staticLights->clock = BenchClock;

    // The masks: every preparation does at most one GPU step.
    double maskMs = 0.0;
    int steps = 0;
    // The bound ends the loop even if the cache never reports completion; normally the break at
    // the bottom leaves it much earlier.
    for (int call = 0; call < 2000; ++call) {
        // Progress is compared around the call to tell whether it did a GPU step. Calls that leave
        // it unchanged add neither time nor a step, so idle preparations do not pull the mean
        // down.
        const uint64_t before = state.staticLights->exactHalo.haloProgress;
        // Finishes earlier work before the clock starts, so the span covers this preparation
        // alone.
        WaitForGpu();
        const Clock::time_point start = Clock::now();
        ri::PrepareVectorMap(state, doc.map, doc.visual);
        WaitForGpu();
        const double ms = Milliseconds(Clock::now() - start);
        if (state.staticLights->exactHalo.haloProgress != before) {
            maskMs += ms;
            ++steps;
        }
        // Waits for the background task outside the timed span, so that its result is ready for
        // the next call and the loop does not spin through its 2000 calls. There may be no task,
        // hence the check.
        if (state.staticLights->pending.valid()) state.staticLights->pending.wait();
        const ri::HaloGpuCache* cache = ri::FindHaloGpuCache(state);
        // Looked up afresh after each preparation, since the cache may not exist at first. Both
        // conditions must hold: a cache that reports completion with fewer than four masks keeps
        // the loop going.
        if (cache != nullptr && cache->impl->complete && cache->masksBuilt >= 4) break;
    }
    const ri::HaloGpuCache* cache = ri::FindHaloGpuCache(state);
    const uint64_t masks = cache != nullptr ? cache->masksBuilt : 0;

    // One whole frame, preparation before drawing. The flag governs the point lights only; static
    // lights come from the document. A frame without any light therefore needs both the dark
    // document and a false flag, and then skips occlusion and draws with an empty light list.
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
    // The lit and the dark frames alternate, so that both see the same load
    // of a shared machine.
    ri::VectorMapRenderState plain;
    // Fills both figures from one run. The camera is a copy, so each run starts at the still
    // position, wherever the one before it ended.
    const auto measure = [&](bool pan, Figure& lit, Figure& unlit) {
        Camera2D camera = still;
        for (int i = 0; i < kWarmFrames; ++i) {
            frame(state, doc, camera, true);
            frame(plain, dark, camera, false);
        }
        // Taken after the warm-up, so that what those frames built is left out of the differences
        // below.
        const Figure products = Products(state);
        Clock::duration litTime{}, darkTime{};
        unsigned long long litDraws = 0, darkDraws = 0;
        for (int i = 0; i < kFrames; ++i) {
            // Moves once per pair, before either frame is drawn, so the lit and the dark frame
            // show the same view.
            if (pan) camera.target.x += kPanPerFrame;
            for (const bool lights : {true, false}) {
                unsigned long long before[5] = {};
                unsigned long long after[5] = {};
                WaitForGpu();
                // Read after the wait, so draws flushed by it count as earlier work. The second
                // reading also follows a wait and therefore includes this frame's last batch. Both
                // readings lie outside the timed span.
                ZelmoranReadRenderCounters(before, 5);
                const Clock::time_point start = Clock::now();
                if (lights) {
                    frame(state, doc, camera, true);
                } else {
                    frame(plain, dark, camera, false);
                }
                WaitForGpu();
                (lights ? litTime : darkTime) += Clock::now() - start;
                ZelmoranReadRenderCounters(after, 5);
                (lights ? litDraws : darkDraws) += after[0] - before[0];
            }
        }
        // Overwrites the whole figure, so the time and draw calls have to be stored after it.
        // Subtracting the earlier totals leaves what the 120 measured frames rebuilt.
        lit = Products(state);
        lit.reliefBuilds -= products.reliefBuilds;
        lit.haloSurfaces -= products.haloSurfaces;
        lit.backgroundHalos -= products.backgroundHalos;
        lit.masksBuilt -= products.masksBuilt;
        lit.grids -= products.grids;
        lit.shadowMaps -= products.shadowMaps;
        lit.ms = Milliseconds(litTime) / kFrames;
        lit.draws = static_cast<double>(litDraws) / kFrames;
        unlit.ms = Milliseconds(darkTime) / kFrames;
        unlit.draws = static_cast<double>(darkDraws) / kFrames;
    };
    Figure litStill, darkStill, litPan, darkPan;
    measure(false, litStill, darkStill);
    measure(true, litPan, darkPan);

    // Where a lit frame goes: each pass waited for on its own, the relief
    // targets and the exact halo surface made before the passes that use
    // them. The frames before start from the same camera, so that what a
    // camera jump rebuilds is not charged to the passes.
    constexpr int kPassCount = 6;
    // Slots follow the order of the laps below: 0 preparation, 1 point occlusion, 2 relief, 3
    // exact halo, 4 halo, 5 map. The report picks them by number, and a further lap would need a
    // larger kPassCount to stay within the arrays.
    struct Passes {
        double ms[kPassCount] = {};
        double cpu[kPassCount] = {};
    };
    // Sums each pass over 30 frames and returns the means. Because of the wait after each pass,
    // the passes cannot overlap, so their sum need not equal the frame time found by measure.
    const auto passes = [&](ri::VectorMapRenderState& s, const application::MapDocument& d, bool lit, bool pan) {
        Passes p;
        Camera2D camera = still;
        for (int i = 0; i < kWarmFrames; ++i) frame(s, d, camera, lit);
        for (int i = 0; i < kFrames / 4; ++i) {
            if (pan) camera.target.x += kPanPerFrame;
            const Rectangle view = render_fixtures::ViewOf(camera, kWidth, kHeight);
            const ri::PointLightData lights = lit ? PointLights(camera, 0.0f) : ri::PointLightData{};
            BeginDrawing();
            ClearBackground(BLACK);
            // Completes the clear before the first clock reading, so that it is not charged to the
            // preparation.
            WaitForGpu();
            Clock::time_point t = Clock::now();
            double c = ProcessCpuMs();
            int pass = 0;
            // Closes the current pass and opens the next from the same two readings, so no time
            // falls between passes.
            const auto lap = [&]() {
                WaitForGpu();
                const Clock::time_point now = Clock::now();
                const double nowCpu = ProcessCpuMs();
                p.ms[pass] += Milliseconds(now - t);
                p.cpu[pass] += nowCpu - c;
                ++pass;
                t = now;
                c = nowCpu;
            };
            ri::PrepareVectorMap(s, d.map, d.visual);
            lap();
            // The lap is taken even when the work is skipped, so that later passes keep their slot
            // numbers in dark runs.
            if (lit) ri::PreparePointOcclusionGpu(s, camera, view, lights, true);
            lap();
            ri::PrepareStaticReliefGpu(s, camera);
            lap();
            ri::PrepareExactHaloSurface(s, camera);
            lap();
            ri::DrawStaticMapHalo(s, camera);
            lap();
            ri::DrawVectorMap(s, camera, view, lights, nullptr, nullptr, true);
            lap();
            // Comes after the last lap, so presenting the frame is in no pass, whereas measure
            // does include it.
            EndDrawing();
        }
        for (int i = 0; i < kPassCount; ++i) {
            p.ms[i] /= kFrames / 4;
            p.cpu[i] /= kFrames / 4;
        }
        return p;
    };
    const Passes litPasses = passes(state, doc, true, false);
    // What the point lights' screen tiles buy: every light on every pixel.
    ri::UsePointLightTiles(false);
    const Passes everyLightPasses = passes(state, doc, true, false);
    // The switch takes no render state, so it is set back before the remaining runs. The run above
    // also had its warm-up frames under the changed setting.
    ri::UsePointLightTiles(true);
    const Passes darkPasses = passes(plain, dark, false, false);
    const Passes litPanPasses = passes(state, doc, true, true);
    const Passes darkPanPasses = passes(plain, dark, false, true);

    // The shadow map of a match: 16 lights over the view at the default
    // quality's 4096 directions, every light moved by half a unit and back
    // between frames, so that every frame rebuilds every row.
    double shadowMs = 0.0, shadowCpu = 0.0;
    uint64_t shadowRebuilt = 0;
    {
        // Kept so that the 4096 directions apply to this block alone; the old size is put back at
        // its end.
        const int size = state.lightShadowSize;
        state.lightShadowSize = 4096;
        ri::PointLightData many;
        many.count = 16;
        for (int i = 0; i < 16; ++i) {
            // Spreads the lights from -600 to 600 units in x in steps of 80, with seven heights
            // from -250 to -28 repeating. Light 8, for example, stands at 40 and -213. The radii
            // grow from 180 to 480.
            many.positions[i] = {still.target.x - 600.0f + 80.0f * static_cast<float>(i),
                                 still.target.y - 250.0f + 37.0f * static_cast<float>(i % 7)};
            many.radii[i] = 180.0f + 20.0f * static_cast<float>(i);
            many.intensities[i] = 1.2f;
            many.colors[i] = {1.0f, 0.8f, 0.5f};
            many.responses[i] = {12.0f, 0.0f};
        }
        const Rectangle view = render_fixtures::ViewOf(still, kWidth, kHeight);
        const ri::PointLightGpuState* gpu = ri::FindPointLightGpu(state);
        for (int i = 0; i < kWarmFrames + kFrames / 4; ++i) {
            // Even frames add half a unit and odd frames take it off, so positions differ between
            // consecutive frames yet never drift: after two frames each light is back where it
            // started.
            for (int k = 0; k < 16; ++k) many.positions[k][0] += (i % 2 == 0) ? 0.5f : -0.5f;
            WaitForGpu();
            // Uses the pointer found after the previous preparation, or before the loop on the
            // first pass. If there was no state yet, the count starts from 0.
            const uint64_t before = gpu != nullptr ? gpu->shadowBuilds : 0;
            const Clock::time_point start = Clock::now();
            const double startCpu = ProcessCpuMs();
            ri::PreparePointOcclusionGpu(state, still, view, many, true);
            WaitForGpu();
            // Looked up again because the preparation may have created the state that was missing
            // before.
            gpu = ri::FindPointLightGpu(state);
            // Warm-up frames still move the lights and rebuild, but leave before anything is added
            // to the sums. Frames 10 to 39 are counted, which matches the division by 30 below.
            if (i < kWarmFrames) continue;
            shadowMs += Milliseconds(Clock::now() - start);
            shadowCpu += ProcessCpuMs() - startCpu;
            // Adds this frame's builds only. The total is printed beside the number of frames,
            // which shows whether each of them really rebuilt the map.
            if (gpu != nullptr) shadowRebuilt += gpu->shadowBuilds - before;
        }
        shadowMs /= kFrames / 4;
        shadowCpu /= kFrames / 4;
        state.lightShadowSize = size;
    }
    const ri::PointLightGpuState* points = ri::FindPointLightGpu(state);

    std::printf("typical map, 2 halo and 2 relief lights of radius 400, 4 point lights, light shadows 1024\n");
    // The mean per step is guarded, since steps stays 0 if no preparation advanced the halo work.
    std::printf("halo masks: %llu built in %d GPU steps, %.1f ms in all (%.2f ms a step)\n",
                static_cast<unsigned long long>(masks), steps, maskMs, steps > 0 ? maskMs / steps : 0.0);
    std::printf("still camera: %.2f ms per frame, %.1f draw calls (without lights %.2f ms, %.1f draw calls)\n",
                litStill.ms, litStill.draws, darkStill.ms, darkStill.draws);
    std::printf("panning camera: %.2f ms per frame, %.1f draw calls (without lights %.2f ms, %.1f draw calls)\n",
                litPan.ms, litPan.draws, darkPan.ms, darkPan.draws);
    for (const auto& [name, lit, unlit] : {std::tuple{"still", litPasses, darkPasses},
                                           std::tuple{"panning", litPanPasses, darkPanPasses}}) {
        // Dark runs report only preparation, halo and map, slots 0, 4 and 5; their other three
        // laps are measured but not printed.
        std::printf("%s frame by pass, each waited for, elapsed / processor ms: preparation %.2f / %.2f, point "
                    "occlusion %.2f / %.2f, relief %.2f / %.2f, exact halo %.2f / %.2f, halo %.2f / %.2f, map "
                    "%.2f / %.2f (without lights: preparation %.2f / %.2f, halo %.2f / %.2f, map %.2f / %.2f)\n",
                    name, lit.ms[0], lit.cpu[0], lit.ms[1], lit.cpu[1], lit.ms[2], lit.cpu[2], lit.ms[3],
                    lit.cpu[3], lit.ms[4], lit.cpu[4], lit.ms[5], lit.cpu[5], unlit.ms[0], unlit.cpu[0],
                    unlit.ms[4], unlit.cpu[4], unlit.ms[5], unlit.cpu[5]);
    }
    std::printf("shadow map of 16 moving lights, 4096 directions: %.2f ms, %.2f ms of processor time a frame "
                "(%llu maps in %d frames)\n",
                shadowMs, shadowCpu, static_cast<unsigned long long>(shadowRebuilt), kFrames / 4);
    // To be read against the map figure of the still frame above, which is the same slot measured
    // with the screen tiles on.
    std::printf("still frame's map pass with every point light on every pixel (no screen tiles): %.2f ms, "
                "%.2f ms of processor time\n",
                everyLightPasses.ms[5], everyLightPasses.cpu[5]);
    // These are totals over the whole run, with warm-up, pass runs and the moving-light block
    // included, unlike the differences printed after them.
    if (points != nullptr) {
        std::printf("point occupancy: %llu grids built, %llu coverage passes, %llu shadow maps\n",
                    static_cast<unsigned long long>(points->builds),
                    static_cast<unsigned long long>(points->coveragePasses),
                    static_cast<unsigned long long>(points->shadowBuilds));
    }
    // Lists the lit figures only, as the dark ones carry no counters.
    for (const auto& [name, f] : {std::pair{"still", litStill}, std::pair{"panning", litPan}}) {
        std::printf("rebuilt in %d %s frames: %llu relief targets, %llu exact halo surfaces, %llu background halo "
                    "images, %llu halo masks, %llu grids, %llu shadow maps\n",
                    kFrames, name, static_cast<unsigned long long>(f.reliefBuilds),
                    static_cast<unsigned long long>(f.haloSurfaces), static_cast<unsigned long long>(f.backgroundHalos),
                    static_cast<unsigned long long>(f.masksBuilt), static_cast<unsigned long long>(f.grids),
                    static_cast<unsigned long long>(f.shadowMaps));
    }

    // Both states release their GPU resources while the window's graphics context still exists,
    // and the display goes last because the window runs on it.
    ri::UnloadVectorMap(plain);
    ri::UnloadVectorMap(state);
    CloseWindow();
    bench_display::StopDisplay(&display);
    return 0;
}
