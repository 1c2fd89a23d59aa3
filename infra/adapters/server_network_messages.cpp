/*
 * Turns application messages into packets for one peer, a list of peers or a broadcast, choosing
 * the route by message type. Fragmented snapshots are cut into the shared member fragments_ once
 * per call and each piece leaves as its own packet; a map may go to the transfer instead; the rest
 * is encoded as a single packet. SendMany returns a total over its recipients, while the snapshot
 * and map branches of Broadcast divide such a total back to a figure per recipient.
 */
#include <cstdio>

#include "infra/adapters/game_codec.h"
#include "infra/adapters/server_network_adapter.h"
#include "infra/adapters/snapshot_fragments.h"

namespace infra::adapters {
namespace {

// Snapshots in these netcode versions travel only as fragments.
bool IsFragmentedSnapshot(const application::NetworkMessage& message) {
    const auto* snapshot = std::get_if<application::MsgSnapshot>(&message);
    if (snapshot == nullptr) return false;
    // Versions 3, 5, 6, 7 and 8 qualify. Version 4 does not and takes the single-packet route.
    const uint16_t v = snapshot->netcodeVersion;
    return v == 3 || (v >= 5 && v <= 8);
}

}  // namespace

// A snapshot over its size limit would otherwise be dropped on every tick
// and freeze its recipients: they get what fits instead, and the first such
// cut is logged.
bool ServerNetworkAdapter::EncodeFragments(const application::NetworkMessage& message) {
    // std::get throws for another message type, so callers ask IsFragmentedSnapshot first.
    const auto& snapshot = std::get<application::MsgSnapshot>(message);
    bool trimmed = false;
    const bool cut = FitSnapshotFragments(snapshot, fragments_, trimmed);
    // A trimmed snapshot still returns true and is sent; a false cut is what stops the send. The
    // flag is set along with the first line, so later cuts pass silently.
    if ((trimmed || !cut) && !reported_oversized_snapshot_) {
        reported_oversized_snapshot_ = true;
        std::fprintf(stderr,
                     "[Server] Snapshot of tick %u exceeds the size limit of netcode version %u; %s.\n",
                     static_cast<unsigned>(snapshot.tick), static_cast<unsigned>(snapshot.netcodeVersion),
                     cut ? "explosions and projectiles that do not fit are left out" : "it cannot be sent");
        std::fflush(stderr);
    }
    return cut;
}

void ServerNetworkAdapter::Poll(int timeoutMs, const application::NetworkCallbacks& callbacks) {
    PollPackets(timeoutMs, infra::ToInfraCallbacks(callbacks));
}

uint64_t ServerNetworkAdapter::Send(uint32_t peer, const application::NetworkMessage& message, bool reliable) {
    if (const auto* map = std::get_if<application::MsgMapData>(&message); map != nullptr && SupportsContent(peer)) {
        // The transfer offers the map, or sends it inline itself, from a later Poll.
        transfer_->Queue(peer, map->document);
        // Nothing has been sent yet, so there is no byte count to give; 1 keeps a queued map apart
        // from the 0 of a failed send.
        return 1;
    }
    if (IsFragmentedSnapshot(message)) {
        uint64_t total = 0;
        if (!EncodeFragments(message)) return 0;
        for (size_t i = 0; i < fragments_.count; ++i) total += SendPacket(peer, fragments_.fragments[i], reliable);
        return total;
    }
    return SendPacket(peer, EncodeNetworkMessage(message), reliable);
}

uint64_t ServerNetworkAdapter::SendMany(const std::vector<uint32_t>& peers, const application::NetworkMessage& message,
                                        bool reliable) {
    if (peers.empty()) return 0;
    // Whether the transfer applies depends on the peer, so a map cannot share one encoding here
    // and goes through Send for each.
    if (std::holds_alternative<application::MsgMapData>(message)) {
        uint64_t total = 0;
        for (const uint32_t peer : peers) total += Send(peer, message, reliable);
        return total;
    }
    if (IsFragmentedSnapshot(message)) {
        if (!EncodeFragments(message)) return 0;
        uint64_t total = 0;
        for (size_t i = 0; i < fragments_.count; ++i) {
            const std::vector<uint8_t>& fragment = fragments_.fragments[i];
            host_.SendShared(peers, fragment.data(), fragment.size(), reliable);
            // Fragments of 1000 and 400 bytes to 3 peers add 3000 + 1200 = 4200; Broadcast divides
            // that by 3 and returns 1400.
            total += fragment.size() * peers.size();
        }
        return total;
    }
    const std::vector<uint8_t> bytes = EncodeNetworkMessage(message);
    if (bytes.empty()) return 0;
    for (const uint32_t peer : peers) SendPacket(peer, bytes, reliable);
    return bytes.size() * peers.size();
}

uint64_t ServerNetworkAdapter::Broadcast(const application::NetworkMessage& message, bool reliable) {
    if (IsFragmentedSnapshot(message)) {
        std::vector<uint32_t> recipients;
        for (const uint32_t peer : ConnectedPeers()) {
            if (!restrict_broadcast_ || admitted_.count(peer)) recipients.push_back(peer);
        }
        // Also keeps the division below from dividing by zero.
        if (recipients.empty()) return 0;
        return SendMany(recipients, message, reliable) / recipients.size();
    }
    // Without a transfer the map falls through to BroadcastPacket like an ordinary message.
    if (transfer_ && std::holds_alternative<application::MsgMapData>(message)) {
        // Each recipient is decided on its own: some take the map through the transfer.
        uint64_t total = 0;
        uint64_t recipients = 0;
        for (const uint32_t peer : ConnectedPeers()) {
            if (restrict_broadcast_ && !admitted_.count(peer)) continue;
            total += Send(peer, message, reliable);
            ++recipients;
        }
        // A whole-number mean: results of 1 and 5000 from two peers give 5001 / 2 = 2500.
        return recipients == 0 ? 0 : total / recipients;
    }
    return BroadcastPacket(EncodeNetworkMessage(message), reliable);
}

}  // namespace infra::adapters
