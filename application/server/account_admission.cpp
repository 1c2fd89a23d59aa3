/*
 * Runs the account handshake that decides whether a connected peer gets a seat. BeginPeerAdmission
 * opens a pending record, the hello is answered with a challenge, and the proof is handed to the
 * admission service. PollAdmissions later collects the replies and refuses peers whose time ran
 * out. The flags in the record enforce that order, and its request id links a reply to its peer.
 * Refusals go through RejectAccountPeer, which also drops the record.
 */
#include "application/server/account_admission.h"

#include <variant>
#include <vector>

#include "application/accounts/display_name.h"
#include "application/server/join.h"
#include "application/server/message_dispatch.h"
#include "application/server/player_identities.h"
#include "application/server/server_runtime_state.h"

namespace application::server::internal {
namespace {

constexpr char kMatchJoinScope[] = "match:join";

// The pointer dies with the entry. RejectAccountPeer erases it, so callers must return right after
// refusing.
PendingAdmission* FindPending(ServerRuntimeState& state, uint32_t peer) {
    const auto it = state.pending_admissions.find(peer);
    return it == state.pending_admissions.end() ? nullptr : &it->second;
}

// A managed match seats only tickets issued for this server and this very match.
bool BindingFitsManagedMatch(const ServerRuntimeState& state, const AdmissionReply& reply) {
    if (!reply.binding || !state.managed_match.prepared) return false;
    const AdmissionBinding& binding = *reply.binding;
    const ManagedAllocation& allocation = state.managed_match.allocation;
    return binding.serverId == state.options.server_id && binding.instanceId == state.options.server_id &&
           binding.matchId == allocation.matchId && binding.allocationId == allocation.allocationId &&
           binding.scope == kMatchJoinScope;
}

}  // namespace

void LogCredentialRefusal(ServerRuntimeState& state) {
    state.logger.Error(
        "[Server] The account service refused this server's credential; check ZELMORAN_GAME_SERVER_ID and "
        "ZELMORAN_GAME_SERVER_SECRET.");
}

void BeginPeerAdmission(ServerRuntimeState& state, uint32_t peer) {
    if (state.admission == nullptr) {
        // Without an admission service a peer is refused only when accounts are required;
        // otherwise it is left as it is, with no pending record.
        if (state.options.require_accounts) RejectAccountPeer(state, peer, JoinDeniedReason::AccountsRequired);
        return;
    }
    // A peer that still held an admission starts over and is not counted against itself.
    state.pending_admissions.erase(peer);
    if (state.pending_admissions.size() >= kMaxPendingAdmissions) {
        RejectAccountPeer(state, peer, JoinDeniedReason::AccountsRequired);
        return;
    }
    PendingAdmission admission;
    // A new id for each attempt: a late reply to an earlier attempt of the same peer then matches
    // nothing.
    admission.request_id = ++state.request_sequence;
    // One deadline covers the whole handshake; neither the hello nor the proof extends it.
    admission.deadline = state.clock.NowSeconds() + kAdmissionSeconds;
    state.pending_admissions[peer] = admission;
}

void HandleAccountHello(ServerRuntimeState& state, uint32_t peer, const MsgAccountHello& hello) {
    PendingAdmission* admission = FindPending(state, peer);
    // A second hello is refused as well, so a record gets at most one challenge.
    if (admission == nullptr || state.admission == nullptr || hello.version != kAccountProtocolVersion ||
        admission->challenge_sent || state.clock.NowSeconds() >= admission->deadline) {
        RejectAccountPeer(state, peer, JoinDeniedReason::Refused);
        return;
    }
    admission->challenge_sent = true;
    const std::optional<AdmissionChallenge> challenge = state.admission->NewChallenge();
    if (!challenge) {
        // Without fresh random bytes no proof could be bound to this greeting.
        RejectAccountPeer(state, peer, JoinDeniedReason::ServiceUnavailable);
        return;
    }
    // Kept because Redeem must check the proof against the very challenge that was sent.
    admission->challenge = *challenge;
    MsgAccountChallenge message;
    message.version = kAccountProtocolVersion;
    message.serverId = state.options.server_id;
    message.challenge = *challenge;
    SendReliable(state, peer, NetworkMessage(message));
    state.network->Flush();
}

void HandleAccountProof(ServerRuntimeState& state, uint32_t peer, const MsgAccountProof& proof) {
    PendingAdmission* admission = FindPending(state, peer);
    if (admission == nullptr || state.admission == nullptr || !admission->challenge_sent ||
        admission->proof_received || state.clock.NowSeconds() >= admission->deadline) {
        RejectAccountPeer(state, peer, JoinDeniedReason::Refused);
        return;
    }
    // Allows one proof per record, and ApplyAdmissionReply acts only on records that have this
    // set.
    admission->proof_received = true;
    admission->ticket_id = proof.ticketId;
    // The outcome is not known here; it comes back through Poll under this request id.
    state.admission->Redeem(admission->request_id, proof, admission->challenge);
}

void PollAdmissions(ServerRuntimeState& state) {
    if (state.admission == nullptr) return;
    // Limits the work of one call; replies beyond the limit wait for the next.
    for (int i = 0; i < kMaxAdmissionRepliesPerTick; ++i) {
        std::optional<AdmissionResult> result = state.admission->Poll();
        if (!result) break;
        if (const AdmissionReply* reply = std::get_if<AdmissionReply>(&*result)) {
            ApplyAdmissionReply(state, *reply);
        } else {
            ApplyPlayerCheck(state, std::get<StatusReply>(*result));
        }
    }
    const double now = state.clock.NowSeconds();
    // Collected first because RejectAccountPeer erases from the map that is being walked.
    std::vector<uint32_t> expired;
    for (const auto& [peer, admission] : state.pending_admissions) {
        if (admission.deadline <= now) expired.push_back(peer);
    }
    for (uint32_t peer : expired) RejectAccountPeer(state, peer, JoinDeniedReason::Refused);
    PollPlayerChecks(state);
}

void ApplyAdmissionReply(ServerRuntimeState& state, const AdmissionReply& reply) {
    // Comes before the lookup, so the operator is told even when the peer has already gone.
    if (reply.credentialRejected) LogCredentialRefusal(state);
    auto it = state.pending_admissions.begin();
    while (it != state.pending_admissions.end() && it->second.request_id != reply.requestId) ++it;
    // No match means that the record was dropped or replaced in the meantime, so the reply is
    // ignored.
    if (it == state.pending_admissions.end()) return;
    const uint32_t peer = it->first;
    // A copy, since the entry is erased before its ticket and request ids are used below.
    const PendingAdmission admission = it->second;
    // An expired admission is left to the deadline walk, which refuses it.
    if (!admission.proof_received || state.clock.NowSeconds() >= admission.deadline) return;

    // An allowed reply alone is not enough: the profile also needs an id and a valid display name.
    const bool admitted = reply.allowed && !reply.profile.id.empty() &&
                          accounts::IsValidDisplayName(reply.profile.displayName);
    if (!admitted) {
        // Lets the peer tell an outage of the service from a real refusal.
        const bool unavailable = reply.error == kServiceUnavailable;
        RejectAccountPeer(state, peer, unavailable ? JoinDeniedReason::ServiceUnavailable : JoinDeniedReason::Refused);
        return;
    }
    state.pending_admissions.erase(it);
    // Only managed servers look at the binding; a reply without one is refused there.
    if (state.options.managed != nullptr && !BindingFitsManagedMatch(state, reply)) {
        RejectAccountPeer(state, peer, JoinDeniedReason::Refused);
        return;
    }
    AdmitAccountPlayer(state, peer, reply.profile);
    const auto seat = state.players_by_peer.find(peer);
    // Players_by_peer shows whether seating worked; without a seat there is no slot to store an
    // identity in.
    if (seat == state.players_by_peer.end()) return;
    PeerIdentity identity;
    identity.profile = reply.profile;
    identity.ticket_id = admission.ticket_id;
    identity.request_id = admission.request_id;
    identity.confirmed_at = state.clock.NowSeconds();
    identity.owned_items = reply.cosmeticItems;
    // Must be filled in before PublishIdentities, which follows.
    state.identities[static_cast<size_t>(seat->second)] = std::move(identity);
    PublishIdentities(state, peer);
    state.network->Flush();
}

void RejectAccountPeer(ServerRuntimeState& state, uint32_t peer, JoinDeniedReason reason) {
    MsgJoinDenied denied;
    denied.reason = reason;
    // The reason is sent before the disconnect, while the peer is still connected.
    SendReliable(state, peer, NetworkMessage(denied));
    state.network->SetPeerAdmitted(peer, false);
    state.network->DisconnectPeer(peer);
    state.network->Flush();
    // Does nothing when the peer has no record, as after an accepted reply whose binding did not
    // fit.
    state.pending_admissions.erase(peer);
}

}  // namespace application::server::internal
