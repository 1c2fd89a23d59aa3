#pragma once

// Local prediction, interpolation, the rendered world and the spectator view:
// the per-frame drivers the frame loop and the snapshot handling call.

#include <cstdint>
#include <deque>
#include <string>

#include "application/client/client_context.h"

namespace application::client::internal {

void UpdateLocalPredictionFrame(ClientContext& ctx, const GameplayInput& input, float dt);
IngameFrameMetrics RefreshRenderedWorld(ClientContext& ctx);
// Rebuilds the predicted local player after a new authoritative state.
void RefreshPredictedLocalPlayer(ClientContext& ctx);
PredictedLocalState RebuildPredictedLocalPlayer(const core::GameState& authoritative, int localSlot,
                                                std::deque<PredictedInput>& pending, core::GameState& predicted);
void UpdateRemotePredictionInterpolation(PredictionContext& prediction, int localSlot);
void UpdatePredictedProjectilePresentation(PredictionContext& prediction);

void AdvanceInterpolation(InterpolationState& interpolation, float dt);
void PrepareInterpolation(InterpolationState& interpolation, const core::GameState& authoritative, int localSlot,
                          uint32_t snapshotTick, double now, bool legacySnapshot);

int PollSpectatorCycleDirection(ClientContext& ctx);
void UpdateSpectatorView(ClientContext& ctx, int direction);
// The camera target override, written into `scratch`, or null for none.
const core::Vec2* ResolveLocalCameraTargetOverride(ClientContext& ctx, core::Vec2& scratch);
// The hint line naming the keys that switch the spectated player.
std::string DescribeSpectatorSwitch(const std::string& previousKey, const std::string& nextKey, int candidates);

}  // namespace application::client::internal
