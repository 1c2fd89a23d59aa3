/*
 * Connects the network's callbacks to the server's handlers. SetupCallbacks installs them; each
 * incoming message is then routed by its type to one handler, unless its peer is being closed. A
 * new peer is told the server's capabilities and starts out unadmitted. A leaving peer is cleared
 * in two stages, first what is kept per peer, then what is kept for its slot.
 */
#include "application/server/message_dispatch.h"

#include <string>
#include <type_traits>

#include "application/server/account_admission.h"
#include "application/server/chat.h"
#include "application/server/cosmetics.h"
#include "application/server/expressions.h"
#include "application/server/input_streams.h"
#include "application/server/join.h"
#include "application/server/managed_worker.h"
#include "application/server/server_runtime_state.h"
#include "application/server/session_commands.h"
#include "core/player_presence.h"

namespace application::server::internal {
namespace {

constexpr uint16_t kCapabilitySnapshotV7 = 7;
constexpr uint16_t kCapabilitySnapshotV8 = 8;
constexpr uint16_t kCapabilityManagedMatch = 4;

// A peer that already holds a slot cannot join again; its message is ignored. Where accounts are
// required, a plain join is refused before the pending admission is touched.
void HandleJoinRule(ServerRuntimeState& state, uint32_t peer, const MsgJoin& message) {
    if (state.players_by_peer.count(peer) != 0) return;
    if (state.options.require_accounts) {
        RejectAccountPeer(state, peer, JoinDeniedReason::AccountsRequired);
        return;
    }
    state.pending_admissions.erase(peer);
    HandleJoinMessage(state, peer, message);
}

void SendCapability(ServerRuntimeState& state, uint32_t peer, uint16_t value) {
    MsgNetworkCapabilities capability;
    capability.version = value;
    state.network->Send(peer, NetworkMessage(capability), true);
}

}  // namespace

// The callbacks hold a reference to state, so it must outlive them and stay at the same address.
void SetupCallbacks(ServerRuntimeState& state) {
    state.callbacks = {};
    state.callbacks.connected = [&state](uint32_t peer) { HandlePeerConnected(state, peer); };
    state.callbacks.disconnected = [&state](uint32_t peer) { HandlePeerDisconnected(state, peer); };
    state.callbacks.message = [&state](uint32_t peer, const NetworkMessage& message, uint64_t bytes) {
        HandleMessageReceived(state, peer, message, bytes);
    };
    // An undecodable datagram is ignored; the peer stays connected.
    state.callbacks.invalidPacket = [](uint32_t, uint64_t) {};
}

// Send reports failure as 0; callers such as PublishManagedMatchState depend on this to know that
// a state did not go out.
bool SendReliable(ServerRuntimeState& state, uint32_t peer, const NetworkMessage& message) {
    return state.network->Send(peer, message, true) != 0;
}

void HandleMessageReceived(ServerRuntimeState& state, uint32_t peer, const NetworkMessage& message, uint64_t) {
    // Once a peer is in closing, whatever it still sends is dropped. The entry goes away in
    // HandlePeerDisconnected.
    if (state.closing.count(peer) != 0) return;
    // The branch is chosen at compile time for each message type, so a new client message needs
    // its own branch here; without one it compiles but does nothing.
    std::visit(
        [&](const auto& m) {
            using T = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<T, MsgJoin>) {
                HandleJoinRule(state, peer, m);
            } else if constexpr (std::is_same_v<T, MsgInput>) {
                HandleInputMessage(state, peer, m);
            } else if constexpr (std::is_same_v<T, MsgMapData>) {
                HandleMapMessage(state, peer, m);
            } else if constexpr (std::is_same_v<T, MsgSessionCommand>) {
                HandleSessionCommand(state, peer, m);
            } else if constexpr (std::is_same_v<T, MsgTutorialCommand>) {
                HandleTutorialCommand(state, peer, m);
            } else if constexpr (std::is_same_v<T, MsgChatSend>) {
                HandleChatSend(state, peer, m);
            } else if constexpr (std::is_same_v<T, MsgAccountHello>) {
                HandleAccountHello(state, peer, m);
            } else if constexpr (std::is_same_v<T, MsgAccountProof>) {
                HandleAccountProof(state, peer, m);
            } else if constexpr (std::is_same_v<T, MsgNetworkCapabilities>) {
                HandleCapabilities(state, peer, m);
            } else if constexpr (std::is_same_v<T, MsgInputBatch>) {
                HandleInputBatch(state, peer, m);
            } else if constexpr (std::is_same_v<T, MsgExpressionCapabilities>) {
                HandleExpressionCapabilities(state, peer, m);
            } else if constexpr (std::is_same_v<T, MsgExpressionRequest>) {
                HandleExpressionRequest(state, peer, m);
            } else if constexpr (std::is_same_v<T, MsgManagedClientReady>) {
                HandleManagedClientReady(state, peer, m);
            } else if constexpr (std::is_same_v<T, MsgCosmeticCapabilities>) {
                HandleCosmeticCapabilities(state, peer, m);
            } else if constexpr (std::is_same_v<T, MsgCosmeticRequest>) {
                HandleCosmeticRequest(state, peer, m);
            }
            // Every other kind is the server's own to send: dropped.
        },
        message);
}

