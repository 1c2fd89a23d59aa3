#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "application/server_network_port.h"
#include "infra/adapters/net_host.h"
#include "infra/adapters/snapshot_fragments.h"
#include "infra/content/server_transfer.h"

namespace infra::adapters {

// The dedicated server's ENet host: three channels, range-coder compression,
// peers named by their incoming id, game messages through the message codec.
// It owns the server half of the map content transfer: maps for peers that
// announced content support go through it, its packets never reach the game
// decoder, and a peer's inputs are dropped until it has verified its map.
// Everything runs on the calling thread.
class ServerNetworkAdapter final : public application::ServerNetworkPort {
public:
    // Largest packet a peer may send while the server has a local session host
    // (who may upload a whole map document).
    static constexpr size_t kMaxPacketBytes = 0x1000008;
    static constexpr size_t kMaxWaitingDataBytes = 0x2000010;
    static constexpr uint8_t kMapDataWireId = 6;
    // ENet disconnect data for a peer that no map could be sent to.
    static constexpr uint32_t kMapUnavailableDisconnect = 1;

    explicit ServerNetworkAdapter(content::ServerOptions contentOptions = {});
    ~ServerNetworkAdapter() override;
    ServerNetworkAdapter(const ServerNetworkAdapter&) = delete;
    ServerNetworkAdapter& operator=(const ServerNetworkAdapter&) = delete;

    // Binds any local address, or 127.0.0.1 for a local server; port 0 lets
    // the system choose. Replaces a previous host.
    bool InitServer(uint16_t port, int peerLimit) override;
    bool InitLocalServer(uint16_t port, int peerLimit) override;
    uint16_t BoundPort() const override;

    void RestrictBroadcastToAdmitted(bool restrict) override;
    void SetPeerAdmitted(uint32_t peer, bool admitted) override;
    // The only peer whose map-data packets are taken (-1: nobody). Others are
    // dropped by their first byte before any decoding.
    void SetMapDataSender(int32_t peer) override;
    // Caps the size of packets peers may send, on this host and later ones.
    void LimitIncomingPacketSize(size_t bytes) override;

    // Game messages: decoded packets reach the message callback, the rest the
    // invalid-packet callback.
    void Poll(int timeoutMs, const application::NetworkCallbacks& callbacks) override;
    // A map for a peer with content support is queued to the content transfer
    // (the result is then 1); everything else is encoded and sent.
    uint64_t Send(uint32_t peer, const application::NetworkMessage& message, bool reliable) override;
    // Encodes once for every peer; a snapshot's fragments are each one ENet
    // packet that all the peers share.
    uint64_t SendMany(const std::vector<uint32_t>& peers, const application::NetworkMessage& message,
                      bool reliable) override;
    // Bytes per recipient.
    uint64_t Broadcast(const application::NetworkMessage& message, bool reliable) override;

    // Services the host: waits at most once for the time-out, then drains
    // every queued event, then pumps the content transfer.
    void PollPackets(int timeoutMs, const infra::NetCallbacks& callbacks);
    // Sends one packet to one connected peer; returns its size (0 when empty).
    uint64_t SendPacket(uint32_t peer, const std::vector<uint8_t>& bytes, bool reliable);
    // Sends one packet to every connected peer, or to the admitted ones while
    // the restriction is on; returns the packet size.
    uint64_t BroadcastPacket(const std::vector<uint8_t>& bytes, bool reliable);

    // Forgets the peer and disconnects it after what is already queued for it;
    // the disconnected callback comes from a later poll.
    void DisconnectPeer(uint32_t peer) override;
    void Flush() override;
    void Shutdown() override;
    // Blocks on the socket (at most 20 ms) only while no peer is connected and
    // nothing is queued; true when it waited.
    bool WaitForActivity(int timeoutMs) override;

    const std::set<uint32_t>& ConnectedPeers() const { return connected_; }
    bool SupportsContent(uint32_t peer) const { return transfer_ && transfer_->Supports(peer); }

private:
    bool Init(uint16_t port, int peerLimit, bool loopback);
    void ReleaseHost();
    bool TakesPacket(uint32_t peer, const uint8_t* data, size_t size) const;
    // Cuts the snapshot into fragments_; false when nothing can be sent.
    bool EncodeFragments(const application::NetworkMessage& message);
    bool HeldBack(uint32_t peer, const uint8_t* data, size_t size) const;
    void PumpContentTransfer();
    void DropSilentPeers(const infra::NetCallbacks& callbacks);

    bool restrict_broadcast_ = false;
    std::set<uint32_t> admitted_;
    infra::NetHost host_;
    content::ServerOptions contentOptions_;
    std::unique_ptr<content::ServerTransfer> transfer_;
    std::set<uint32_t> connected_;
    int32_t map_data_sender_ = -1;
    size_t max_incoming_packet_ = kMaxPacketBytes;
    bool reported_oversized_snapshot_ = false;
    SnapshotFragmentBuffers fragments_;
};

}  // namespace infra::adapters
