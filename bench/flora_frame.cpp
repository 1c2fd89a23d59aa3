// The flora pass at 1280 x 720 on llvmpipe in a private Xvfb: 300 plants of
// the generated art pack over the five sheets in view, a tenth of the
// dandelions shedding their heads, and 96 seeds in flight. Milliseconds per
// frame and draw calls per frame of `DrawFlora`, each taken as the difference
// from frames that only clear and present.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/bench_window.h"
#include "infra/render/flora/gl/flora_atlas.h"
#include "infra/render/flora/gl/flora_drawing.h"
#include "infra/render/flora/gl/flora_preparation.h"
#include "infra/render/terrain/vector_map_state.h"
#include "raylib_core/rlgl.h"

namespace {

namespace ri = infra::render_internal;

// Builds a fixed flora scene in memory and measures what drawing it adds to a frame. main opens
// the window, loads the catalog and the atlases, and lets Plant fill the state that DrawFlora
// later reads. Measure then runs the same frame loop twice, first with an empty callback and then
// with DrawFlora, and the printed figures are the second minus the first. Loading must succeed
// before Plant runs, because plants take their family and proportions from the catalog.
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kPlants = 300;
constexpr int kWarmFrames = 20;
constexpr int kFrames = 300;

using Clock = std::chrono::steady_clock;

struct Figure {
    double ms = 0.0;
    double draws = 0.0;
};

// Runs the warm-up frames uncounted, then times kFrames more. The callback gets a running frame
// number, 0 to 19 while warming and 20 to 319 while timed, so an animation driven by it does not
// jump between the two parts.
template <typename Draw>
Figure Measure(Draw draw) {
    for (int i = 0; i < kWarmFrames; ++i) {
        BeginDrawing();
        ClearBackground(BLACK);
        draw(i);
        EndDrawing();
    }
    unsigned long long before[5] = {};
    unsigned long long after[5] = {};
    ZelmoranReadRenderCounters(before, 5);
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kFrames; ++i) {
        BeginDrawing();
        ClearBackground(BLACK);
        draw(kWarmFrames + i);
        EndDrawing();
    }
    Figure f;
    // The clock is read before the counters are fetched again, which keeps both counter reads
    // outside the measured time.
    f.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / kFrames;
    ZelmoranReadRenderCounters(after, 5);
    f.draws = static_cast<double>(after[0] - before[0]) / kFrames;
    return f;
}

// Plants on rows of ground across the view, families taken in turn.
void Plant(ri::FloraRenderState& f) {
    // A fixed seed gives the same scene in each run, so figures can be compared. The
    // multiplication wraps at 32 bits by design, and the shift drops the low bits, which repeat
    // soonest in a generator of this kind.
    uint32_t next = 0x2F1A5u;
    auto draw = [&next] {
        next = next * 1664525u + 1013904223u;
        return next >> 8;
    };
    for (int i = 0; i < kPlants; ++i) {
        ri::FloraInstance p;
        // Divides by the number of families, so the catalog must hold at least one.
        p.family = static_cast<uint32_t>(i) % static_cast<uint32_t>(f.catalog.families.size());
        p.variant = draw() % 3;
        p.flipped = draw() % 2 == 0;
        p.key = static_cast<uint32_t>(i);
        const ri::FloraFamily& family = f.catalog.families[p.family];
        ri::flora::SizePlant(p, family, family.height * 2.5f);
        // Has to follow SizePlant, as the width is derived from the plant's height.
        p.width = p.height * family.aspect[p.variant];
        const float row = static_cast<float>(i % 5);
        // Five rows at y = 160, 290, 420, 550 and 680, with x from 40 to 1239, keep the plant
        // positions inside the 1280 x 720 view.
        p.position = {40.0f + static_cast<float>(draw() % (kWidth - 80)), 160.0f + row * 130.0f};
        f.plants.push_back(p);
    }
    // Called once the plant list is complete and before the loop below walks the head states.
    ri::SummarizeFlora(f);
    for (size_t a = 0; a < f.heads.states.size(); a += 10) f.heads.states[a] = {0.0f, {1.0f, 0.0f}, true};
    for (uint32_t s = 0; s < ri::kFloraSeedSlots; ++s) {
        ri::FloraSeed& seed = f.heads.seeds[s];
        seed.position = {static_cast<float>(draw() % kWidth), static_cast<float>(draw() % kHeight)};
        seed.velocity = {static_cast<float>(draw() % 20) - 10.0f, -8.0f};
        seed.birth = 0.0f;
        // The clock passed to DrawFlora only runs from 2.0 to about 2.53, so with birth at 0 no
        // seed reaches this age during the measurement.
        seed.lifetime = 1e6f;
        seed.rotation = static_cast<float>(draw() % 6283) / 1000.0f;
        seed.scale = 4.0f;
    }
}

}  // namespace

int main() {
    bench_display::Display display;
    if (!bench_display::OpenBenchWindow(display, kWidth, kHeight, "flora_frame")) return 1;
    // Relative paths opened from here on resolve against this folder, so it is set before the
    // catalog is loaded.
    std::filesystem::current_path(ZM_FLORA_ROOT);

    ri::FloraVegetationLink link;
    // Stands in for the vegetation side: whatever state is passed, the view is reported as ready.
    link.view = [](const ri::MapVisualRenderState&) {
        ri::FloraVegetationView view;
        view.ready = true;
        return view;
    };
    ri::SetFloraVegetationLink(link);
    auto state = std::make_unique<ri::MapVisualRenderState>();
    state->flora = std::make_shared<ri::FloraRenderState>();
    ri::FloraRenderState& f = *state->flora;
    ri::LoadFloraCatalog(std::string(ri::kFloraArtPackDirectory) + "catalog.json", f.catalog, f.error);
    // Stops at the first error. The generic text is used only when the loader failed without
    // leaving a message of its own.
    for (uint32_t sheet = 0; sheet < ri::kFloraAtlasCount && f.error.empty(); ++sheet) {
        if (!ri::LoadCompactAtlas(f, sheet) && f.error.empty()) f.error = "a flora atlas could not be loaded";
    }
    if (!f.error.empty()) {
        std::fprintf(stderr, "flora_frame: %s (build the art pack first)\n", f.error.c_str());
        return 1;
    }
    Plant(f);

    Camera2D camera{};
    camera.zoom = 1.0f;
    const Rectangle view{0.0f, 0.0f, static_cast<float>(kWidth), static_cast<float>(kHeight)};
    const Figure empty = Measure([](int) {});
    const Figure flora = Measure([&](int frame) {
        // Time advances by 1/600 s a frame whatever the real frame rate, so each run draws the
        // same moments.
        ri::DrawFlora(*state, camera, view, 2.0f + static_cast<float>(frame) / 600.0f, true);
    });
    std::printf("flora_frame: %d plants (%u drawn), 96 seeds, %dx%d: %.3f ms per frame, %.1f draw calls per frame\n",
                kPlants, f.counters.plantsDrawn, kWidth, kHeight, flora.ms - empty.ms, flora.draws - empty.draws);
    // f refers into this state, so the counters must be printed before it goes. It is released
    // while the window and its GL context still exist.
    state.reset();
    CloseWindow();
    bench_display::StopDisplay(&display);
    return 0;
}
