// The decor of the typical map at 1280 x 720 on llvmpipe in a private Xvfb:
// 150 sprites and 30 drawings over the three decor planes, and the map's
// gradient background with ambience kind 1. Milliseconds per frame (draw and
// present) and draw calls per frame of the three planes through the
// per-layer path and through the decor batch (the same decor held still, as
// swaying decor goes layer by layer), and of the background with the ambience (through the
// gradient program and through the plain gradient rectangle). Then the same
// decor on lit layers under six decor lights, three casting shadows: the
// milliseconds of one light step and the per-frame cost of the shadow
// re-bakes at 60 frames a second of scene time.
#include <glad/gl.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>

#include "bench/bench_window.h"
#include "infra/render/terrain/decor_batch.h"
#include "infra/render/terrain/decor_lighting.h"
#include "infra/render/terrain/map_ambience.h"
#include "infra/render/terrain/map_background.h"
#include "infra/render/terrain/map_decor.h"
#include "infra/render/terrain/map_visual_preparation.h"
#include "infra/render/terrain/vector_map.h"
#include "raylib_core/rlgl.h"
#include "tests/render/typical_map.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
// These frames run before the clock starts, so work done only on first use, such as shader
// compilation or texture upload, stays out of the averages.
constexpr int kWarmFrames = 20;
constexpr int kFrames = 300;
constexpr int kSprites = 150;
constexpr int kDrawings = 30;

using Clock = std::chrono::steady_clock;

// Converts to fractional milliseconds; an integer duration cast would drop the part of a frame
// below one millisecond.
double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Decor spread over the view and a little around it, on the map's three
// default layers (background at parallax 0.7), the same every run.
void AddDecor(application::MapDocument& doc, const Camera2D& camera) {
    const Rectangle view = render_fixtures::ViewOf(camera, kWidth, kHeight);
    // The generator is a xorshift, which would return zero for ever from a zero state, so the seed
    // must not be zero.
    uint32_t state = 0x51ED270Bu;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    // Gives lo plus a multiple of a ten-thousandth of the span: range(64, 192) with a remainder of
    // 5000 gives 128. Each call uses up one random number, so adding or reordering calls changes
    // all the decor that follows.
    auto range = [&](float lo, float hi) { return lo + (hi - lo) * static_cast<float>(next() % 10000) / 10000.0f; };
    const char* const images[] = {"granite", "moss", "sand", "slate", "clay", "bands"};
    for (int i = 0; i < kSprites; ++i) {
        application::MapDecor decor;
        // Layer ids 1, 2 and 3 in turn, which gives each layer 50 sprites.
        decor.layer = 1 + static_cast<uint32_t>(i % 3);
        decor.surface.asset = images[next() % 6];
        decor.surface.opacity = range(0.6f, 1.0f);
        const float parallax = decor.layer == 1 ? 0.7f : 1.0f;
        // The position is scaled by the layer's parallax, so a sprite meant for x = 1000 is stored
        // at 700 on the background layer and at 1000 on the other two.
        decor.position = {range(view.x - 200.0f, view.x + view.width + 200.0f) * parallax,
                          range(view.y - 200.0f, view.y + view.height + 200.0f) * parallax};
        const float side = range(64.0f, 192.0f);
        decor.size = {side, side * range(0.7f, 1.3f)};
        decor.rotation = range(-20.0f, 20.0f);
        // Every fourth sprite sways, 38 of the 150. As 4 and 3 share no factor, the swaying ones
        // fall on all three layers: sprites 0, 4 and 8 land on layers 1, 2 and 3.
        decor.sway = i % 4 == 0 ? range(1.0f, 6.0f) : 0.0f;
        decor.flipX = next() % 2 == 0;
        doc.visual.decor.push_back(decor);
    }
    for (int i = 0; i < kDrawings; ++i) {
        application::MapDrawing d;
        d.layer = 1 + static_cast<uint32_t>(i % 3);
        // Only the top byte varies, and the bits of 0x30 stay set in it: a random top byte of 0x81
        // gives 0xB1507080.
        d.color = 0x30507080u | (next() & 0xFF000000u);
        const float x = range(view.x, view.x + view.width);
        const float y = range(view.y, view.y + view.height);
        // Even drawings are filled five-point shapes and odd ones open lines, so each layer gets
        // five of both kinds.
        if (i % 2 == 0) {
            d.closed = d.filled = true;
            d.points = {{x, y}, {x + 120.0f, y + 10.0f}, {x + 140.0f, y + 90.0f}, {x + 60.0f, y + 130.0f},
                        {x - 20.0f, y + 70.0f}};
        } else {
            d.width = 6.0f;
            // A zigzag of eight points, 280 units long, which starts 20 above y and alternates
            // between 20 above and 20 below.
            for (int k = 0; k < 8; ++k) d.points.push_back({x + 40.0f * k, y + 20.0f * ((k % 2) ? 1.0f : -1.0f)});
        }
        doc.visual.drawings.push_back(d);
    }
    doc.visual.customBackground = true;
    doc.visual.ambience = 1;
    doc.visual.ambienceDensity = 0.5f;
    doc.visual.ambienceSpeed = 1.0f;
}

