#pragma once

// The predicted local player: replaying the pending inputs on a copy of the
// authoritative state, and the smoothed state that is drawn.

#include <array>
#include <deque>
#include <vector>

#include "application/client/prediction/prediction_state.h"
#include "core/game_state.h"

namespace application::client::internal {

// A remote player held where the server put it while local inputs replay.
struct FrozenRemotePlayer {
    int id = -1;
    core::GameWorld::PlayerKinematicSnapshot snapshot;
};

// The player's record, or the absent record when any of its six components is missing.
PredictedLocalState BuildPlayerFromWorld(const core::GameWorld& world, int playerId);
// Makes `scratch` equal to `source`, copying the map only when it may differ.
void SeedPredictionScratch(const core::GameState& source, core::GameState& scratch);
std::vector<FrozenRemotePlayer> CaptureFrozenRemotePlayers(const core::GameWorld& world, int localPlayerId);

PredictedLocalState RebuildPredictedLocalPlayer(const core::GameState& authoritative, int localId,
                                                std::deque<PredictedInput>& pending, core::GameState& scratch,
                                                bool predictRemotes, bool predictHook, bool predictInteractions,
                                                std::array<bool, core::kMaxPlayers>* interactions);
void ReplayPendingInputs(const core::GameState& authoritative, int localId, const std::deque<PredictedInput>& pending,
                         core::GameState& scratch, bool predictRemotes, bool predictHook, bool predictInteractions,
                         std::array<bool, core::kMaxPlayers>* interactions);
// One step of the local player alone.
PredictedLocalState AdvancePredictedLocalPlayer(core::GameState& state, int localId, const PredictedInput& input);

PredictedLocalState BuildDisplayedPredictedLocalPlayer(const PredictedLocalState& previous,
                                                       const PredictedLocalState& current, core::Vec2 aimOffset,
                                                       core::Vec2 positionOffset, core::Vec2 hookOffset,
                                                       float accumulator, const core::GameMap& map);
// Rewrites the weapon prediction from the projectiles of the local scratch
// state; a grenade the prediction has burst stays while `authoritative` still
// flies it.
void UpdatePredictedProjectilePresentation(PredictionContext& prediction, const core::GameState& authoritative);

// The input a remote player without a fresh input keeps moving with.
core::InputState CoastingInput(const core::Velocity& velocity, const core::PlayerStateComponent& state,
                               const core::HookComponent* hook);

}  // namespace application::client::internal
