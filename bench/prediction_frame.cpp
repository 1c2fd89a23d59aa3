// Cost of one frame's prediction rebuild: the authoritative state copied into
// the scratch state, the pending inputs replayed with the shared step, the
// remote players' step ahead and the projectile presentation. Measured with
// 1 and 16 players and 8, 30 and 120 pending inputs, in a match where hooks
// fly and hold and grenades are in the air. A frame has to stay well under
// its 16 ms, so the 16-player, 120-input figure should stay under 1 ms.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "application/client/prediction/predicted_player.h"
#include "application/client/prediction/remote_prediction.h"
#include "core/simulation_step.h"

namespace {

using application::client::internal::PredictedInput;
using application::client::internal::PredictionContext;

// 300 steps of 0.02 s are 6 s of play before anything is measured.
constexpr int kWarmupSteps = 300;
constexpr int kRepetitions = 200;

core::InputState InputFor(int step, int id) {
    core::InputState input;
    // The offset of 13 steps per player keeps them out of lockstep. At step 0 player 1 has phase
    // 13 and runs right with the hook held, without jumping, while player 0 jumps and fires as
    // well.
    const int phase = step + id * 13;
    const bool goRight = (phase / 70) % 2 == 0;
    input.right = goRight ? 1 : 0;
    input.left = goRight ? 0 : 1;
    input.jump = (phase % 24) < 8 ? 1 : 0;
    input.hook = (phase % 40) < 30 ? 1 : 0;
    input.fire = (phase % 50) < 2 ? 1 : 0;
    return input;
}

core::GameState MakeMatch(int players) {
    core::GameState state = core::CreateGameState();
    // A fixed state for the random generator, so that each run starts from the same match.
    state.rngState = 1;
    state.matchMode = static_cast<uint8_t>(core::MatchMode::Training);
    for (int id = 0; id < players; ++id) {
        state.world->SpawnPlayerEntity(id, "bench", {6700.0f + 175.0f * static_cast<float>(id), 8700.0f});
        // Aims fan out from 0.35 to 2.8 radians, upwards because y is negated. The divisor uses
        // kMaxPlayers and not `players`, so player 0 aims the same way in both match sizes.
        const float angle = 0.35f + 2.45f * static_cast<float>(id) / static_cast<float>(core::kMaxPlayers - 1);
        state.world->TryGetMutablePlayerState(id)->aimOffset = {100.0f * std::cos(angle), -100.0f * std::sin(angle)};
    }
    for (int step = 0; step < kWarmupSteps; ++step) {
        core::InputTable table;
        for (int id = 0; id < players; ++id) {
            table.slots[static_cast<size_t>(id)] = InputFor(step, id);
            table.present[static_cast<size_t>(id)] = 1;
            // Besides going into the table, the input and its step number are stored on the
            // player, so the finished state looks as if it had consumed inputs up to step 299.
            core::PlayerStateComponent* player = state.world->TryGetMutablePlayerState(id);
            player->lastInput = table.slots[static_cast<size_t>(id)];
            player->lastInputPresent = true;
            player->inputSequence = step;
        }
        core::UpdatePhysics(state, 0.02f, table);
    }
    return state;
}

struct Figures {
    double medianMicros = 0.0;
    double bestMicros = 0.0;
    int grenades = 0;
    int hooks = 0;
};

Figures Measure(int players, int pendingCount) {
    // Built once and const: every repetition starts from the same server state, and its cost is
    // not timed.
    const core::GameState authoritative = MakeMatch(players);
    std::vector<PredictedInput> inputs;
    for (int i = 0; i < pendingCount; ++i) {
        const auto aim = authoritative.world->TryGetPlayerState(0)->aimOffset;
        // The pending ticks carry on where the warm-up ended: 8 inputs get ticks 300 to 307 and
        // continue player 0's script, with the aim left unchanged.
        inputs.push_back({static_cast<uint32_t>(kWarmupSteps + i), InputFor(kWarmupSteps + i, 0), aim});
    }
    // Kept across the repetitions, so storage in the scratch state can be reused from one rebuild
    // to the next.
    PredictionContext prediction;
    std::vector<double> micros;
    for (int r = 0; r < kRepetitions; ++r) {
        // Refilled before the clock starts, so each repetition replays the full list and the
        // copying is not counted.
        prediction.pendingInputs.assign(inputs.begin(), inputs.end());
        const auto start = std::chrono::steady_clock::now();
        prediction.currentLocal = application::client::internal::RebuildPredictedLocalPlayer(
            authoritative, 0, prediction.pendingInputs, prediction.localScratch, true, true, true,
            &prediction.remoteInteraction);
        application::client::internal::UpdateRemotePredictionInterpolation(prediction, 0);
        application::client::internal::UpdatePredictedProjectilePresentation(prediction, authoritative);
        const auto end = std::chrono::steady_clock::now();
        micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    std::sort(micros.begin(), micros.end());
    Figures f;
    // With 200 samples this is index 100, the upper of the two middle values. It is barely moved
    // by a few slow runs, such as the first.
    f.medianMicros = micros[micros.size() / 2];
    f.bestMicros = micros.front();
    // Counted in the scratch state that the last repetition left behind, to show how much was in
    // the air during the replay.
    prediction.localScratch.world->VisitProjectiles([&](const core::GameWorld::ProjectileView&) { ++f.grenades; });
    prediction.localScratch.world->VisitPlayers([&](const core::GameWorld::PlayerView& view) {
        const int32_t state = view.hook ? view.hook->state : 0;
        // A hook counts while it flies and while it holds; a player without a hook component is
        // read as state 0.
        if (state == static_cast<int32_t>(core::HookState::Flying) ||
            state == static_cast<int32_t>(core::HookState::Attached)) {
            ++f.hooks;
        }
    });
    return f;
}

}  // namespace

int main() {
    std::printf("one frame's prediction rebuild (copy, replay, remote step ahead, projectiles), %d runs each\n",
                kRepetitions);
    for (int players : {1, 16}) {
        for (int pending : {8, 30, 120}) {
            const Figures f = Measure(players, pending);
            // The per-input figure is the median divided by the input count, so it also carries a
            // share of the fixed cost of the copy: 120 us with 30 inputs prints as 4 us. The
            // counts listed above must not contain 0.
            std::printf("  %2d players, %3d pending inputs: median %8.1f us, best %8.1f us, per input %6.2f us"
                        " (%d grenades, %d hooks out after the replay)\n",
                        players, pending, f.medianMicros, f.bestMicros, f.medianMicros / pending, f.grenades, f.hooks);
        }
    }
    return 0;
}
