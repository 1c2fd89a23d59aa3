#pragma once

// Signed-in players: a short handshake on the game connection (greeting,
// challenge, proof), the account service's verdict drained once per tick, and
// the one way a peer is refused on that road.

#include <cstdint>

#include "application/account_messages.h"
#include "application/game_messages.h"
#include "application/server/account_admission_port.h"

namespace application::server::internal {

struct ServerRuntimeState;

inline constexpr double kAdmissionSeconds = 5.0;
inline constexpr size_t kMaxPendingAdmissions = 4;
// A burst of answers cannot stall one tick.
inline constexpr int kMaxAdmissionRepliesPerTick = 32;

// Opens the new peer's pending admission, or refuses the peer with reason 2.
void BeginPeerAdmission(ServerRuntimeState& state, uint32_t peer);
void HandleAccountHello(ServerRuntimeState& state, uint32_t peer, const MsgAccountHello& hello);
void HandleAccountProof(ServerRuntimeState& state, uint32_t peer, const MsgAccountProof& proof);
// Once per tick: the port's answers, expired admissions, then player checks.
void PollAdmissions(ServerRuntimeState& state);
void ApplyAdmissionReply(ServerRuntimeState& state, const AdmissionReply& reply);
// Refuses the peer with the reason and drops it.
void RejectAccountPeer(ServerRuntimeState& state, uint32_t peer, JoinDeniedReason reason);
// Peers learn only their reason byte; the operator is told once per answer
// that the service refuses this server itself, since otherwise every sign-in
// would fail with no trace of why.
void LogCredentialRefusal(ServerRuntimeState& state);

}  // namespace application::server::internal
