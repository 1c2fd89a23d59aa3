#pragma once

#include <cstdint>

#include "application/network_message.h"

namespace application::server::internal {

struct ServerRuntimeState;

inline constexpr float kStepSeconds = 0.02f;
// The most wall time one tick accepts: after a stall the lost time is never
// caught up, so one call runs at most three steps.
inline constexpr float kMaxTickElapsed = 0.05f;

// One turn's work: receive, let the workers catch up, run the fixed steps the
// accumulated time allows, then send one snapshot, the telemetry when due,
// and flush.
void Tick(ServerRuntimeState& state, float elapsed);

// The server figures as the telemetry message carries them.
MsgServerTelemetry BuildServerTelemetry(const ServerRuntimeState& state);

}  // namespace application::server::internal
