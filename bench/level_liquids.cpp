// Cost of one full frame of the level liquids (12 fixed steps): three basins
// filled to their lips and fed by inlets, so that every lip streams, with 48
// drips raining into them.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "application/map_visual.h"
#include "core/game_map.h"
#include "core/map_shape.h"
#include "infra/render/level_liquids/level_liquid_scene.h"
#include "infra/render/level_liquids/level_liquids.h"

namespace {

namespace liquids = infra::render_internal;

// Corners run from the top left through the top right, with y growing downwards. The result is
// raw: BuildArena still passes it through PrepareShape before adding it to a map.
core::MapShape Box(float x, float y, float w, float h) {
    core::MapShape shape;
    shape.type = 1;
    shape.points = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    return shape;
}

// p1 and p2 are stored as the surface scale, which is how a marker's parameters travel: the inlets
// below pass 100 as p1 and the drips 0.5 as p2.
application::MapDecor Marker(const std::string& name, float x, float y, float w, float h, float p1 = 1, float p2 = 1) {
    application::MapDecor item;
    item.layer = 2;  // the default terrain decor layer
    item.surface.asset = name;
    item.surface.scale = {p1, p2};
    item.position = {x, y};
    item.size = {w, h};
    return item;
}

// Three hollows 1000 wide, 1500 apart, brim-full: each spills over both outer edges.
struct Arena {
    core::GameMap map;
    application::MapVisual visual;
};

Arena BuildArena() {
    Arena arena;
    arena.map.vectorMode = true;
    for (int i = 0; i < 3; ++i) {
        const float x = 1500.0f * static_cast<float>(i);
        // A floor with its top at y 200 and two walls 50 high, leaving 800 units between them. The
        // loop copies each shape because initializer list elements are const, while PrepareShape
        // and the move need one they can change.
        for (core::MapShape shape : {Box(x, 200, 1000, 40), Box(x, 150, 100, 50), Box(x + 900, 150, 100, 50)}) {
            if (core::PrepareShape(shape)) arena.map.shapes.push_back(std::move(shape));
        }
        arena.visual.decor.push_back(Marker("zelmoran-liquid-basin-water-v1", x + 500, 170, 1152, 80));
        // One unit above the wall tops at y 150.
        arena.visual.decor.push_back(Marker("zelmoran-liquid-level-water-v1", x + 500, 149, 16, 16));
        arena.visual.decor.push_back(Marker("zelmoran-liquid-inlet-water-v1", x + 300, 190, 16, 16, 100));
        arena.visual.decor.push_back(Marker("zelmoran-liquid-inlet-water-v1", x + 700, 190, 16, 16, 100));
        for (int d = 0; d < 16; ++d) {
            // The sixteen drips run from x + 120 to x + 870, so they all start between the inner
            // wall faces at x + 100 and x + 900.
            arena.visual.decor.push_back(
                Marker("zelmoran-liquid-drip-water-v1", x + 120 + 50.0f * static_cast<float>(d), 40, 8, 8, 1, 0.5f));
        }
    }
    return arena;
}

// The scene outlives a call, and the benchmark library may call this several times while it
// settles on an iteration count, so each call resets the scene and warms it up again.
void FullFrame(benchmark::State& state) {
    const Arena arena = BuildArena();
    liquids::ResetLevelLiquids();
    float time = 1.0f;
    // Three seconds to fill the streams and the drop pool.
    for (int i = 0; i < 30; ++i) {
        time += 0.1f;
        liquids::PrepareLevelLiquids(arena.map, arena.visual, time, nullptr);
    }
    for (auto _ : state) {
        // Time has to keep rising, so that every measured call has a further 0.1 s to simulate.
        time += 0.1f;
        liquids::PrepareLevelLiquids(arena.map, arena.visual, time, nullptr);
    }
    const liquids::LevelLiquidRenderState& scene = liquids::LevelLiquidScene();
    uint64_t packets = 0;
    uint64_t runoffs = 0;
    for (uint64_t b = 0; b < scene.basinCount; ++b) {
        // Runoffs without packets count in the divisor too: four runoffs holding 10, 10, 0 and 0
        // packets report 5.
        for (const liquids::Runoff& runoff : scene.basins[b].runoffs) {
            packets += runoff.packetCount;
            runoffs += 1;
        }
    }
    int drops = 0;
    for (const liquids::LiquidDrop& drop : scene.drops) drops += drop.life > 0.0f ? 1 : 0;
    state.counters["basins"] = static_cast<double>(scene.basinCount);
    state.counters["drops"] = drops;
    state.counters["packets_per_runoff"] = runoffs ? static_cast<double>(packets) / static_cast<double>(runoffs) : 0.0;
    // Must follow the counters, which read the scene as the last iteration left it.
    liquids::ResetLevelLiquids();
}
BENCHMARK(FullFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
