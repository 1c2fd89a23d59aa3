// Time per simulation step of a 16-player match on the built-in arena, every
// player walking back and forth and jumping. Client prediction replays up to
// 120 steps in a frame, so one step has to cost a few microseconds at most.
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <vector>

#include "core/simulation_step.h"
#include "core/spawning.h"
#include "core/state_digest.h"

namespace {

constexpr int kWarmupSteps = 500;
constexpr int kMeasuredSteps = 20000;
constexpr int kBatches = 20;

core::InputTable InputsForStep(int step) {
    core::InputTable table;
    for (int id = 0; id < core::kMaxPlayers; ++id) {
        core::InputState& input = table.slots[static_cast<size_t>(id)];
        const int phase = step + id * 13;
        const bool goRight = (phase / 70) % 2 == 0;
        input.right = goRight ? 1 : 0;
        input.left = goRight ? 0 : 1;
        input.jump = (phase % 24) < 8 ? 1 : 0;  // press, hold, release: ground and air jumps
        table.present[static_cast<size_t>(id)] = 1;
    }
    return table;
}

core::GameState MakeMatch() {
    core::GameState state = core::CreateGameState();
    state.rngState = 1;
    for (int id = 0; id < core::kMaxPlayers; ++id) {
        state.world->SpawnPlayerEntity(id, "bench", core::ResolveSpawnPosition(state, id));
    }
    return state;
}

}  // namespace

int main() {
    core::GameState state = MakeMatch();
    int step = 0;
    for (; step < kWarmupSteps; ++step) {
        core::UpdatePhysics(state, 0.02f, InputsForStep(step));
    }

    std::vector<core::InputTable> inputs;
    inputs.reserve(kMeasuredSteps);
    for (int i = 0; i < kMeasuredSteps; ++i) {
        inputs.push_back(InputsForStep(step + i));
    }

    std::vector<double> batchMicros;
    const int perBatch = kMeasuredSteps / kBatches;
    for (int batch = 0; batch < kBatches; ++batch) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < perBatch; ++i) {
            core::UpdatePhysics(state, 0.02f, inputs[static_cast<size_t>(batch * perBatch + i)]);
        }
        const auto end = std::chrono::steady_clock::now();
        batchMicros.push_back(std::chrono::duration<double, std::micro>(end - start).count() / perBatch);
    }
    std::sort(batchMicros.begin(), batchMicros.end());

    int alive = 0;
    state.world->VisitPlayers([&](core::GameWorld::PlayerView const& view) {
        alive += (view.health != nullptr && view.health->alive) ? 1 : 0;
    });
    std::printf("players: 16, steps: %d, alive at end: %d\n", kMeasuredSteps, alive);
    std::printf("UpdatePhysics per step: median %.3f us, best batch %.3f us, worst batch %.3f us\n",
                batchMicros[batchMicros.size() / 2], batchMicros.front(), batchMicros.back());
    std::printf("120 predicted steps: %.3f ms\n", batchMicros[batchMicros.size() / 2] * 120.0 / 1000.0);
    std::printf("final digest: %016" PRIx64 "\n", core::DigestGameState(state));
    return 0;
}
