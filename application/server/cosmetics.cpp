/*
 * Keeps one loadout per slot and sends it to players who have negotiated a layout version. A peer
 * must announce its version before its requests count, and version 0 in a record means it has not.
 * The stored loadout is already cut to its owner's version and filtered by ownership; it is cut
 * again for each recipient on sending.
 */
#include "application/server/cosmetics.h"

#include "application/server/cosmetic_rules.h"
#include "application/server/message_dispatch.h"
#include "application/server/server_runtime_state.h"

namespace application::server::internal {
namespace {

// The pointer refers into players_by_peer, so it is valid only while that entry exists.
const int* SeatedSlotOf(const ServerRuntimeState& state, uint32_t peer) {
    const auto seat = state.players_by_peer.find(peer);
    if (seat == state.players_by_peer.end() || seat->second < 0 || seat->second >= kSlots) return nullptr;
    return &seat->second;
}

void SendCosmetics(ServerRuntimeState& state, uint32_t peer, int slot, uint8_t version) {
    MsgPlayerCosmetics message;
    message.slot = slot;
    message.loadout = CutLoadoutToVersion(state.cosmetic_records[static_cast<size_t>(slot)].loadout, version);
    message.version = version;
    SendReliable(state, peer, NetworkMessage(message));
}

// A recipient's version comes from its own slot's record, not from the record of the slot being
// shown.
void SendToEveryNegotiatedPlayer(ServerRuntimeState& state, int slot) {
    for (const auto& [recipient, recipientSlot] : state.players_by_peer) {
        if (recipientSlot < 0 || recipientSlot >= kSlots) continue;
        const uint8_t version = state.cosmetic_records[static_cast<size_t>(recipientSlot)].version;
        if (version != 0) SendCosmetics(state, recipient, slot, version);
    }
}

}  // namespace

void HandleCosmeticCapabilities(ServerRuntimeState& state, uint32_t peer, const MsgCosmeticCapabilities& message) {
    const int* slot = SeatedSlotOf(state, peer);
    if (slot == nullptr || message.version < kMinCosmeticVersion || message.version > kMaxCosmeticVersion) return;
    CosmeticRecord& record = state.cosmetic_records[static_cast<size_t>(*slot)];
    // A version can only rise. Repeating the same one is ignored, so it does not trigger another
    // full round of loadouts.
    if (record.version >= message.version) return;
    record.version = message.version;
    for (const auto& [seated, seatedPeer] : state.peers_by_slot) {
        if (seated >= 0 && seated < kSlots) SendCosmetics(state, peer, seated, message.version);
    }
    state.network->Flush();
}

void HandleCosmeticRequest(ServerRuntimeState& state, uint32_t peer, const MsgCosmeticRequest& message) {
    const int* slot = SeatedSlotOf(state, peer);
    if (slot == nullptr || !IsLoadoutInRange(message.loadout)) return;
    CosmeticRecord& record = state.cosmetic_records[static_cast<size_t>(*slot)];
    // The request must use exactly the negotiated version, not merely a lower one.
    if (record.version == 0 || record.version != message.version) return;

    CosmeticLoadout loadout = CutLoadoutToVersion(message.loadout, record.version);
    const std::optional<PeerIdentity>& identity = state.identities[static_cast<size_t>(*slot)];
    // Ownership is settled in three ways: a signed-in player keeps owned items, a player without
    // an identity keeps none when host_token is empty, and with a host_token set the loadout stays
    // as requested.
    if (identity) {
        loadout = KeepOwnedItems(loadout, identity->owned_items);
    } else if (state.options.host_token.empty()) {
        // Paid items are an account's right: off a local session, a player
        // nobody signed in owns none of them.
        loadout = KeepOwnedItems(loadout, {});
    }
    // Compared after filtering, so a request that changes nothing in effect does not use up the
    // change interval.
    if (loadout == record.loadout) return;

    const double now = state.clock.NowSeconds();
    // A change that comes too soon is dropped, not queued. After one accepted at 10.0, a request
    // at 10.1 is lost and one at 10.25 passes.
    if (record.next_change_time > now) return;
    record.next_change_time = now + kCosmeticChangeSeconds;
    record.loadout = loadout;
    SendToEveryNegotiatedPlayer(state, *slot);
    state.network->Flush();
}

void ClearPlayerCosmetics(ServerRuntimeState& state, int slot) {
    if (slot < 0 || slot >= kSlots) return;
    // This also sets the version back to 0, so the slot's own peer is skipped by the send below
    // and must negotiate again.
    state.cosmetic_records[static_cast<size_t>(slot)] = CosmeticRecord{};
    SendToEveryNegotiatedPlayer(state, slot);
    state.network->Flush();
}

}  // namespace application::server::internal
