#pragma once

// Snapshot histories, the render clock and the rendered state built from the
// authoritative state, the histories and the predictions.

#include <array>
#include <cstdint>

#include "application/client/prediction/interpolation_state.h"
#include "application/client/prediction/prediction_state.h"
#include "core/game_state.h"

namespace application::client::internal {

// 0: new authoritative data since the last rendered frame; 1: presentation only.
using RenderStateSyncMode = uint8_t;
inline constexpr RenderStateSyncMode kFullRenderSync = 0;
inline constexpr RenderStateSyncMode kPresentationOnly = 1;

// Folds one snapshot interval into the smoothed interval; returns the new delay.
float ObserveSnapshotInterpolationDelay(InterpolationState& state, float observedInterval);
void PrepareInterpolation(InterpolationState& state, const core::GameState& authoritative, int localPlayerId,
                          uint32_t snapshotTick, double now, bool delayMode);
void AdvanceInterpolation(InterpolationState& state, float dt);

void PushHistorySample(TimedVec2History& history, uint32_t tick, core::Vec2 value);
bool TrySampleHistory(const TimedVec2History& history, double tick, core::Vec2& out);
// The signature of a hook rope's portal crossings; 0 without crossings.
uint32_t HookPathSignature(const core::HookPortalPath& path);

void UpdatePlayerInterpolationHistories(InterpolationState& state, const core::GameState& authoritative,
                                        int localPlayerId, uint32_t tick);
void UpdateProjectileFlights(InterpolationState& state, const core::GameState& authoritative, uint32_t tick);
void RemoveMissingRenderPlayers(core::GameWorld& rendered, const core::GameWorld& authoritative);
void SyncRenderPlayers(core::GameWorld& rendered, const core::GameWorld& authoritative);
void UpdateRemotePlayerRenderState(core::GameState& rendered, int localPlayerId, const InterpolationState& state,
                                   double renderTick, bool skipLocal);

void UpdateRenderState(core::GameState& rendered, const core::GameState& authoritative,
                       const core::GameState* predicted, const PredictedLocalState* local, int localPlayerId,
                       const InterpolationState& interpolation, RenderStateSyncMode mode,
                       const AntiPingOptions& options, const WeaponPredictionState* weapons, float dt,
                       std::array<PredictionContext::RemotePresentation, core::kMaxPlayers>* presentations,
                       const std::array<bool, core::kMaxPlayers>* remoteFlags,
                       const std::array<PredictedRemoteMotion, core::kMaxPlayers>* motions);

}  // namespace application::client::internal
