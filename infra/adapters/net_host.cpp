#include "infra/adapters/net_host.h"

#include <enet/enet.h>

#include "application/network_message.h"
#include "infra/adapters/game_codec.h"
#include "infra/adapters/wire_ids.h"

namespace infra {

namespace {

constexpr uint8_t kReliableChannel = 0;
constexpr uint8_t kUnreliableChannel = 1;
constexpr uint8_t kCommandChannel = 2;

bool HasOwnChannel(uint8_t id) {
    using adapters::WireId;
    return id == adapters::Id(WireId::SessionCommand) || id == adapters::Id(WireId::TutorialCommand) ||
           id == adapters::Id(WireId::InputBatch);
}

}  // namespace

int NetInit() { return enet_initialize(); }

void NetDeinit() { enet_deinitialize(); }

NetCallbacks ToInfraCallbacks(const application::NetworkCallbacks& callbacks) {
    NetCallbacks result;
    result.connected = [callbacks](uint32_t peer) {
        if (callbacks.connected) callbacks.connected(peer);
    };
    result.disconnected = [callbacks](uint32_t peer) {
        if (callbacks.disconnected) callbacks.disconnected(peer);
    };
    result.received = [callbacks](uint32_t peer, const uint8_t* data, uint64_t size) {
        application::NetworkMessage message;
        if (adapters::DecodeNetworkMessage(data, static_cast<size_t>(size), message)) {
            if (callbacks.message) callbacks.message(peer, message, size);
        } else if (callbacks.invalidPacket) {
            callbacks.invalidPacket(peer, size);
        }
    };
    return result;
}

uint8_t ChannelFor(const ENetPeer* peer, const uint8_t* data, size_t size, bool reliable) {
    if (!reliable) return kUnreliableChannel;
    if (size > 0 && HasOwnChannel(data[0]) && peer->channelCount > 2) return kCommandChannel;
    return kReliableChannel;
}

NetHost::~NetHost() { Reset(); }

void NetHost::Reset(ENetHost* host) {
    if (host_ != nullptr && host_ != host) enet_host_destroy(host_);
    host_ = host;
}

WireTraffic NetHost::Traffic() const {
    WireTraffic traffic;
    if (host_ != nullptr) {
        traffic.sent_bytes = host_->totalSentData;
        traffic.received_bytes = host_->totalReceivedData;
    }
    return traffic;
}

bool NetHost::Send(uint32_t peerId, const uint8_t* data, uint64_t size, bool reliable) {
    if (host_ == nullptr) return false;
    enet_uint32 flags = 0;
    if (reliable) {
        flags = ENET_PACKET_FLAG_RELIABLE;
    } else if (size > 0 && data[0] == adapters::Id(adapters::WireId::SnapshotFragment)) {
        flags = ENET_PACKET_FLAG_UNSEQUENCED;
    }
    ENetPeer* target = nullptr;
    for (size_t i = 0; i < host_->peerCount; ++i) {
        ENetPeer* peer = &host_->peers[i];
        if (peer->incomingPeerID == peerId && peer->state == ENET_PEER_STATE_CONNECTED) {
            target = peer;
            break;
        }
    }
    if (target == nullptr) return false;
    ENetPacket* packet = enet_packet_create(data, static_cast<size_t>(size), flags);
    if (packet == nullptr) return false;
    if (enet_peer_send(target, ChannelFor(target, data, static_cast<size_t>(size), reliable), packet) != 0) {
        enet_packet_destroy(packet);
        return false;
    }
    return true;
}

}  // namespace infra
