#pragma once

// Remote players drawn at the local player's present: moved one tick ahead
// within the tick, with a fading offset that hides each snapshot's jump.

#include <array>

#include "application/client/prediction/prediction_state.h"
#include "core/game_state.h"

namespace application::client::internal {

using RemotePositionSamples = std::array<RemotePlayerPositionSample, core::kMaxPlayers>;
using RemoteMotions = std::array<PredictedRemoteMotion, core::kMaxPlayers>;
using RemotePresentations = std::array<PredictionContext::RemotePresentation, core::kMaxPlayers>;

// Where a player is `seconds` into the current tick; never inside terrain.
core::Vec2 SamplePosition(const core::GameMap& map, const core::GameWorld::PlayerView& player, float seconds,
                          const PredictedRemoteMotion* motion);

void UpdateRemotePredictionInterpolation(PredictionContext& prediction, int localId);
RemotePositionSamples CaptureRemotePredictedPositions(const PredictionContext& prediction, int localId);
void ReconcileRemotePredictedPositions(PredictionContext& prediction, const RemotePositionSamples& before,
                                       int localId);
void ApplyRemotePlayerPrediction(core::GameState& render, const core::GameState& predicted, int localId,
                                 bool predictHook, float alpha, bool predictAll,
                                 const std::array<bool, core::kMaxPlayers>* interactions, const RemoteMotions* motions);
void ApplyRemotePlayerCorrections(core::GameState& render, int localId, bool predictAll,
                                  const std::array<bool, core::kMaxPlayers>* interactions,
                                  RemotePresentations& presentations);

}  // namespace application::client::internal
