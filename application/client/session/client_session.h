#pragma once

#include "application/client/session/client_context.h"
#include "application/game_messages.h"

namespace application::client::internal {

// Ends the connection and returns every per-connection part of the client to
// its initial state.
void ResetClientSession(ClientContext& ctx);
// The server accepted the player into a slot.
void HandleWelcomePacket(ClientContext& ctx, const MsgWelcome& welcome);
bool IsValidSlot(int slot);

}  // namespace application::client::internal