void HandlePeerConnected(ServerRuntimeState& state, uint32_t peer) {
    SendCapability(state, peer, kCapabilitySnapshotV7);
    SendCapability(state, peer, kCapabilitySnapshotV8);
    // Connecting does not admit a peer: the flag is cleared before BeginPeerAdmission runs.
    state.network->SetPeerAdmitted(peer, false);
    BeginPeerAdmission(state, peer);
    // Announced only by a server with a managed port, so other servers do not offer the managed
    // messages.
    if (state.options.managed != nullptr) {
        MsgNetworkCapabilities managed;
        managed.version = kCapabilityManagedMatch;
        SendReliable(state, peer, NetworkMessage(managed));
    }
    state.logger.Info("[Server] Peer " + std::to_string(peer) + " connected.");
}

// Runs for peers with and without a slot. The order matters: the slot is read from
// players_by_peer, so that entry is erased last.
void HandlePeerDisconnected(ServerRuntimeState& state, uint32_t peer) {
    CapabilityPeers& caps = state.capabilities;
    // The peer is still in players_by_peer for the rest of this function, but without its managed
    // capability a match state published meanwhile skips it.
    for (std::set<uint32_t>* set : {&caps.compact, &caps.version5, &caps.version6, &caps.version7, &caps.version8,
                                    &caps.managed}) {
        set->erase(peer);
    }
    state.pending_admissions.erase(peer);
    state.network->SetPeerAdmitted(peer, false);
    // An id left behind would silence a later peer that was given the same number.
    state.closing.erase(peer);
    // The sign is tested before the cast because -1, meaning no host, would become 4294967295 and
    // could match a peer id. When the host leaves, its pause ends too, so the remaining players
    // are not left stuck in it.
    if (state.host_peer >= 0 && static_cast<uint32_t>(state.host_peer) == peer) {
        SetHostPeer(state, -1);
        state.paused = false;
    }

    const auto seat = state.players_by_peer.find(peer);
    // A peer that never got a slot is done here, with its per-peer entries already cleared.
    if (seat == state.players_by_peer.end()) return;
    const int slot = seat->second;
    if (slot >= 0 && slot < kSlots) {
        // Asked before the slot is cleared, since the answer decides whether the robot stays in
        // the game. Identity, expressions, cosmetics, input and chat limits are reset either way;
        // only RemovePlayer is skipped for a held robot.
        const bool heldForReconnection = ManagedDisconnected(state, slot);
        state.identities[slot].reset();
        ClearPlayerExpressions(state, slot);
        state.expression_records[slot] = ExpressionRecord{};
        ClearPlayerCosmetics(state, slot);
        if (!heldForReconnection) core::RemovePlayer(state.game, slot);
        ResetSlotInput(state, slot);
        state.chat_limiters[slot] = ChatRateLimiter{};
    }
    // Erasing invalidates the current iterator, so the loop goes on from the one erase returns.
    for (auto it = state.peers_by_slot.begin(); it != state.peers_by_slot.end();) {
        it = it->first == slot ? state.peers_by_slot.erase(it) : std::next(it);
    }
    // This invalidates seat; the log line below uses the copy in slot.
    state.players_by_peer.erase(peer);
    state.logger.Info("[Server] Player " + std::to_string(slot) + " disconnected (peer " + std::to_string(peer) +
                      ").");
}

}  // namespace application::server::internal