// Averages per measured frame, as filled in by Measure.
struct Figure {
    double ms = 0.0;
    double cpuMs = 0.0;  // of every thread of the process, the renderer's included
    double draws = 0.0;
};

// Process CPU time: steadier than the wall clock on a loaded machine.
double CpuMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1.0e6;
}

// Runs draw once per frame between the clear and the present and averages over kFrames. The
// callback gets a frame number that runs on from the warm-up, 0 to 19 and then 20 to 319, so
// animation does not jump back when the measurement starts.
template <typename Draw>
Figure Measure(Draw draw) {
    for (int i = 0; i < kWarmFrames; ++i) {
        BeginDrawing();
        ClearBackground(BLACK);
        draw(i);
        EndDrawing();
    }
    // The counters are read before and after and subtracted, so they need no reset between runs.
    // Five are fetched, but only the first, the draw calls, is used.
    unsigned long long before[5] = {};
    unsigned long long after[5] = {};
    ZelmoranReadRenderCounters(before, 5);
    const Clock::time_point start = Clock::now();
    const double cpuStart = CpuMilliseconds();
    for (int i = 0; i < kFrames; ++i) {
        BeginDrawing();
        ClearBackground(BLACK);
        draw(kWarmFrames + i);
        EndDrawing();
    }
    // Both clocks are read before the counters, which keeps the counter read out of the timed
    // span.
    Figure f;
    f.ms = Milliseconds(Clock::now() - start) / kFrames;
    f.cpuMs = (CpuMilliseconds() - cpuStart) / kFrames;
    ZelmoranReadRenderCounters(after, 5);
    f.draws = static_cast<double>(after[0] - before[0]) / kFrames;
    return f;
}

}  // namespace

