/*
 * Keeps the accounts behind the player slots confirmed by asking the admission port about them in
 * batches and dropping peers it refuses or does not confirm in time. PollPlayerChecks expires old
 * confirmations and sends a batch; ApplyPlayerCheck takes the answer and renews or drops. The two
 * share check_batch, the number of the batch in flight, and check_snapshot, which ties an answer
 * to the joins it was asked about. PublishIdentities introduces a newcomer and the seated players
 * to each other.
 */
#include "application/server/player_identities.h"

#include <vector>

#include "application/server/account_admission.h"
#include "application/server/message_dispatch.h"
#include "application/server/server_runtime_state.h"

namespace application::server::internal {
namespace {

std::optional<uint32_t> PeerOfSlot(const ServerRuntimeState& state, int slot) {
    const auto it = state.peers_by_slot.find(slot);
    if (it == state.peers_by_slot.end()) return std::nullopt;
    return it->second;
}

MsgPlayerIdentity IdentityMessage(const ServerRuntimeState& state, int slot, const PeerIdentity& identity) {
    MsgPlayerIdentity message;
    message.slot = slot;
    message.profile = identity.profile;
    message.validFromTick = state.server_tick + 1;
    return message;
}

void DropPeer(ServerRuntimeState& state, uint32_t peer, JoinDeniedReason reason) {
    RejectAccountPeer(state, peer, reason);
    HandlePeerDisconnected(state, peer);
}

}  // namespace

void PollPlayerChecks(ServerRuntimeState& state) {
    const double now = state.clock.NowSeconds();
    std::vector<uint32_t> expired;
    for (int slot = 0; slot < kSlots; ++slot) {
        const std::optional<PeerIdentity>& identity = state.identities[static_cast<size_t>(slot)];
        // An identity confirmed at 100 s still holds at 219.9 s and expires at 220 s. Peers are
        // gathered here and dropped after the scan, so a drop cannot disturb the slots still to be
        // read.
        if (!identity || now - identity->confirmed_at < kIdentityExpirySeconds) continue;
        if (const std::optional<uint32_t> peer = PeerOfSlot(state, slot)) expired.push_back(*peer);
    }
    for (uint32_t peer : expired) DropPeer(state, peer, JoinDeniedReason::ServiceUnavailable);

    // Zero marks the batch as abandoned, so a late answer to it no longer matches in
    // ApplyPlayerCheck.
    if (state.check_batch != 0 && now - state.check_batch_sent_at >= kPlayerCheckTimeoutSeconds) {
        state.check_batch = 0;
    }
    if (now < state.next_check_time || state.check_batch != 0) return;
    // Moved on even when no slot has an identity, so an empty server scans again after 30 s and
    // not on the next call.
    state.next_check_time = now + kPlayerCheckIntervalSeconds;
    state.check_snapshot.fill(0);
    std::vector<PlayerCheckRequest> requests;
    for (int slot = 0; slot < kSlots; ++slot) {
        const std::optional<PeerIdentity>& identity = state.identities[static_cast<size_t>(slot)];
        if (!identity) continue;
        requests.push_back(PlayerCheckRequest{identity->profile.id, identity->ticket_id});
        // A slot can change hands while the batch is out; the request id saved here keeps an
        // answer about the old occupant from touching the new one.
        state.check_snapshot[static_cast<size_t>(slot)] = identity->request_id;
    }
    if (requests.empty()) return;
    state.check_batch = ++state.request_sequence;
    state.check_batch_sent_at = now;
    state.admission->CheckPlayers(state.check_batch, requests);
}

void ApplyPlayerCheck(ServerRuntimeState& state, const StatusReply& reply) {
    if (reply.credentialRejected) LogCredentialRefusal(state);
    if (reply.batchId != state.check_batch) return;
    state.check_batch = 0;
    // A failed check leaves confirmed_at alone: the peers stay until a later batch succeeds or
    // their 120 s run out.
    if (!reply.success) return;
    const double now = state.clock.NowSeconds();
    for (const PlayerCheck& check : reply.players) {
        for (int slot = 0; slot < kSlots; ++slot) {
            std::optional<PeerIdentity>& identity = state.identities[static_cast<size_t>(slot)];
            if (!identity || state.check_snapshot[static_cast<size_t>(slot)] != identity->request_id) continue;
            if (identity->profile.id != check.profile.id || identity->ticket_id != check.ticketId) continue;
            const std::optional<uint32_t> peer = PeerOfSlot(state, slot);
            if (!peer) continue;
            if (!check.allowed) {
                DropPeer(state, *peer, JoinDeniedReason::Refused);
                continue;
            }
            identity->confirmed_at = now;
            if (check.profile.displayName != identity->profile.displayName) {
                identity->profile = check.profile;
                state.network->Broadcast(NetworkMessage(IdentityMessage(state, slot, *identity)), true);
                state.network->Flush();
            }
        }
    }
}

void PublishIdentities(ServerRuntimeState& state, uint32_t peer) {
    for (int slot = 0; slot < kSlots; ++slot) {
        const std::optional<PeerIdentity>& identity = state.identities[static_cast<size_t>(slot)];
        if (identity) SendReliable(state, peer, NetworkMessage(IdentityMessage(state, slot, *identity)));
    }
    // A peer without a seat has no identity of its own to announce, so it just receives the
    // others.
    const auto seat = state.players_by_peer.find(peer);
    if (seat == state.players_by_peer.end()) return;
    const std::optional<PeerIdentity>& own = state.identities[static_cast<size_t>(seat->second)];
    if (own) state.network->Broadcast(NetworkMessage(IdentityMessage(state, seat->second, *own)), true);
}

}  // namespace application::server::internal
