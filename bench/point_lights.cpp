// The frame's point lights and the map overlays of the world-space passes.
// First the microseconds per BuildPointLights with 16 players, 20
// explosions, 64 projectiles and 200 glow anchors (and again without players,
// so that the plant glow is gathered); then, on the typical map at 1280 x 720
// on llvmpipe (8 threads unless LP_NUM_THREADS says otherwise) in a private
// Xvfb, the milliseconds and draw calls per frame that 20 teleporter glows,
// 40 death mist markers and 16 players' linked portals add to a frame.
#include <chrono>
#include <cstdio>
#include <vector>

#include "application/client/view/hud_state.h"
#include "bench/bench_window.h"
#include "core/game_state.h"
#include "infra/render/assets/assets.h"
#include "infra/render/living/living_rules.h"
#include "infra/render/state/render_state.h"
#include "infra/render/world/experimental_portals.h"
#include "infra/render/world/frame_point_lights.h"
#include "infra/render/world/special_tiles.h"
#include "raylib_core/rlgl.h"
#include "tests/render/typical_map.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
// Divisor of the timed loop: 0.05 s for 20000 builds prints as 2.5 us per build.
constexpr int kBuilds = 20000;
// Drawn before the counters and the clock are read, so that costs paid on first use stay out of
// the mean.
constexpr int kWarmFrames = 20;
constexpr int kFrames = 300;

using Clock = std::chrono::steady_clock;
namespace ri = infra::render_internal;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Everything spread over the view so that every source is visible.
void FillSources(core::GameState& game, ri::RenderState& state, const Rectangle& view, bool players) {
    // Returns the centre of cell i when the view's width is cut into `count` equal cells: i = 0 of
    // 16 lies at 1/32 of the width, i = 15 at 31/32. The half cell keeps the first and last off
    // the view's edges; `row` is a fraction of the height.
    auto at = [&view](int i, int count, float row) {
        return core::Vec2{view.x + view.width * (static_cast<float>(i) + 0.5f) / static_cast<float>(count),
                          view.y + view.height * row};
    };
    if (players) {
        for (int id = 0; id < 16; ++id) game.world->SpawnPlayerEntity(id, "bench", at(id, 16, 0.5f));
    }
    // The 20 here and the 64 below have to match the pool sizes: entry 20 of a larger explosion
    // pool would land at 20.5/20 of the width, outside the view.
    for (size_t i = 0; i < state.projectileEffects.explosions.size(); ++i) {
        auto& e = state.projectileEffects.explosions[i];
        e.active = true;
        e.position = at(static_cast<int>(i), 20, 0.3f);
        // Staggered ages, so that the explosions are not all in the same phase: entry 0 has age 0,
        // entry 10 has 0.2.
        e.age = 0.02f * static_cast<float>(i);
    }
    for (size_t i = 0; i < game.projectiles.size(); ++i) {
        game.projectiles[i].active = true;
        game.projectiles[i].position = at(static_cast<int>(i), 64, 0.7f);
        // Owners cycle through ids 0 to 15, the ids spawned above; projectile 17 belongs to player
        // 1.
        game.projectiles[i].ownerId = static_cast<int32_t>(i % 16);
    }
}

void MeasureBuild(const char* label, const core::GameState& game, const ri::RenderState& state,
                  const Rectangle& view, const std::vector<ri::FloraGlowAnchor>& flora) {
    ri::LivingWorldRules rules;
    const ri::PlantGlowAnchors plants{flora, {}};
    // Sums the lights of every build, untimed ones included. Printing the mean also keeps the
    // results in use, so the builds cannot be dropped as dead code.
    int count = 0;
    // 100 untimed builds warm the caches. They add to `count`, which is why the mean below divides
    // by kBuilds + 100.
    for (int i = 0; i < 100; ++i) count += ri::BuildPointLights(game, state, view, 0, 1.0f, rules, plants).count;
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kBuilds; ++i) {
        // The changing argument, 0 to 19.999 in steps of 0.001, gives each timed build a different
        // input.
        count += ri::BuildPointLights(game, state, view, 0, 0.001f * static_cast<float>(i), rules, plants).count;
    }
    const double us = Seconds(Clock::now() - start) * 1e6 / kBuilds;
    std::printf("BuildPointLights, %s: %.2f us per build (%d lights)\n", label, us,
                count / (kBuilds + 100));
}

// One bit per overlay, so masks combine with |; kAll is 1 + 2 + 4. A new overlay needs the next
// free bit and a larger kAll.
enum Overlay : unsigned { kTeleporters = 1, kPortals = 2, kMist = 4, kAll = 7 };

// Mean milliseconds and draw calls per whole frame with the overlays of `mask`.
void MeasureFrames(unsigned mask, const core::GameState& game, const application::client::HudState& hud,
                   const ri::RenderState& state, const Rectangle& view, double& ms, double& draws) {
    // One whole frame, used by both the warm-up and the timed loop. With mask 0 only the clear
    // remains, which is the baseline that main subtracts.
    auto frame = [&](float time) {
        BeginDrawing();
        ClearBackground(Color{12, 19, 36, 255});
        BeginMode2D(state.camera);
        if ((mask & kTeleporters) != 0) ri::DrawTeleporterPortals(state, game.map, view, time);
        if ((mask & kPortals) != 0) ri::DrawExperimentalPortals(game, 0, hud, time, view);
        if ((mask & kMist) != 0) ri::DrawDeathMistPass(state, view, time);
        EndMode2D();
        EndDrawing();
    };
    for (int i = 0; i < kWarmFrames; ++i) frame(0.0f);
    unsigned long long before[5] = {};
    unsigned long long after[5] = {};
    // The counters are read outside the timed span on both sides. Only element 0 is used, and as a
    // difference, so draws made earlier do not matter.
    ZelmoranReadRenderCounters(before, 5);
    const Clock::time_point start = Clock::now();
    // Animation time advances 1/60 s per frame whatever the real speed, so every mask is measured
    // over the same 0 to 4.98 s.
    for (int i = 0; i < kFrames; ++i) frame(static_cast<float>(i) / 60.0f);
    ms = Seconds(Clock::now() - start) * 1e3 / kFrames;
    ZelmoranReadRenderCounters(after, 5);
    draws = static_cast<double>(after[0] - before[0]) / kFrames;
}

}  // namespace

