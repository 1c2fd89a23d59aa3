#pragma once

#include <cstdint>

#include "application/client/session/client_context.h"
#include "application/snapshot_messages.h"

namespace application::client::internal {

void HandleSnapshotPacket(ClientContext& ctx, const MsgSnapshot& snapshot);
// Snapshot counts and the smoothed interval and jitter; the tick is not used.
void RecordClientSnapshot(ClientSessionState& session, uint32_t tick, bool stale, double now);
void ApplySnapshot(core::GameState& state, const MsgSnapshot& snapshot);

}  // namespace application::client::internal
