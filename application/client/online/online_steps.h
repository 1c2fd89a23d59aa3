#pragma once

// The small steps that carry the account and matchmaking states into the
// connection, called by the matchmaking, cosmetics and development-server
// steps of the frame.

#include <optional>

#include "application/client/session/client_context.h"
#include "application/network_message.h"

namespace application::client::internal {

// The assignment the player may join now: a joinable state with an address;
// without `force`, only after the player queued here and once per allocation.
std::optional<MatchmakingAssignment> TakeMatchmakingAdmission(ClientMatchmakingState& state, bool force);

// Joins the match matchmaking assigned, unless its result is already held.
void Admit(ClientContext& ctx, bool manual);
// One reliable message to the welcoming server; true when it went out.
bool Send(ClientContext& ctx, const NetworkMessage& message);
// Asks for the development server list again; `keepList` keeps the shown one.
void Request(ClientContext& ctx, bool keepList);
// Forgets the development server request and empties its view.
void Close(ClientContext& ctx);

}  // namespace application::client::internal
