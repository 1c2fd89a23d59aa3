#pragma once

// Arena states for the prediction tests, run with the real simulation step.

#include <cmath>
#include <vector>

#include "application/client/prediction/prediction_state.h"
#include "core/simulation_step.h"

namespace zm_client_test {

using application::client::internal::PredictedInput;

// On the arena's bottom floor, clear of platforms to both sides.
inline constexpr core::Vec2 kFloorSpot{7000.0f, 8700.0f};

inline core::GameState ArenaWithPlayers(int count, float spacing = 175.0f) {
    core::GameState state = core::CreateGameState();
    state.rngState = 1;
    state.matchMode = static_cast<uint8_t>(core::MatchMode::Training);
    for (int id = 0; id < count; ++id) {
        state.world->SpawnPlayerEntity(id, "p", {kFloorSpot.x + spacing * static_cast<float>(id), kFloorSpot.y});
    }
    return state;
}

// Running both ways, jumps, a hook thrown and held, grenades: everything the step predicts.
inline std::vector<PredictedInput> ScriptedInputs(uint32_t firstTick, int count) {
    std::vector<PredictedInput> inputs;
    for (int i = 0; i < count; ++i) {
        PredictedInput in;
        in.tick = firstTick + static_cast<uint32_t>(i);
        const bool right = (i / 45) % 2 == 0;
        in.input.right = right ? 1 : 0;
        in.input.left = right ? 0 : 1;
        in.input.jump = (i % 30) < 6 ? 1 : 0;
        in.input.hook = (i % 50) >= 20 && (i % 50) < 42 ? 1 : 0;
        in.input.fire = (i % 37) == 5 ? 1 : 0;
        const float angle = 0.6f + 0.02f * static_cast<float>(i);
        in.aim = {120.0f * std::cos(angle), -120.0f * std::sin(angle)};
        inputs.push_back(in);
    }
    return inputs;
}

// What the server does with one consumed input of one player before its step.
inline void ServerStep(core::GameState& state, int id, const PredictedInput& in) {
    if (core::PlayerStateComponent* player = state.world->TryGetMutablePlayerState(id)) {
        player->aimOffset = in.aim;
        player->lastInputPresent = true;
        player->inputSequence = static_cast<int32_t>(in.tick);
    }
    core::InputTable table;
    table.slots[static_cast<size_t>(id)] = in.input;
    table.present[static_cast<size_t>(id)] = 1;
    core::UpdatePhysics(state, 0.02f, table);
}

}  // namespace zm_client_test
