#pragma once

// The network callbacks and the routing of each server message to its handler.

#include "application/client/session/client_context.h"
#include "application/network_callbacks.h"

namespace application::client::internal {

void SetupCallbacks(ClientContext& ctx, NetworkCallbacks& callbacks);
void HandleNetworkMessage(ClientContext& ctx, const NetworkMessage& message, uint64_t bytes);
// The server's netcode capability offer: input batches, batch versions, managed support.
void HandleNetworkCapabilities(ClientContext& ctx, const MsgNetworkCapabilities& message);

}  // namespace application::client::internal
