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

enet_uint32 PacketFlags(const uint8_t* data, uint64_t size, bool reliable) {
    if (reliable) return ENET_PACKET_FLAG_RELIABLE;
    if (size > 0 && data[0] == adapters::Id(adapters::WireId::SnapshotFragment)) return ENET_PACKET_FLAG_UNSEQUENCED;
    return 0;
}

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

// Measured through a relay on loopback with 50 +/- 10 ms each way: at 30 %
// loss a reliable message often needs several tries, and ENet's own rule
// (32 times the first retry time, at least 5 s) dropped most players within
// a minute. A peer is now dropped only after ENet's maximum of 30 s without
// an acknowledgement, so one that truly went away still goes within it.
constexpr enet_uint32 kTimeoutLimit = 1024;
constexpr enet_uint32 kTimeoutMinimumMs = 30000;
constexpr enet_uint32 kTimeoutMaximumMs = 30000;
// The throttle drops unreliable packets whenever the round trip rises, which
// jitter and retries alone make it do, so snapshots went missing that the
// network never lost. Throttled back to full at once and never down, every
// snapshot the server makes is sent.
constexpr enet_uint32 kThrottleIntervalMs = ENET_PEER_PACKET_THROTTLE_INTERVAL;
constexpr enet_uint32 kThrottleAcceleration = ENET_PEER_PACKET_THROTTLE_SCALE;
constexpr enet_uint32 kThrottleDeceleration = 0;

void ConfigureGameLinkTimeouts(ENetPeer* peer) {
    if (peer == nullptr) return;
    enet_peer_timeout(peer, kTimeoutLimit, kTimeoutMinimumMs, kTimeoutMaximumMs);
}

bool GameLinkSilent(const ENetPeer* peer, uint32_t now) {
    if (peer == nullptr || peer->state != ENET_PEER_STATE_CONNECTED) return false;
    // ENet's clock wraps: a difference past a day is a receipt after `now`, as ENet reads it.
    constexpr uint32_t kTimeOverflowMs = 86400000;
    const uint32_t silent = now - peer->lastReceiveTime;
    return silent < kTimeOverflowMs && silent >= kTimeoutMaximumMs;
}

void ConfigureGameLink(ENetPeer* peer) {
    if (peer == nullptr) return;
    ConfigureGameLinkTimeouts(peer);
    enet_peer_throttle_configure(peer, kThrottleIntervalMs, kThrottleAcceleration, kThrottleDeceleration);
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

ENetPeer* NetHost::ConnectedPeer(uint32_t peerId) const {
    if (host_ == nullptr) return nullptr;
    // A peer's incoming id is its place in the host's array; look there first.
    if (peerId < host_->peerCount) {
        ENetPeer* peer = &host_->peers[peerId];
        if (peer->incomingPeerID == peerId) return peer->state == ENET_PEER_STATE_CONNECTED ? peer : nullptr;
    }
    for (size_t i = 0; i < host_->peerCount; ++i) {
        ENetPeer* peer = &host_->peers[i];
        if (peer->incomingPeerID == peerId && peer->state == ENET_PEER_STATE_CONNECTED) return peer;
    }
    return nullptr;
}

size_t NetHost::SendShared(const std::vector<uint32_t>& peerIds, const uint8_t* data, uint64_t size, bool reliable) {
    if (host_ == nullptr || peerIds.empty()) return 0;
    ENetPacket* packet = enet_packet_create(data, static_cast<size_t>(size), PacketFlags(data, size, reliable));
    if (packet == nullptr) return 0;
    size_t queued = 0;
    for (const uint32_t peerId : peerIds) {
        ENetPeer* target = ConnectedPeer(peerId);
        if (target == nullptr) continue;
        // Each queued command holds a reference; a refused send takes none.
        if (enet_peer_send(target, ChannelFor(target, data, static_cast<size_t>(size), reliable), packet) == 0) ++queued;
    }
    if (packet->referenceCount == 0) enet_packet_destroy(packet);
    return queued;
}

bool NetHost::Send(uint32_t peerId, const uint8_t* data, uint64_t size, bool reliable) {
    ENetPeer* target = ConnectedPeer(peerId);
    if (target == nullptr) return false;
    ENetPacket* packet = enet_packet_create(data, static_cast<size_t>(size), PacketFlags(data, size, reliable));
    if (packet == nullptr) return false;
    if (enet_peer_send(target, ChannelFor(target, data, static_cast<size_t>(size), reliable), packet) != 0) {
        enet_packet_destroy(packet);
        return false;
    }
    return true;
}

}  // namespace infra
