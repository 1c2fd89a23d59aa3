// Placeholders until local prediction, interpolation and the spectator view
// are built: the game shows the authoritative state as it arrives.

#include "application/client/prediction_frame.h"

namespace application::client::internal {

void UpdateLocalPredictionFrame(ClientContext&, const GameplayInput&, float) {}
// Value-initialised, so all the figures read as zero.
IngameFrameMetrics RefreshRenderedWorld(ClientContext&) { return {}; }
void RefreshPredictedLocalPlayer(ClientContext&) {}
// Neither the pending inputs nor the predicted state passed in is touched; the caller gets a
// default record.
PredictedLocalState RebuildPredictedLocalPlayer(const core::GameState&, int, std::deque<PredictedInput>&,
                                                core::GameState&) {
    return {};
}
void UpdateRemotePredictionInterpolation(PredictionContext&, int) {}
void UpdatePredictedProjectilePresentation(PredictionContext&) {}
void AdvanceInterpolation(InterpolationState&, float) {}
void PrepareInterpolation(InterpolationState&, const core::GameState&, int, uint32_t, double, bool) {}
// Zero is the direction that asks for no change of target.
int PollSpectatorCycleDirection(ClientContext&) { return 0; }
void UpdateSpectatorView(ClientContext&, int) {}
// Null tells the caller there is no override, and the scratch vector is left unwritten.
const core::Vec2* ResolveLocalCameraTargetOverride(ClientContext&, core::Vec2&) { return nullptr; }
// An empty string stands for no hint, whatever keys or count are passed.
std::string DescribeSpectatorSwitch(const std::string&, const std::string&, int) { return {}; }

}  // namespace application::client::internal
