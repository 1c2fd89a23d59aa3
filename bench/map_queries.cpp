// Cost of the map queries the simulation makes every step, on a generated vector map
// of a few thousand shapes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/game_map.h"

namespace {

// The fixed seed gives every new instance the same sequence, which keeps the map and the positions
// equal between runs. The state must not be zero, because the shifts and xors would then yield
// zero forever.
struct XorShift {
    uint32_t state = 0x9E3779B9u;
    uint32_t Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // Picks one of a million even steps from lo towards hi: a remainder of 500000 between 32 and
    // 200 gives 116.
    float Range(float lo, float hi) { return lo + (hi - lo) * static_cast<float>(Next() % 1000000) / 1000000.0f; }
};

// Boxes, L-shaped ledges, ramps and irregular rocks over a 500 x 500 tile area.
core::GameMap GenerateMap(size_t shapeCount) {
    core::GameMap map;
    map.tiles.clear();
    (void)map.ConvertToVector();
    XorShift rng;
    // Counts accepted shapes, not attempts: one that PrepareShape turns down is replaced by a
    // fresh draw.
    while (map.shapes.size() < shapeCount) {
        // Corners stop at 15800 and widths at 200, so no shape reaches past 16000.
        const float x = rng.Range(0, 15800);
        const float y = rng.Range(0, 15800);
        const float w = rng.Range(32, 200);
        const float h = rng.Range(32, 120);
        core::MapShape s;
        s.type = rng.Next() % 5 == 0 ? 2 : 1;
        switch (rng.Next() % 4) {
            case 0: s.points = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}; break;
            case 1:
                // An L with its lower right quarter missing.
                s.points = {{x, y}, {x + w, y}, {x + w, y + h * 0.5f}, {x + w * 0.5f, y + h * 0.5f},
                            {x + w * 0.5f, y + h}, {x, y + h}};
                break;
            case 2: s.points = {{x, y + h}, {x + w, y}, {x + w, y + h}}; break;
            default:
                s.points = {{x, y + h * 0.5f}, {x + w * 0.4f, y}, {x + w, y + h * 0.2f}, {x + w * 0.8f, y + h},
                            {x + w * 0.1f, y + h * 0.9f}};
                break;
        }
        if (core::PrepareShape(s)) {
            map.shapes.push_back(std::move(s));
        }
    }
    // The shapes were pushed straight into the vector, so the index is marked stale and rebuilt
    // here, before the map becomes const and any query is timed.
    map.indexDirty = true;
    map.PrepareShapeIndex();
    return map;
}

// Built on the first call and shared by all the query benchmarks. FreePositions makes that call
// ahead of their timed loops, so generation is not measured.
const core::GameMap& Map() {
    static const core::GameMap map = GenerateMap(4000);
    return map;
}

constexpr core::Vec2 kRobot{28, 28};

// Draws points until enough of them leave the robot box free of the map. The seed is fixed, so
// every benchmark gets the same points in the same order.
std::vector<core::Vec2> FreePositions(size_t count) {
    std::vector<core::Vec2> out;
    XorShift rng;
    while (out.size() < count) {
        const core::Vec2 p{rng.Range(100, 15900), rng.Range(100, 15900)};
        if (!Map().TestBox(p, kRobot)) {
            out.push_back(p);
        }
    }
    return out;
}

void BM_TestBox(benchmark::State& state) {
    const std::vector<core::Vec2> points = FreePositions(4096);
    size_t i = 0;
    for (auto _ : state) {
        // The mask wraps the index because 4096 is a power of two: call 4097 uses point 1.
        benchmark::DoNotOptimize(Map().TestBox(points[i++ & 4095], kRobot));
    }
}
BENCHMARK(BM_TestBox);

// One MoveBox call from a free position with the given per-step velocity.
void MoveBoxWith(benchmark::State& state, core::Vec2 velocity) {
    const std::vector<core::Vec2> starts = FreePositions(4096);
    size_t i = 0;
    for (auto _ : state) {
        // MoveBox writes through both pointers, so each iteration takes fresh copies; otherwise a
        // move would start where an earlier one ended.
        core::Vec2 pos = starts[i++ & 4095];
        core::Vec2 vel = velocity;
        bool contact = false;
        Map().MoveBox(&pos, &vel, kRobot, {0, 0}, &contact);
        benchmark::DoNotOptimize(pos);
        benchmark::DoNotOptimize(contact);
    }
}

void BM_MoveBox_Walk(benchmark::State& state) { MoveBoxWith(state, {6, 8}); }
BENCHMARK(BM_MoveBox_Walk);
void BM_MoveBox_Fast(benchmark::State& state) { MoveBoxWith(state, {90, 60}); }
BENCHMARK(BM_MoveBox_Fast);
void BM_MoveBox_LegalMaximum(benchmark::State& state) { MoveBoxWith(state, {300, 300}); }
BENCHMARK(BM_MoveBox_LegalMaximum);
// A corrupt velocity: bounded to a fixed number of substeps.
void BM_MoveBox_Hostile(benchmark::State& state) { MoveBoxWith(state, {1.0e9f, 3.0e8f}); }
BENCHMARK(BM_MoveBox_Hostile);

void BM_IntersectLine(benchmark::State& state) {
    const std::vector<core::Vec2> starts = FreePositions(4096);
    size_t i = 0;
    for (auto _ : state) {
        const core::Vec2 from = starts[i++ & 4095];
        core::Vec2 hit;
        // A segment about 472 units long, always in the same direction.
        benchmark::DoNotOptimize(Map().IntersectLine(from, {from.x + 400, from.y + 250}, &hit, nullptr));
    }
}
BENCHMARK(BM_IntersectLine);

void BM_ConvertTileMap(benchmark::State& state) {
    core::GameMap tiles;
    XorShift rng;
    for (int i = 0; i < 3000; ++i) {
        // With blocks 5 wide and 3 high, a start of at most 494 keeps x up to 498 and y up to 496.
        // Blocks may overlap.
        const int x = static_cast<int>(rng.Next() % 495);
        const int y = static_cast<int>(rng.Next() % 495);
        for (int dy = 0; dy < 3; ++dy) {
            for (int dx = 0; dx < 5; ++dx) {
                tiles.SetTile(x + dx, y + dy, core::TileType::Solid, 0);
            }
        }
    }
    for (auto _ : state) {
        // Conversion changes the map, so each iteration needs an unconverted copy, and the time of
        // copying is part of the result.
        core::GameMap map = tiles;
        benchmark::DoNotOptimize(map.ConvertToVector());
        state.counters["shapes"] = static_cast<double>(map.shapes.size());
    }
}
BENCHMARK(BM_ConvertTileMap)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
