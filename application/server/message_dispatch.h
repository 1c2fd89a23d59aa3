#pragma once

// The server's receive side and the birth and death of a peer.

#include <cstdint>

#include "application/network_message.h"

namespace application::server::internal {

struct ServerRuntimeState;

// Fills the state's network callbacks; each captures only the state.
void SetupCallbacks(ServerRuntimeState& state);
// Routes one decoded client message to the handler of its kind.
void HandleMessageReceived(ServerRuntimeState& state, uint32_t peer, const NetworkMessage& message, uint64_t bytes);
// One reliable message to one peer; true when the port queued it.
bool SendReliable(ServerRuntimeState& state, uint32_t peer, const NetworkMessage& message);
void HandlePeerConnected(ServerRuntimeState& state, uint32_t peer);
// Harmless when repeated: a peer the server dropped itself comes back here
// when the port reports the disconnection.
void HandlePeerDisconnected(ServerRuntimeState& state, uint32_t peer);

}  // namespace application::server::internal