int main() {
    bench_display::Display display;
    // Everything below needs the window's GL context, so nothing is prepared or drawn if it cannot
    // be opened.
    if (!bench_display::OpenBenchWindow(display, kWidth, kHeight, "decor_frame")) return 1;

    application::MapDocument doc = render_fixtures::BuildTypicalMap();
    const Camera2D camera = render_fixtures::TypicalCamera(kWidth, kHeight);
    AddDecor(doc, camera);
    infra::render_internal::VectorMapRenderState terrain;
    // A reference into terrain, not a copy: what is prepared through state is released with
    // terrain at the end.
    infra::render_internal::MapVisualRenderState& state = terrain.visualState;
    const Clock::time_point prepareStart = Clock::now();
    infra::render_internal::PrepareMapVisual(state, doc.map, doc.visual);
    const double preparation = Milliseconds(Clock::now() - prepareStart);

    const float frameTime = 1.0f / 60.0f;
    // Builds the callback for Measure. The inner lambda refers to the caller's state and visual,
    // not to copies, so both must outlive the measurement. Frame numbers become scene time at 60
    // frames a second: frame 30 is drawn at 0.5 s.
    auto drawPlanes = [&](infra::render_internal::MapVisualRenderState& into, const application::MapVisual& visual) {
        return [&into, &visual, &camera, frameTime](int frame) {
            const float time = static_cast<float>(frame) * frameTime;
            for (const application::LayerPlane plane : {application::LayerPlane::Background,
                                                        application::LayerPlane::Terrain,
                                                        application::LayerPlane::Foreground}) {
                infra::render_internal::DrawMapDecor(into, visual, camera, plane, time, false);
            }
        };
    };
    // The same state serves both paths, so the switch has to be set before each run.
    state.decorBatchEnabled = false;
    const Figure planes = Measure(drawPlanes(state, doc.visual));
    state.decorBatchEnabled = true;
    // The batch takes a layer of sprites or a layer of drawings, not both:
    // the drawings move to layers of their own with the same planes.
    application::MapVisual still = doc.visual;
    // Only the copy is held still; doc.visual keeps its sway for the backdrop runs and the
    // lighting further down.
    for (application::MapDecor& decor : still.decor) decor.sway = 0.0f;
    // The count is taken before the loop, because the loop appends to the same vector and would
    // otherwise never reach its end.
    const size_t spriteLayers = still.layers.size();
    for (size_t i = 0; i < spriteLayers; ++i) {
        // Copied by value, since push_back may move the vector's elements and leave a reference
        // dangling.
        application::DecorLayer drawings = still.layers[i];
        drawings.id += 100;
        drawings.name += " drawings";
        still.layers.push_back(drawings);
    }
    // The same offset as for the layer ids above: a drawing on layer 2 moves to layer 102, the
    // copy of layer 2. The two offsets must stay equal.
    for (application::MapDrawing& d : still.drawings) d.layer += 100;
    // The state was prepared for doc.visual, so it is prepared again for the changed layers before
    // they are drawn.
    infra::render_internal::PrepareMapVisual(state, doc.map, still);
    // These statistics add up over the state's life and are read outside Measure, so the
    // difference includes the warm-up. That is why it is divided by 320 frames, while the draw
    // calls in Figure cover 300.
    const infra::render_internal::DecorBatchStats batchBefore = infra::render_internal::GetDecorBatchStats(state);
    const Figure batched = Measure(drawPlanes(state, still));
    const infra::render_internal::DecorBatchStats batchAfter = infra::render_internal::GetDecorBatchStats(state);
    const double batchDraws = static_cast<double>(batchAfter.draws - batchBefore.draws) / (kWarmFrames + kFrames);
    // The divisor is at least 1, so a run without batch draws reports zero textures instead of
    // dividing by zero.
    const double batchTextures = static_cast<double>(batchAfter.texturesBound - batchBefore.texturesBound) /
                                 static_cast<double>(std::max<uint64_t>(1, batchAfter.draws - batchBefore.draws));
    const double atlasSprites =
        static_cast<double>(batchAfter.atlasSprites - batchBefore.atlasSprites) / (kWarmFrames + kFrames);
    // The same batch with every image on its own texture, for comparison.
    state.decorBatch->useAtlas = false;
    // A fresh starting point, as the totals already hold the atlas run.
    const infra::render_internal::DecorBatchStats ownBefore = infra::render_internal::GetDecorBatchStats(state);
    const Figure ownTextures = Measure(drawPlanes(state, still));
    const infra::render_internal::DecorBatchStats ownAfter = infra::render_internal::GetDecorBatchStats(state);
    const double ownTexturesBound = static_cast<double>(ownAfter.texturesBound - ownBefore.texturesBound) /
                                    static_cast<double>(std::max<uint64_t>(1, ownAfter.draws - ownBefore.draws));
    state.decorBatch->useAtlas = true;
    // Back to the original visual, since the state was last prepared for the still copy.
    infra::render_internal::PrepareMapVisual(state, doc.map, doc.visual);
    const Figure backdrop = Measure([&](int frame) {
        infra::render_internal::DrawMapBackground(state, doc.visual);
        infra::render_internal::DrawMapAmbient(doc.visual, camera, static_cast<float>(frame) * frameTime, &state);
    });
    // The same with the plain gradient rectangle standing in for the program.
    infra::render_internal::VectorMapRenderState emptyTerrain;
    infra::render_internal::MapVisualRenderState& plain = emptyTerrain.visualState;
    // Marks the gradient program as already tried on a state that has none, so the draw falls back
    // to the plain rectangle.
    plain.smoothBackgroundTried = true;
    const Figure plainBackdrop = Measure([&](int frame) {
        infra::render_internal::DrawMapBackground(plain, doc.visual);
        infra::render_internal::DrawMapAmbient(doc.visual, camera, static_cast<float>(frame) * frameTime, &plain);
    });
    // Measured alone so that it can be subtracted from the two backdrop figures, which leaves the
    // cost of each background.
    const Figure ambience = Measure([&](int frame) {
        infra::render_internal::DrawMapAmbient(doc.visual, camera, static_cast<float>(frame) * frameTime, &state);
    });
    // The clear and present are part of every figure above; with 5.0 ms for the planes and 1.5 ms
    // here, the decor itself takes 3.5 ms.
    const Figure empty = Measure([](int) {});

    std::printf("typical map: %d sprites and %d drawings on 3 planes, %u ambience particles, preparation %.1f ms\n",
                kSprites, kDrawings, state.ambient ? state.ambient->count : 0u, preparation);
    std::printf("decor planes (per-layer path): %.2f ms per frame (%.2f ms of CPU), %.1f draw calls per frame\n",
                planes.ms, planes.cpuMs, planes.draws);
    std::printf("decor planes (decor batch, decor held still): %.2f ms per frame (%.2f ms of CPU), %.1f draw calls per "
                "frame, %.1f of them batch draws\n",
                batched.ms, batched.cpuMs, batched.draws, batchDraws);
    std::printf("  %.1f textures bound per batch draw, %.1f sprites a frame from the image atlas (%llu pages, %.1f MiB)\n",
                batchTextures, atlasSprites, static_cast<unsigned long long>(batchAfter.atlasPages),
                static_cast<double>(batchAfter.atlasBytes) / (1024.0 * 1024.0));
    std::printf("decor planes (decor batch, every image on its own texture): %.2f ms per frame (%.2f ms of CPU), "
                "%.1f textures bound per batch draw\n",
                ownTextures.ms, ownTextures.cpuMs, ownTexturesBound);
    std::printf("background and ambience: %.2f ms per frame, %.1f draw calls per frame\n", backdrop.ms, backdrop.draws);
    std::printf("background (plain gradient rectangle) and ambience: %.2f ms per frame, %.1f draw calls per frame\n",
                plainBackdrop.ms, plainBackdrop.draws);
    std::printf("ambience alone: %.2f ms per frame, %.1f draw calls per frame\n", ambience.ms, ambience.draws);
    std::printf("empty frame (clear and present): %.2f ms per frame (%.2f ms of CPU), %.1f draw calls per frame\n",
                empty.ms, empty.cpuMs, empty.draws);

    // Decor lighting: every layer lit, six lights over the view.
    application::MapVisual lit = doc.visual;
    for (application::DecorLayer& layer : lit.layers) layer.receivesLight = true;
    const Rectangle view = render_fixtures::ViewOf(camera, kWidth, kHeight);
    for (int i = 0; i < 6; ++i) {
        application::MapLight light;
        // Layers 1, 2, 3, 1, 2, 3: with shadows on the first three lights, each layer gets one
        // light that casts shadows and one that does not.
        light.layer = 1 + static_cast<uint32_t>(i % 3);
        // Spreads the lights from 15% to 85% of the view's width, alternating between 35% and 65%
        // of its height.
        light.position = {view.x + view.width * (0.15f + 0.14f * static_cast<float>(i)),
                          view.y + view.height * (i % 2 == 0 ? 0.35f : 0.65f)};
        light.radius = 320.0f;
        light.intensity = 0.8f;
        light.color = 0xFFE0B0FFu;
        light.layerOption = i < 3;  // casts shadows
        lit.lights.push_back(light);
    }
    infra::render_internal::VectorMapRenderState litTerrain;
    infra::render_internal::MapVisualRenderState& lighting = litTerrain.visualState;
    infra::render_internal::PrepareDecorLighting(lighting, lit, 0.0f);  // rebuild and the first light
    // Waits until GL has finished, so that work queued by the rebuild is not charged to the first
    // timed step.
    glFinish();
    int steps = 0;
    const Clock::time_point stepStart = Clock::now();
    // Scene time stays at zero, so these steps only fill in the remaining lights. The limit of 64
    // ends the loop even if the lighting never reports completion.
    while (!infra::render_internal::GetDecorLightingStats(lighting).complete && steps < 64) {
        infra::render_internal::PrepareDecorLighting(lighting, lit, 0.0f);
        glFinish();
        ++steps;
    }
    // If the first call already completed the lighting, no step was timed and the figure is zero.
    const double lightStep = steps > 0 ? Milliseconds(Clock::now() - stepStart) / steps : 0.0;
    // The starting point for the per-frame counts below, so the initial fill is left out of them.
    const infra::render_internal::DecorLightingStats filled = infra::render_internal::GetDecorLightingStats(lighting);
    const uint32_t drawnBefore = filled.lightSourcesDrawn;
    const Clock::time_point rebakeStart = Clock::now();
    const double rebakeCpuStart = CpuMilliseconds();
    for (int i = 0; i < kFrames; ++i) {
        // Time now advances, from 1/60 s to 5 s. Nothing is presented in this loop, so glFinish is
        // what brings the rendering into the measured time.
        infra::render_internal::PrepareDecorLighting(lighting, lit, static_cast<float>(i + 1) * frameTime);
        glFinish();
    }
    const double rebake = Milliseconds(Clock::now() - rebakeStart) / kFrames;
    const double rebakeCpu = (CpuMilliseconds() - rebakeCpuStart) / kFrames;
    const infra::render_internal::DecorLightingStats after = infra::render_internal::GetDecorLightingStats(lighting);
    std::printf("decor lighting: %u planes, %u lights, %.1f MiB of light textures; one light step %.2f ms\n",
                filled.planes, filled.lightSources,
                static_cast<double>(filled.lightTextureBytes) / (1024.0 * 1024.0), lightStep);
    // Differences over the 300 frames: 600 lights drawn would print as 2.00 per frame.
    std::printf("shadow re-bakes: %.2f ms per frame (%.2f ms of CPU), %.2f lights re-baked per frame, %.2f of them "
                "shadow lights marching in their light pass\n",
                rebake, rebakeCpu, static_cast<double>(after.lightSourcesDrawn - drawnBefore) / kFrames,
                static_cast<double>(after.lightsMarchedInLightPass - filled.lightsMarchedInLightPass) / kFrames);

    // The GL objects are released while the context still exists, then the window closes, and the
    // display it runs on stops last.
    infra::render_internal::UnloadVectorMap(litTerrain);
    infra::render_internal::UnloadVectorMap(terrain);
    infra::render_internal::UnloadVectorMap(emptyTerrain);
    CloseWindow();
    bench_display::StopDisplay(&display);
    return 0;
}
