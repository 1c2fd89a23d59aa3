#pragma once

#include <cstdint>

#include "application/client/session/client_context.h"
#include "application/game_messages.h"

namespace application::client::internal {

// Sends one input alone, or at batch level 2 the newest six as one batch.
// Returns the bytes the port reports; the caller flushes and counts.
uint64_t SendClientCommand(ClientContext& ctx, MsgInput input, bool reliable);

}  // namespace application::client::internal
