#pragma once

#include <cstdint>

#include "application/managed_match_messages.h"
#include "application/server/managed_event.h"

// The glue between the managed port and the running server: backend commands
// applied once per tick, the match driven once per fixed step, the players
// followed as they come, go and get ready, and the match state published to
// them. Every function returns at once on a server without a managed port.
namespace application::server::internal {

struct ServerRuntimeState;

inline constexpr uint32_t kAllPeers = 0xFFFFFFFFu;

// One event of `kind` describing the worker; `slot` is the player it
// concerns, or -1.
void EmitManaged(ServerRuntimeState& state, const char* kind, int slot);
// Hands the event to the port, or keeps it, in order, until the port takes it.
void RetainManagedEvent(ServerRuntimeState& state, const ManagedEvent& event);
// Once per tick: refused events again, then up to 32 backend commands.
void PollManaged(ServerRuntimeState& state);
// Once at start: the worker announces itself.
void ManagedReady(ServerRuntimeState& state);
// No managed match is under way.
bool ManagedMatchIdle(const ServerRuntimeState& state);

// Once per fixed step, after its physics.
void TickManaged(ServerRuntimeState& state, float dt);
// A roster player was seated; `reconnected` when its robot had been kept.
bool ManagedConnected(ServerRuntimeState& state, int slot, bool reconnected);
// True while the leaving player's robot is held for a reconnection.
bool ManagedDisconnected(ServerRuntimeState& state, int slot);
void HandleManagedClientReady(ServerRuntimeState& state, uint32_t peer, const MsgManagedClientReady& message);
// A client without managed support counts as ready with its first input.
void ManagedLegacyInputReady(ServerRuntimeState& state, int slot, uint32_t sequence);

MsgManagedMatchState BuildManagedMatchState(const ServerRuntimeState& state);
// To one peer, or to every peer for kAllPeers; unless forced only when the
// state changed or a second has passed. False when nothing could be
// published or a send failed.
bool PublishManagedMatchState(ServerRuntimeState& state, bool force, uint32_t peer);

}  // namespace application::server::internal