int main() {
    const application::MapDocument doc = render_fixtures::BuildTypicalMap();
    const Camera2D camera = render_fixtures::TypicalCamera(kWidth, kHeight);
    const Rectangle view = render_fixtures::ViewOf(camera, kWidth, kHeight);

    {
        // The build measurement has its own states in this block and finishes before a window
        // exists.
        core::GameState game;
        ri::RenderState state;
        std::vector<ri::FloraGlowAnchor> flora;
        // A grid of 20 columns and 10 rows: anchor 57 sits in column 17 of row 2. Every third
        // anchor gets 12 as its last value, the others 0.
        for (int i = 0; i < 200; ++i) {
            flora.push_back(ri::FloraGlowAnchor{{view.x + view.width * static_cast<float>(i % 20) / 20.0f,
                                                 view.y + view.height * static_cast<float>(i / 20) / 10.0f},
                                                60.0f, 0.5f, 0xFFC060FFu, (i % 3 == 0) ? 12.0f : 0.0f});
        }
        FillSources(game, state, view, true);
        MeasureBuild("16 players, 20 explosions, 64 projectiles, 200 glow anchors", game, state, view, flora);
        // Fresh states for the second run: they get one player in the middle of the view and none
        // of the sources that FillSources adds.
        core::GameState empty;
        ri::RenderState plain;
        empty.world->SpawnPlayerEntity(0, "bench", {view.x + 0.5f * view.width, view.y + 0.5f * view.height});
        MeasureBuild("one player and 200 glow anchors", empty, plain, view, flora);
    }

    bench_display::Display display;
    if (!bench_display::OpenBenchWindow(display, kWidth, kHeight, "point_lights")) return 1;
    // Turns off raylib's frame limiter; otherwise EndDrawing would wait and the wait would be
    // measured.
    SetTargetFPS(0);
    core::GameState game;
    core::InstallMap(game, doc.map);
    game.portalsEnabled = true;
    game.matchMode = static_cast<uint8_t>(core::MatchMode::Training);
    const application::client::HudState hud;
    // A reference to the shared render state, so the camera, texture and markers set below are
    // what the draw calls receive.
    ri::RenderState& state = ri::GetRenderState();
    state.camera = camera;
    Image glow = ri::MakeGlowImage();
    // Uploading needs the graphics context, hence after the window has opened. The image in main
    // memory can go once the texture exists.
    state.assets.glow = LoadTextureFromImage(glow);
    UnloadImage(glow);
    SetTextureFilter(state.assets.glow, TEXTURE_FILTER_BILINEAR);
    for (int i = 0; i < 20; ++i) {
        state.portalMarkers.push_back({{view.x + view.width * (i + 0.5f) / 20.0f, view.y + 0.25f * view.height},
                                       static_cast<uint8_t>(i % 2 == 0 ? 4 : 5)});
    }
    for (int i = 0; i < 40; ++i) {
        state.deathSurfaceMarkers.push_back({{view.x + view.width * (i + 0.5f) / 40.0f, view.y + 0.9f * view.height}});
    }
    for (int id = 0; id < 16; ++id) {
        const float x = view.x + view.width * (id + 0.5f) / 16.0f;
        game.world->SpawnPlayerEntity(id, "bench", {x, view.y + 0.5f * view.height});
        // Dereferenced without a check because the player with this id was spawned on the line
        // before.
        auto& portals = game.world->TryGetMutablePlayerState(id)->portals;
        // Each player gets both ends of a pair, at 0.6 and 0.4 of the height and 30 units apart
        // sideways; 16 players make the 32 portals of the label.
        portals[0] = core::Portal{{x, view.y + 0.6f * view.height}, {0.0f, -1.0f}, true};
        portals[1] = core::Portal{{x + 30.0f, view.y + 0.4f * view.height}, {-1.0f, 0.0f}, true};
    }

    double baseMs = 0.0, baseDraws = 0.0;
    // Must run before the rows, which print their own figures minus these.
    MeasureFrames(0, game, hud, state, view, baseMs, baseDraws);
    std::printf("a cleared frame: %.3f ms, %.1f draw calls\n", baseMs, baseDraws);
    const struct {
        unsigned mask;
        const char* label;
    } rows[] = {{kAll, "all overlays (20 teleporters, 40 death markers, 32 portals)"},
                {kTeleporters, "  20 teleporter glows"},
                {kMist, "  40 death mist markers"},
                {kPortals, "  16 players' linked portals"}};
    for (const auto& row : rows) {
        double ms = 0.0, draws = 0.0;
        MeasureFrames(row.mask, game, hud, state, view, ms, draws);
        std::printf("%s: %.3f ms and %.1f draw calls per frame over the cleared frame\n", row.label, ms - baseMs,
                    draws - baseDraws);
    }

    // The texture is released while the window's context still exists, and the handle is cleared
    // because the shared state outlives it. The display goes last, after the window that was
    // opened on it.
    UnloadTexture(state.assets.glow);
    state.assets.glow = Texture2D{};
    CloseWindow();
    bench_display::StopDisplay(&display);
    return 0;
}
