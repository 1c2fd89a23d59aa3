// Milliseconds to build the terrain geometry of a generated 400-shape vector
// map: fills, rims, material bands (with their seams) and the seams alone.
// It runs behind the loading screen on every map change, so "All" should
// stay within 40 ms.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "application/map_document.h"
#include "infra/maps/rims/neighbor_index.h"
#include "infra/maps/rims/rim_geometry.h"
#include "infra/render/fill_geometry.h"
#include "infra/render/terrain_materials.h"
#include "infra/render/texture_junctions.h"

namespace {

// The fixed seed makes the generator yield the same sequence in every run, so timings compare the
// same map. The state must not be zero: shifts and exclusive ors turn zero into zero again.
struct XorShift {
    uint32_t state = 0x9E3779B9u;
    uint32_t Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // The remainder runs from 0 to 999999, so the result starts at lo and stops just short of hi.
    // Range(32, 400) with a remainder of 500000 gives 32 + 368 * 0.5 = 216.
    float Range(float lo, float hi) { return lo + (hi - lo) * static_cast<float>(Next() % 1000000) / 1000000.0f; }
};

// Platforms, ledges and rocks over an arena of 6000 x 6000 units, many of
// them overlapping; half carry a band material, and four surface images
// make seams where they overlap.
application::MapDocument GenerateDocument(size_t shapeCount) {
    application::MapDocument doc;
    // The tile vector must match width times height before the conversion reads the map. Shapes
    // the conversion leaves behind count towards shapeCount, since the loop below tests the size
    // of the list itself.
    doc.map.tiles.assign(static_cast<size_t>(doc.map.width) * doc.map.height, core::MapTile{});
    (void)doc.map.ConvertToVector();
    XorShift rng;
    const char* const surfaces[] = {"", "moss", "rock", "sand"};
    while (doc.map.shapes.size() < shapeCount) {
        // Each draw has its own statement, which fixes the order of the random numbers; reordering
        // these lines would generate a different map and break comparison with earlier timings.
        const float x = std::floor(rng.Range(0, 6000));
        const float y = std::floor(rng.Range(0, 6000));
        const float w = std::floor(rng.Range(32, 400));
        const float h = std::floor(rng.Range(32, 200));
        core::MapShape s;
        s.type = rng.Next() % 5 == 0 ? 2 : 1;
        switch (rng.Next() % 4) {
            case 0: s.points = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}; break;
            case 1:
                // An L outline whose lower right quarter is cut out: with x = y = 0, w = 100 and h
                // = 60 the inner corner lies at (50, 30). It gives the builders a concave shape.
                s.points = {{x, y}, {x + w, y}, {x + w, y + h * 0.5f}, {x + w * 0.5f, y + h * 0.5f},
                            {x + w * 0.5f, y + h}, {x, y + h}};
                break;
            case 2: s.points = {{x, y + h}, {x + w, y}, {x + w, y + h}}; break;
            default:
                s.points = {{x, y + h * 0.5f}, {x + w * 0.4f, y}, {x + w, y + h * 0.2f}, {x + w * 0.8f, y + h},
                            {x + w * 0.1f, y + h * 0.9f}};
                break;
        }
        // About one shape in twelve has the type chosen above replaced by 3, 4 or 5. The second
        // draw happens just for those shapes.
        if (rng.Next() % 12 == 0) s.type = static_cast<uint8_t>(3 + rng.Next() % 3);
        application::ShapeAppearance look;
        look.surface.asset = surfaces[rng.Next() % 4];
        if (rng.Next() % 2 == 0) {
            look.material.enabled = true;
            look.material.kind = rng.Next() % 10 == 0 ? 2 : 0;
            look.material.edgeDepth = rng.Range(6, 20);
            if (rng.Next() % 3 == 0) look.material.primaryAsset = "band";
        }
        doc.AddShape(s, look);
    }
    return doc;
}

// The static is built on the first call, which each benchmark makes before its timed loop, so
// generation never enters a measurement and all benchmarks share one map.
const application::MapDocument& Document() {
    static const application::MapDocument doc = GenerateDocument(400);
    return doc;
}

void BM_Fill(benchmark::State& state) {
    const application::MapDocument& doc = Document();
    // DoNotOptimize counts the result as used; without it the compiler could drop work whose
    // result nobody reads.
    for (auto _ : state) benchmark::DoNotOptimize(infra::render_internal::BuildFillGeometry(doc.map, doc.visual));
}

void BM_Rims(benchmark::State& state) {
    const application::MapDocument& doc = Document();
    for (auto _ : state) benchmark::DoNotOptimize(infra::map_rims::BuildGeometry(doc.map, doc.visual.rimStyle, {}));
}

void BM_BandsAndJunctions(benchmark::State& state) {
    const application::MapDocument& doc = Document();
    size_t vertices = 0;
    for (auto _ : state) {
        const infra::terrain_materials::Geometry g = infra::terrain_materials::BuildGeometry(doc.map, doc.visual);
        // Overwritten in each iteration; the input does not change, so the last count stands for
        // all of them.
        vertices = g.vertices.size();
        benchmark::DoNotOptimize(g);
    }
    state.counters["vertices"] = static_cast<double>(vertices);
}

void BM_JunctionsAlone(benchmark::State& state) {
    const application::MapDocument& doc = Document();
    for (auto _ : state) {
        // The index is rebuilt inside the loop, so its cost is part of the figure for the seams.
        const infra::map_rims::NeighborIndex index(doc.map);
        benchmark::DoNotOptimize(infra::terrain_materials::TextureJunctions(doc.map, doc.visual, index));
    }
}

void BM_All(benchmark::State& state) {
    const application::MapDocument& doc = Document();
    for (auto _ : state) {
        // The three builds run one after another on one thread's timeline. Seams need no call of
        // their own here because the band geometry includes them.
        benchmark::DoNotOptimize(infra::render_internal::BuildFillGeometry(doc.map, doc.visual));
        benchmark::DoNotOptimize(infra::map_rims::BuildGeometry(doc.map, doc.visual.rimStyle, {}));
        benchmark::DoNotOptimize(infra::terrain_materials::BuildGeometry(doc.map, doc.visual));
    }
    state.counters["shapes"] = static_cast<double>(doc.map.shapes.size());
}

}  // namespace

BENCHMARK(BM_Fill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rims)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BandsAndJunctions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JunctionsAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_All)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
