#include "infra/adapters/server_network_adapter.h"

#include <enet/enet.h>

#include <algorithm>
#include <utility>

#include "infra/adapters/game_codec.h"

namespace infra::adapters {
namespace {

constexpr int kMaxSocketWaitMs = 20;
constexpr uint8_t kInputWireId = 3;
constexpr uint8_t kInputBatchWireId = 21;

ENetPeer* ConnectedPeer(ENetHost* host, uint32_t id) {
    if (host == nullptr || id >= host->peerCount) {
        return nullptr;
    }
    ENetPeer* peer = &host->peers[id];
    if (peer->state != ENET_PEER_STATE_CONNECTED || peer->incomingPeerID != id) {
        return nullptr;
    }
    return peer;
}

// ENet holds every packet to the host's size cap, those it sends as well as
// those it takes in: kept there, the cap on client packets would stop every
// snapshot, session information and map the server sends. It is therefore
// in force only while the host receives; sends are held to the full cap.
int ServiceHost(ENetHost* host, size_t incomingCap, ENetEvent& event, int timeoutMs) {
    host->maximumPacketSize = incomingCap;
    const int serviced = enet_host_service(host, &event, static_cast<enet_uint32>(timeoutMs));
    host->maximumPacketSize = ServerNetworkAdapter::kMaxPacketBytes;
    return serviced;
}

}  // namespace

ServerNetworkAdapter::ServerNetworkAdapter(content::ServerOptions contentOptions)
    : contentOptions_(std::move(contentOptions)) {}

ServerNetworkAdapter::~ServerNetworkAdapter() { Shutdown(); }

bool ServerNetworkAdapter::InitServer(uint16_t port, int peerLimit) { return Init(port, peerLimit, false); }

bool ServerNetworkAdapter::InitLocalServer(uint16_t port, int peerLimit) { return Init(port, peerLimit, true); }

bool ServerNetworkAdapter::Init(uint16_t port, int peerLimit, bool loopback) {
    // The previous transfer (and its worker) ends only after the new one is installed.
    auto transfer = std::make_unique<content::ServerTransfer>(
        contentOptions_,
        [](const application::MapDocument& document) { return BinaryMapPacketCodec{}.BuildPacket(document); });
    std::swap(transfer_, transfer);
    transfer.reset();
    ReleaseHost();
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    if (loopback && enet_address_set_host_ip(&address, "127.0.0.1") != 0) {
        return false;
    }
    address.port = port;
    ENetHost* host = enet_host_create(&address, static_cast<size_t>(std::max(peerLimit, 1)), 3, 0, 0);
    if (host == nullptr) {
        return false;
    }
    host->maximumPacketSize = kMaxPacketBytes;
    host->maximumWaitingData = kMaxWaitingDataBytes;
    enet_host_compress_with_range_coder(host);
    host_.Reset(host);
    return true;
}

// The server never connects out, so there is no server peer to say goodbye
// to; peers of a destroyed host get no notice.
void ServerNetworkAdapter::ReleaseHost() { host_.Reset(); }

uint16_t ServerNetworkAdapter::BoundPort() const {
    if (!host_) {
        return 0;
    }
    ENetAddress bound{};
    if (enet_socket_get_address(host_.Get()->socket, &bound) != 0) {
        return 0;
    }
    return bound.port;
}

void ServerNetworkAdapter::RestrictBroadcastToAdmitted(bool restrict) { restrict_broadcast_ = restrict; }

void ServerNetworkAdapter::SetPeerAdmitted(uint32_t peer, bool admitted) {
    if (admitted) {
        admitted_.insert(peer);
    } else {
        admitted_.erase(peer);
    }
}

void ServerNetworkAdapter::SetMapDataSender(int32_t peer) { map_data_sender_ = peer; }

void ServerNetworkAdapter::LimitIncomingPacketSize(size_t bytes) {
    max_incoming_packet_ = std::min(bytes, kMaxPacketBytes);
}

bool ServerNetworkAdapter::TakesPacket(uint32_t peer, const uint8_t* data, size_t size) const {
    if (size != 0 && data[0] == kMapDataWireId) {
        return map_data_sender_ >= 0 && static_cast<uint32_t>(map_data_sender_) == peer;
    }
    return true;
}

// Inputs of a peer that still has to verify its map would steer a robot in a
// map the player cannot see yet.
bool ServerNetworkAdapter::HeldBack(uint32_t peer, const uint8_t* data, size_t size) const {
    return transfer_ && size != 0 && (data[0] == kInputWireId || data[0] == kInputBatchWireId) &&
           transfer_->AwaitingMapVerification(peer);
}

void ServerNetworkAdapter::PumpContentTransfer() {
    if (!transfer_) return;
    transfer_->Poll(
        [this](uint32_t peer, const std::vector<uint8_t>& bytes) {
            host_.Send(peer, bytes.data(), bytes.size(), true);
        },
        [this](uint32_t peer) {
            // Nothing can reach this peer, so it must not wait for a map for ever.
            connected_.erase(peer);
            admitted_.erase(peer);
            if (ENetPeer* enetPeer = ConnectedPeer(host_.Get(), peer)) {
                enet_peer_disconnect_later(enetPeer, kMapUnavailableDisconnect);
            }
        });
}

void ServerNetworkAdapter::PollPackets(int timeoutMs, const infra::NetCallbacks& callbacks) {
    ENetEvent event{};
    int timeout = std::max(timeoutMs, 0);
    while (host_ && ServiceHost(host_.Get(), max_incoming_packet_, event, timeout) > 0) {
        timeout = 0;
        const uint32_t peer = event.peer != nullptr ? event.peer->incomingPeerID : 0;
        switch (event.type) {
            case ENET_EVENT_TYPE_CONNECT:
                infra::ConfigureGameLink(event.peer);
                connected_.insert(peer);
                if (callbacks.connected) callbacks.connected(peer);
                break;
            case ENET_EVENT_TYPE_DISCONNECT:
                connected_.erase(peer);
                if (transfer_) transfer_->Disconnect(peer);
                if (callbacks.disconnected) callbacks.disconnected(peer);
                break;
            case ENET_EVENT_TYPE_RECEIVE: {
                const uint8_t* data = event.packet->data;
                const size_t size = event.packet->dataLength;
                const bool content = transfer_ && transfer_->Receive(peer, data, size);
                if (!content && !HeldBack(peer, data, size) && TakesPacket(peer, data, size) &&
                    callbacks.received) {
                    callbacks.received(peer, data, size);
                }
                enet_packet_destroy(event.packet);
                break;
            }
            default:
                break;
        }
    }
    DropSilentPeers(callbacks);
    PumpContentTransfer();
}

// ENet looks at a peer's time-out only when a reliable message to it comes
// due for another try, and the waits between tries double without end: the
// try after the link's 30 s came as late as 50 s, so a client stopped for 40 s
// (every thread of it, its network keeper too) was kept with no line on either
// side. A peer that acknowledged nothing for the time-out goes now, as ENet
// meant it to.
void ServerNetworkAdapter::DropSilentPeers(const infra::NetCallbacks& callbacks) {
    if (!host_) return;
    ENetHost* host = host_.Get();
    for (size_t i = 0; i < host->peerCount; ++i) {
        ENetPeer* enetPeer = &host->peers[i];
        if (!infra::GameLinkSilent(enetPeer, host->serviceTime)) continue;
        const uint32_t peer = enetPeer->incomingPeerID;
        // Told, in case it wakes: it then knows it was dropped.
        enet_peer_disconnect_now(enetPeer, 0);
        connected_.erase(peer);
        if (transfer_) transfer_->Disconnect(peer);
        if (callbacks.disconnected) callbacks.disconnected(peer);
    }
}

uint64_t ServerNetworkAdapter::SendPacket(uint32_t peer, const std::vector<uint8_t>& bytes, bool reliable) {
    if (bytes.empty()) {
        return 0;
    }
    host_.Send(peer, bytes.data(), bytes.size(), reliable);
    return bytes.size();
}

uint64_t ServerNetworkAdapter::BroadcastPacket(const std::vector<uint8_t>& bytes, bool reliable) {
    if (bytes.empty()) {
        return 0;
    }
    if (restrict_broadcast_) {
        for (const uint32_t peer : admitted_) {
            host_.Send(peer, bytes.data(), bytes.size(), reliable);
        }
        return bytes.size();
    }
    if (!host_) {
        return bytes.size();
    }
    // One packet shared by every recipient.
    ENetPacket* packet =
        enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (packet == nullptr) {
        return bytes.size();
    }
    ENetHost* host = host_.Get();
    for (size_t i = 0; i < host->peerCount; ++i) {
        ENetPeer* peer = &host->peers[i];
        if (peer->state != ENET_PEER_STATE_CONNECTED) {
            continue;
        }
        enet_peer_send(peer, infra::ChannelFor(peer, bytes.data(), bytes.size(), reliable), packet);
    }
    if (packet->referenceCount == 0) {
        enet_packet_destroy(packet);
    }
    return bytes.size();
}

void ServerNetworkAdapter::DisconnectPeer(uint32_t peer) {
    if (transfer_) transfer_->Disconnect(peer);
    connected_.erase(peer);
    admitted_.erase(peer);
    if (ENetPeer* enetPeer = ConnectedPeer(host_.Get(), peer)) {
        enet_peer_disconnect_later(enetPeer, 0);
    }
}

void ServerNetworkAdapter::Flush() {
    if (host_) {
        enet_host_flush(host_.Get());
    }
}

void ServerNetworkAdapter::Shutdown() {
    std::unique_ptr<content::ServerTransfer> transfer = std::move(transfer_);
    transfer.reset();
    connected_.clear();
    admitted_.clear();
    ReleaseHost();
}

bool ServerNetworkAdapter::WaitForActivity(int timeoutMs) {
    ENetHost* host = host_.Get();
    if (!connected_.empty() || host == nullptr || host->socket == ENET_SOCKET_NULL || timeoutMs <= 0 ||
        !enet_list_empty(&host->dispatchQueue)) {
        return false;
    }
    enet_uint32 condition = ENET_SOCKET_WAIT_RECEIVE | ENET_SOCKET_WAIT_INTERRUPT;
    return enet_socket_wait(host->socket, &condition,
                            static_cast<enet_uint32>(std::min(timeoutMs, kMaxSocketWaitMs))) == 0;
}

}  // namespace infra::adapters
