// Time per simulation step of a 16-player match on the built-in arena, every
// player walking back and forth and jumping; then the same match with every
// player also throwing its hook and firing grenades, so that hooks fly and
// hold and grenades are in the air and bursting throughout. Client prediction
// replays up to 120 steps in a frame, so one step has to cost a few
// microseconds at most.
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/simulation_step.h"
#include "core/state_digest.h"

namespace {

constexpr int kWarmupSteps = 500;
constexpr int kMeasuredSteps = 20000;
constexpr int kBatches = 20;

core::InputTable InputsForStep(int step, bool weapons) {
    core::InputTable table;
    for (int id = 0; id < core::kMaxPlayers; ++id) {
        core::InputState& input = table.slots[static_cast<size_t>(id)];
        const int phase = step + id * 13;
        const bool goRight = (phase / 70) % 2 == 0;
        input.right = goRight ? 1 : 0;
        input.left = goRight ? 0 : 1;
        input.jump = (phase % 24) < 8 ? 1 : 0;  // press, hold, release: ground and air jumps
        if (weapons) {
            input.hook = (phase % 40) < 30 ? 1 : 0;  // throw, fly, hold, pull; let go and throw again
            input.fire = (phase % 50) < 2 ? 1 : 0;   // about one grenade a second each, staggered
        }
        table.present[static_cast<size_t>(id)] = 1;
    }
    return table;
}

core::GameState MakeMatch(bool weapons) {
    core::GameState state = core::CreateGameState();
    state.rngState = 1;
    // Training rules: a defeated robot respawns instead of deciding the round,
    // so the grenade match keeps playing instead of waiting out reset countdowns.
    state.matchMode = static_cast<uint8_t>(core::MatchMode::Training);
    for (int id = 0; id < core::kMaxPlayers; ++id) {
        // Spread along the arena floor; respawns later use the map's spawn points.
        state.world->SpawnPlayerEntity(id, "bench", {6700.0f + 175.0f * static_cast<float>(id), 8700.0f});
        if (weapons) {
            // Fanned over the upper half, so hooks reach platforms and grenades arc.
            const float angle = 0.35f + 2.45f * static_cast<float>(id) / static_cast<float>(core::kMaxPlayers - 1);
            state.world->TryGetMutablePlayerState(id)->aimOffset = {100.0f * std::cos(angle),
                                                                   -100.0f * std::sin(angle)};
        }
    }
    return state;
}

struct Figures {
    double medianMicros = 0.0;
    double bestMicros = 0.0;
    double worstMicros = 0.0;
    int alive = 0;
    double grenadesInFlight = 0.0;  // mean over the samples taken after each batch
    double hooksOut = 0.0;          // flying or attached, same samples
    int shotsFired = 0;
    uint64_t digest = 0;
};

Figures Run(bool weapons) {
    core::GameState state = MakeMatch(weapons);
    int step = 0;
    for (; step < kWarmupSteps; ++step) {
        core::UpdatePhysics(state, 0.02f, InputsForStep(step, weapons));
    }

    std::vector<core::InputTable> inputs;
    inputs.reserve(kMeasuredSteps);
    for (int i = 0; i < kMeasuredSteps; ++i) {
        inputs.push_back(InputsForStep(step + i, weapons));
    }

    Figures figures;
    std::vector<double> batchMicros;
    const int perBatch = kMeasuredSteps / kBatches;
    for (int batch = 0; batch < kBatches; ++batch) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < perBatch; ++i) {
            core::UpdatePhysics(state, 0.02f, inputs[static_cast<size_t>(batch * perBatch + i)]);
        }
        const auto end = std::chrono::steady_clock::now();
        batchMicros.push_back(std::chrono::duration<double, std::micro>(end - start).count() / perBatch);

        int grenades = 0;
        state.world->VisitProjectiles([&](core::GameWorld::ProjectileView const&) { ++grenades; });
        int hooks = 0;
        state.world->VisitPlayers([&](core::GameWorld::PlayerView const& view) {
            if (view.hook != nullptr && (view.hook->state == static_cast<int32_t>(core::HookState::Flying) ||
                                         view.hook->state == static_cast<int32_t>(core::HookState::Attached))) {
                ++hooks;
            }
        });
        figures.grenadesInFlight += static_cast<double>(grenades) / kBatches;
        figures.hooksOut += static_cast<double>(hooks) / kBatches;
    }
    std::sort(batchMicros.begin(), batchMicros.end());
    figures.medianMicros = batchMicros[batchMicros.size() / 2];
    figures.bestMicros = batchMicros.front();
    figures.worstMicros = batchMicros.back();
    state.world->VisitPlayers([&](core::GameWorld::PlayerView const& view) {
        figures.alive += (view.health != nullptr && view.health->alive) ? 1 : 0;
        figures.shotsFired += view.state->shotsFired;
    });
    figures.digest = core::DigestGameState(state);
    return figures;
}

void Print(char const* name, Figures const& f) {
    std::printf("%-26s median %7.3f us, best batch %7.3f us, worst batch %7.3f us, 120 predicted steps %6.3f ms\n",
                name, f.medianMicros, f.bestMicros, f.worstMicros, f.medianMicros * 120.0 / 1000.0);
}

}  // namespace

int main() {
    const Figures plain = Run(false);
    const Figures weapons = Run(true);
    std::printf("players: 16, training rules, measured steps: %d per match\n", kMeasuredSteps);
    std::printf("UpdatePhysics per step:\n");
    Print("  walking and jumping:", plain);
    Print("  with hooks and grenades:", weapons);
    std::printf("hooks and grenades match: %.1f grenades in flight and %.1f hooks out on average, %d shots fired\n",
                weapons.grenadesInFlight, weapons.hooksOut, weapons.shotsFired);
    std::printf("alive at end: %d and %d\n", plain.alive, weapons.alive);
    std::printf("final digests: %016" PRIx64 " and %016" PRIx64 "\n", plain.digest, weapons.digest);
    return 0;
}
