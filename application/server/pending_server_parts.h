#pragma once

// Stand-ins for server parts that come with later work: the managed match. Each
// keeps an unmanaged server working; each moves to its own file, with its real
// behaviour, when it is built.

#include <cstdint>

#include "application/network_message.h"
// Built: the handlers that used to stand in here.
#include "application/server/session_commands.h"

namespace application::server::internal {

struct ServerRuntimeState;

// The managed match. Stand-ins: no managed match ever runs.
void HandleManagedClientReady(ServerRuntimeState& state, uint32_t peer, const MsgManagedClientReady& message);
// True while the leaving player's robot is held for a reconnection.
bool ManagedDisconnected(ServerRuntimeState& state, int slot);
void ManagedConnected(ServerRuntimeState& state, int slot, bool reconnecting);
void ManagedLegacyInputReady(ServerRuntimeState& state, int slot, uint32_t sequence);
// To one peer, or to every peer for kAllPeers; only a change unless forced.
void PublishManagedMatchState(ServerRuntimeState& state, bool force, uint32_t peer);
// No managed match is under way.
bool ManagedMatchIdle(const ServerRuntimeState& state);
void PollManaged(ServerRuntimeState& state);
void TickManaged(ServerRuntimeState& state, float dt);
void ManagedReady(ServerRuntimeState& state);

inline constexpr uint32_t kAllPeers = 0xFFFFFFFFu;

}  // namespace application::server::internal
