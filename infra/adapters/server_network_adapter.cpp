#include "infra/adapters/server_network_adapter.h"

#include <enet/enet.h>

#include <algorithm>

namespace infra::adapters {
namespace {

constexpr int kMaxSocketWaitMs = 20;

bool UsesSessionChannel(const ENetPeer* peer, uint8_t wireId) {
    return peer->channelCount > 2 && (wireId == 9 || wireId == 12 || wireId == 21);
}

enet_uint8 ChannelFor(const ENetPeer* peer, const std::vector<uint8_t>& bytes, bool reliable) {
    if (!reliable) {
        return 1;
    }
    return UsesSessionChannel(peer, bytes[0]) ? 2 : 0;
}

ENetPacket* MakePacket(const std::vector<uint8_t>& bytes, bool reliable) {
    enet_uint32 flags = 0;
    if (reliable) {
        flags = ENET_PACKET_FLAG_RELIABLE;
    } else if (bytes[0] == 30) {
        // Snapshot fragments are independent; the client reorders them itself.
        flags = ENET_PACKET_FLAG_UNSEQUENCED;
    }
    return enet_packet_create(bytes.data(), bytes.size(), flags);
}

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

// The one road of single packets: dropped without report when there is no
// such peer or ENet refuses it.
void SendToPeer(ENetHost* host, uint32_t id, const std::vector<uint8_t>& bytes, bool reliable) {
    ENetPeer* peer = ConnectedPeer(host, id);
    if (peer == nullptr || bytes.empty()) {
        return;
    }
    ENetPacket* packet = MakePacket(bytes, reliable);
    if (packet == nullptr) {
        return;
    }
    if (enet_peer_send(peer, ChannelFor(peer, bytes, reliable), packet) != 0) {
        enet_packet_destroy(packet);
    }
}

}  // namespace

ServerNetworkAdapter::ServerNetworkAdapter() = default;

ServerNetworkAdapter::~ServerNetworkAdapter() { Shutdown(); }

bool ServerNetworkAdapter::InitServer(uint16_t port, int peerLimit) { return Init(port, peerLimit, false); }

bool ServerNetworkAdapter::InitLocalServer(uint16_t port, int peerLimit) { return Init(port, peerLimit, true); }

bool ServerNetworkAdapter::Init(uint16_t port, int peerLimit, bool loopback) {
    ReleaseHost();
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    if (loopback && enet_address_set_host_ip(&address, "127.0.0.1") != 0) {
        return false;
    }
    address.port = port;
    host_ = enet_host_create(&address, static_cast<size_t>(std::max(peerLimit, 1)), 3, 0, 0);
    if (host_ == nullptr) {
        return false;
    }
    host_->maximumPacketSize = max_incoming_packet_;
    host_->maximumWaitingData = kMaxWaitingDataBytes;
    enet_host_compress_with_range_coder(host_);
    return true;
}

void ServerNetworkAdapter::ReleaseHost() {
    if (host_ != nullptr) {
        enet_host_destroy(host_);
        host_ = nullptr;
    }
}

uint16_t ServerNetworkAdapter::BoundPort() const {
    if (host_ == nullptr) {
        return 0;
    }
    ENetAddress bound{};
    if (enet_socket_get_address(host_->socket, &bound) != 0) {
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
    if (host_ != nullptr) {
        host_->maximumPacketSize = max_incoming_packet_;
    }
}

bool ServerNetworkAdapter::TakesPacket(uint32_t peer, const uint8_t* data, size_t size) const {
    if (size != 0 && data[0] == kMapDataWireId) {
        return map_data_sender_ >= 0 && static_cast<uint32_t>(map_data_sender_) == peer;
    }
    return true;
}

void ServerNetworkAdapter::PollPackets(int timeoutMs, const ServerPacketCallbacks& callbacks) {
    if (host_ == nullptr) {
        return;
    }
    ENetEvent event{};
    int timeout = std::max(timeoutMs, 0);
    while (host_ != nullptr && enet_host_service(host_, &event, static_cast<enet_uint32>(timeout)) > 0) {
        timeout = 0;
        const uint32_t peer = event.peer != nullptr ? event.peer->incomingPeerID : 0;
        switch (event.type) {
            case ENET_EVENT_TYPE_CONNECT:
                connected_.insert(peer);
                if (callbacks.connected) callbacks.connected(peer);
                break;
            case ENET_EVENT_TYPE_DISCONNECT:
                connected_.erase(peer);
                if (callbacks.disconnected) callbacks.disconnected(peer);
                break;
            case ENET_EVENT_TYPE_RECEIVE:
                if (TakesPacket(peer, event.packet->data, event.packet->dataLength) && callbacks.received) {
                    callbacks.received(peer, event.packet->data, event.packet->dataLength);
                }
                enet_packet_destroy(event.packet);
                break;
            default:
                break;
        }
    }
}

uint64_t ServerNetworkAdapter::SendPacket(uint32_t peer, const std::vector<uint8_t>& bytes, bool reliable) {
    if (bytes.empty()) {
        return 0;
    }
    SendToPeer(host_, peer, bytes, reliable);
    return bytes.size();
}

uint64_t ServerNetworkAdapter::BroadcastPacket(const std::vector<uint8_t>& bytes, bool reliable) {
    if (bytes.empty()) {
        return 0;
    }
    if (restrict_broadcast_) {
        for (const uint32_t peer : admitted_) {
            SendToPeer(host_, peer, bytes, reliable);
        }
        return bytes.size();
    }
    if (host_ == nullptr) {
        return bytes.size();
    }
    // One packet shared by every recipient.
    ENetPacket* packet = MakePacket(bytes, reliable);
    if (packet == nullptr) {
        return bytes.size();
    }
    for (size_t i = 0; i < host_->peerCount; ++i) {
        ENetPeer* peer = &host_->peers[i];
        if (peer->state != ENET_PEER_STATE_CONNECTED) {
            continue;
        }
        enet_peer_send(peer, ChannelFor(peer, bytes, reliable), packet);
    }
    if (packet->referenceCount == 0) {
        enet_packet_destroy(packet);
    }
    return bytes.size();
}

void ServerNetworkAdapter::DisconnectPeer(uint32_t peer) {
    connected_.erase(peer);
    admitted_.erase(peer);
    if (ENetPeer* enetPeer = ConnectedPeer(host_, peer)) {
        enet_peer_disconnect_later(enetPeer, 0);
    }
}

void ServerNetworkAdapter::Flush() {
    if (host_ != nullptr) {
        enet_host_flush(host_);
    }
}

void ServerNetworkAdapter::Shutdown() {
    connected_.clear();
    admitted_.clear();
    ReleaseHost();
}

bool ServerNetworkAdapter::WaitForActivity(int timeoutMs) {
    if (!connected_.empty() || host_ == nullptr || host_->socket == ENET_SOCKET_NULL || timeoutMs <= 0 ||
        !enet_list_empty(&host_->dispatchQueue)) {
        return false;
    }
    enet_uint32 condition = ENET_SOCKET_WAIT_RECEIVE | ENET_SOCKET_WAIT_INTERRUPT;
    return enet_socket_wait(host_->socket, &condition,
                            static_cast<enet_uint32>(std::min(timeoutMs, kMaxSocketWaitMs))) == 0;
}

}  // namespace infra::adapters
