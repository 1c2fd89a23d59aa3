#pragma once

// What each player's client sends as input, and the one input per slot that
// every fixed step takes from it.

#include <cstdint>

#include "application/network_message.h"

namespace application::server::internal {

struct ServerRuntimeState;

inline constexpr size_t kMaxBufferedLegacyRuns = 8;

void HandleCapabilities(ServerRuntimeState& state, uint32_t peer, const MsgNetworkCapabilities& message);
// A single input of the legacy path.
void HandleInputMessage(ServerRuntimeState& state, uint32_t peer, const MsgInput& message);
// A batch of the stream path; any failed check drops it whole.
void HandleInputBatch(ServerRuntimeState& state, uint32_t peer, const MsgInputBatch& message);
// The stream path's input for the step of `tick`; false when the slot is not
// primed and takes the legacy path instead.
bool PrepareStreamInput(ServerRuntimeState& state, int slot, uint32_t tick);
// The legacy path: the next buffered input, else the current one again.
void PrepareLegacyInput(ServerRuntimeState& state, int slot, uint32_t tick);
// Every timeline starts over; the announced capabilities stay.
void ResetInputStreams(ServerRuntimeState& state);
// Forgets everything the slot's player sent.
void ResetSlotInput(ServerRuntimeState& state, int slot);

}  // namespace application::server::internal
