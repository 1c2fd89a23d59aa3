// The vegetation cache plan of a generated arena: a floor and ledges of stone,
// 2000 moss strips and pockets along them and 300 plant decor items, accents
// off. Prints milliseconds per plan (median of the runs), the chosen cell,
// the tile count and the planned bytes. Figure to reach: at most 50 ms (it
// runs behind the loading screen).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "application/map_visual.h"
#include "core/game_map.h"
#include "core/map_shape.h"
#include "infra/render/vegetation/vegetation_plan.h"

namespace ri = infra::render_internal;

namespace {

// An odd count gives a true middle sample: after sorting, index 15 / 2 = 7 has seven runs on
// either side.
constexpr int kRuns = 15;
constexpr int kMoss = 2000;
constexpr int kPlants = 300;

using Clock = std::chrono::steady_clock;

core::MapShape Block(float minX, float minY, float maxX, float maxY) {
    core::MapShape shape;
    shape.type = 1;
    shape.points = {{minX, minY}, {maxX, minY}, {maxX, maxY}, {minX, maxY}};
    // Runs once the corners are in place. MakeArena later reads the shape's bounds to place decor,
    // and nothing here sets them by hand.
    core::PrepareShape(shape);
    return shape;
}

// A fixed scatter, so every run plans the same arena.
uint32_t Next(uint32_t& state) {
    // Unsigned arithmetic wraps modulo 2^32 by definition. The low bits of such a generator repeat
    // quickly, so the shift drops eight of them and leaves a value from 0 to 16777215.
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// A 24-bit integer fits a float exactly, so the quotient lies in [0, 1) and cannot round up to 1.
float Unit(uint32_t& state) { return static_cast<float>(Next(state)) / 16777216.0f; }

struct Arena {
    core::GameMap map;
    application::MapVisual visual;
};

Arena MakeArena() {
    Arena arena;
    arena.map.tiles.clear();
    arena.map.vectorMode = true;
    arena.map.world = true;
    arena.map.shapes.push_back(Block(0, 2000, 8000, 2400));
    // Ledges 420 wide start 640 apart, leaving gaps of 220, on five heights in turn. For i = 7, x
    // is 4780 and y is 600 + 110 * 2 = 820.
    for (int i = 0; i < 12; ++i) {
        const float x = 300.0f + 640.0f * static_cast<float>(i);
        const float y = 600.0f + 110.0f * static_cast<float>(i % 5);
        arena.map.shapes.push_back(Block(x, y, x + 420.0f, y + 80.0f));
    }
    // The shapes were pushed straight into the vector, so the index has to be flagged as out of
    // date by hand.
    arena.map.indexDirty = true;
    application::ShapeAppearance stone;
    stone.material.kind = 1;
    stone.material.enabled = true;
    // Appearances run parallel to the shapes by position, so this must follow the last push.
    arena.visual.appearances.assign(arena.map.shapes.size(), stone);
    for (const char* id : {"moss-a-strip", "moss-b-strip", "moss-pocket", "fern-tall", "fern-small"}) {
        application::MapAsset asset;
        asset.id = id;
        asset.name = id;
        asset.category = "ZIV5 - Vegetation";
        arena.visual.assets.push_back(asset);
    }
    uint32_t seed = 20261101u;
    for (int i = 0; i < kMoss; ++i) {
        // Decor goes round the floor and the twelve ledges in turn. 2000 = 13 * 153 + 11, so the
        // first eleven shapes get 154 pieces and the other two 153.
        const core::MapShape& ledge = arena.map.shapes[static_cast<size_t>(i) % arena.map.shapes.size()];
        application::MapDecor moss;
        moss.layer = 2;
        // Multiples of seven become pockets, 286 in all; the rest alternate between the two strips
        // by parity. These names must match the asset ids registered above.
        moss.surface.asset = i % 7 == 0 ? "moss-pocket" : (i % 2 == 0 ? "moss-a-strip" : "moss-b-strip");
        moss.surface.tint = 0x6E9A5AFFu;
        moss.position = {ledge.bounds.minX + Unit(seed) * (ledge.bounds.maxX - ledge.bounds.minX),
                         ledge.bounds.minY + 2.0f};
        moss.size = {24.0f + 16.0f * Unit(seed), 14.0f};
        arena.visual.decor.push_back(moss);
    }
    for (int i = 0; i < kPlants; ++i) {
        const core::MapShape& ledge = arena.map.shapes[static_cast<size_t>(i) % arena.map.shapes.size()];
        application::MapDecor plant;
        plant.layer = 2;
        plant.surface.asset = i % 3 == 0 ? "fern-tall" : "fern-small";
        plant.position = {ledge.bounds.minX + Unit(seed) * (ledge.bounds.maxX - ledge.bounds.minX),
                          ledge.bounds.minY - 20.0f};
        // Braced initialisers are evaluated left to right, so width takes the earlier random
        // number and height the later one on every compiler.
        plant.size = {30.0f + 30.0f * Unit(seed), 40.0f + 20.0f * Unit(seed)};
        // Maps [0, 1) to [-10, 10): a draw of 0.75 gives 5.
        plant.rotation = (Unit(seed) - 0.5f) * 20.0f;
        arena.visual.decor.push_back(plant);
    }
    return arena;
}

}  // namespace

int main() {
    const Arena arena = MakeArena();
    ri::VegetationRules rules;
    rules.accents.enabled = false;
    const ri::LivingWorldRules living;
    std::vector<double> times;
    uint32_t tiles = 0;
    uint64_t bytes = 0;
    float cell = 0.0f;
    bool fellBack = false;
    for (int run = 0; run < kRuns; ++run) {
        // A new state for each run keeps a plan from reusing what the one before it left, and its
        // construction stays outside the timed span.
        ri::VegetationCacheState state;
        state.rules = rules;
        const Clock::time_point start = Clock::now();
        ri::Plan(state, arena.map, arena.visual, living);
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        // These values are kept from the last run; the arena and rules are the same each time.
        tiles = state.tileCount;
        bytes = state.cacheBytes;
        cell = state.cellSize;
        fellBack = state.fallback;
    }
    std::sort(times.begin(), times.end());
    std::printf("vegetation plan (%d moss, %d plants, accents off): %.2f ms per plan (median of %d, best %.2f)\n",
                kMoss, kPlants, times[times.size() / 2], kRuns, times.front());
    std::printf("cell %.0f, %u tiles, %llu bytes%s\n", static_cast<double>(cell), tiles,
                static_cast<unsigned long long>(bytes), fellBack ? ", fell back" : "");
    return 0;
}
