#pragma once

// Between the welcome and the first frame of play: the map, the complete
// snapshots, the arena preparation and the priming input.

#include "application/client/session/client_context.h"
#include "application/map_data_message.h"

namespace application::client::internal {

void HandleMapMessage(ClientContext& ctx, const MsgMapData& message);
// Starts the preparation once the map and three complete snapshots are there.
void BeginInitialInputPriming(ClientContext& ctx);
// Polls the preparation and sends the priming input when it is done.
void AdvanceInitialInputPriming(ClientContext& ctx);
// Starts prediction and presentation from the authoritative state.
void PrimeGameplaySession(ClientContext& ctx);
// The local player has a position, a state, health and a hook in the world.
bool LocalPlayerComplete(const ClientSessionState& session);

}  // namespace application::client::internal
