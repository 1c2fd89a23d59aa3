#pragma once

// A match the matchmaking service runs on the connected server: the states
// the server publishes, the one ready answer, play allowed only while a
// round runs, timers that keep running between states, and after the final
// state the result page, the profile refreshes until the match is in the
// history, and the queue-again request. Game thread only; clock seconds.

#include <optional>
#include <string>

#include "application/client/session/client_context.h"
#include "application/managed_match_messages.h"

namespace application::client::internal {

// Stores `msg` when it is a newer state of the stored match (or the first)
// for `playerId` at `localSlot` in `generation`; a final result is kept.
bool ReceiveManagedMatch(ClientManagedMatchState& state, const MsgManagedMatchState& msg,
                         const std::string& playerId, uint32_t generation, int localSlot, double now);
// The view with its timers advanced by the time since the state came, at
// most 2 s: a late state never runs the clocks far ahead of the server.
ManagedMatchView ProjectManagedMatch(const ClientManagedMatchState& state, double now);
// The ready answer, once per stored match, when the server asked for it and
// the client can play.
std::optional<MsgManagedClientReady> TakeManagedReady(ClientManagedMatchState& state, bool canSend);
// A finished match is stored.
bool HasManagedResult(const ClientManagedMatchState& state);
// Outside a running round; before the first state of a managed server too.
bool ManagedGameplayBlocked(const ClientManagedMatchState& state);

}  // namespace application::client::internal
