#pragma once

// Emotes and typing indicators: negotiated per slot, rate-limited, relayed to
// the players whose version can show them.

#include <cstdint>

#include "application/expression_messages.h"

namespace application::server::internal {

struct ServerRuntimeState;

// Records the peer's expression version and sends it the expressions in progress.
void HandleExpressionCapabilities(ServerRuntimeState& state, uint32_t peer, const MsgExpressionCapabilities& message);
// Starts an emote, or starts or stops the typing indicator, for the sender.
void HandleExpressionRequest(ServerRuntimeState& state, uint32_t peer, const MsgExpressionRequest& message);
// Once per tick: ends what expired and clears players that cannot show anything.
void RefreshPlayerExpressions(ServerRuntimeState& state);
// Ends every expression of the slot and tells every player; its negotiation stays.
void ClearPlayerExpressions(ServerRuntimeState& state, int slot);

}  // namespace application::server::internal
