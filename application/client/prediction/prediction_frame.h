#pragma once

// Local prediction, interpolation, the rendered world and the spectator view:
// the per-frame drivers the frame loop and the snapshot handling call.

#include <cstdint>

#include "application/client/prediction/interpolation.h"
#include "application/client/prediction/predicted_player.h"
#include "application/client/prediction/remote_prediction.h"
#include "application/client/prediction/spectator_view.h"
#include "application/client/session/client_context.h"

namespace application::client::internal {

// Turns the frame's input into whole ticks, sends them and refreshes the predicted local player.
void UpdateLocalPredictionFrame(ClientContext& ctx, const GameplayInput& input, float frameSeconds);
bool ShouldSendReliableInput(bool hasSentInput, const core::InputState& current, const core::InputState& lastSent,
                             uint32_t tick, uint32_t lastReliableTick);
bool HasReliableInputTransition(const core::InputState& a, const core::InputState& b);
// Builds the frame's rendered state and returns the figures the HUD shows.
IngameFrameMetrics RefreshRenderedWorld(ClientContext& ctx);
// Rebuilds the predicted local player after a new authoritative state.
void RefreshPredictedLocalPlayer(ClientContext& ctx);

// The camera target override, written into `scratch`, or null for none.
const core::Vec2* ResolveLocalCameraTargetOverride(ClientContext& ctx, core::Vec2& scratch);

}  // namespace application::client::internal
