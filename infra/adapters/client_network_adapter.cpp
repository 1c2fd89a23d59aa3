#include "infra/adapters/client_network_adapter.h"

#include <enet/enet.h>

#include <utility>
#include <variant>

#include "infra/adapters/game_codec.h"
#include "infra/adapters/wire_ids.h"

namespace infra::adapters {

namespace {

// Announced on connecting: the client takes maps through the content
// transfer (1) and confirms each one it assembled (2).
constexpr uint8_t kContentCapabilities[2][2] = {{Id(WireId::ContentCapability), 1},
                                                {Id(WireId::ContentCapability), 2}};

}  // namespace

ClientNetworkAdapter::ClientNetworkAdapter(content::ClientOptions options) {
    if (!options.directory.empty()) {
        transfer_ = std::make_unique<content::ClientTransfer>(std::move(options));
    }
}

ClientNetworkAdapter::~ClientNetworkAdapter() {
    assembler_.Reset();
    transfer_.reset();
    Disconnect();
    host_.Reset();
}

bool ClientNetworkAdapter::ServerConnected() const {
    return host_ && server_ != nullptr && server_->state == ENET_PEER_STATE_CONNECTED;
}

void ClientNetworkAdapter::Disconnect() {
    if (ServerConnected()) {
        enet_peer_disconnect(server_, 0);
        enet_host_flush(host_.Get());
    }
    server_ = nullptr;
}

void ClientNetworkAdapter::Forget() {
    assembler_.Reset();
    if (transfer_) transfer_->Cancel();
}

bool ClientNetworkAdapter::InitClient(const std::string& host, uint16_t port) {
    Forget();
    sessionMapGeneration_ = 0;
    Disconnect();
    host_.Reset();

    ENetHost* created = enet_host_create(nullptr, 1, kChannels, 0, 0);
    if (created == nullptr) return false;
    created->maximumPacketSize = kMaxPacketBytes;
    created->maximumWaitingData = kMaxWaitingDataBytes;
    enet_host_compress_with_range_coder(created);

    ENetAddress address{};
    if (enet_address_set_host(&address, host.c_str()) != 0) {
        enet_host_destroy(created);
        return false;
    }
    address.port = port;
    host_.Reset(created);
    server_ = enet_host_connect(created, &address, kChannels, 0);
    infra::ConfigureGameLinkTimeouts(server_);
    return server_ != nullptr;
}

std::optional<uint32_t> ClientNetworkAdapter::RoundTripTimeMs() const {
    if (!ServerConnected() || server_->lastReceiveTime == 0) return std::nullopt;
    return server_->roundTripTime;
}

application::MapTransferProgress ClientNetworkAdapter::LoadingProgress() const {
    return transfer_ ? transfer_->Progress() : application::MapTransferProgress{};
}

void ClientNetworkAdapter::Poll(int timeoutMs, const application::NetworkCallbacks& callbacks) {
    bool first = true;
    // A callback may shut the transport down, so the host is looked up anew
    // before every service call.
    while (host_) {
        ENetEvent event{};
        const int serviced =
            enet_host_service(host_.Get(), &event, first ? static_cast<enet_uint32>(timeoutMs) : 0);
        first = false;
        if (serviced <= 0) break;
        const uint32_t peer = event.peer != nullptr ? event.peer->incomingPeerID : 0;
        switch (event.type) {
            case ENET_EVENT_TYPE_CONNECT: HandleConnect(peer, callbacks); break;
            case ENET_EVENT_TYPE_DISCONNECT: HandleDisconnect(peer, callbacks); break;
            case ENET_EVENT_TYPE_RECEIVE:
                HandleReceive(peer, event.packet->data, event.packet->dataLength, callbacks);
                enet_packet_destroy(event.packet);
                break;
            case ENET_EVENT_TYPE_NONE: break;
        }
    }
    PollTransfer(callbacks);
}

void ClientNetworkAdapter::PollTransfer(const application::NetworkCallbacks& callbacks) {
    if (!transfer_) return;
    bool sent = false;
    std::optional<application::MapDocument> document =
        transfer_->Poll([this, &sent](uint32_t, std::vector<uint8_t> bytes) {
            sent = true;
            SendRawToServer(bytes.data(), bytes.size(), true);
        });
    if (document && callbacks.message) {
        const uint64_t bytes = transfer_->Progress().received_bytes;
        application::MsgMapData mapData;
        mapData.document = std::move(*document);
        const application::NetworkMessage message = std::move(mapData);
        callbacks.message(0, message, bytes);
    }
    if (sent && host_) enet_host_flush(host_.Get());
}

void ClientNetworkAdapter::HandleConnect(uint32_t peer, const application::NetworkCallbacks& callbacks) {
    infra::ConfigureGameLink(server_);
    if (transfer_) {
        for (const auto& capability : kContentCapabilities) {
            host_.Send(peer, capability, sizeof capability, true);
        }
    }
    if (callbacks.connected) callbacks.connected(peer);
}

void ClientNetworkAdapter::HandleDisconnect(uint32_t peer,
                                            const application::NetworkCallbacks& callbacks) {
    Forget();
    if (callbacks.disconnected) callbacks.disconnected(peer);
}

void ClientNetworkAdapter::HandleReceive(uint32_t peer, const uint8_t* data, size_t size,
                                         const application::NetworkCallbacks& callbacks) {
    if (size > 0 && data[0] == Id(WireId::SnapshotFragment)) {
        application::MsgSnapshot snapshot;
        switch (assembler_.Accept(data, size, SnapshotAssembler::Clock::now(), snapshot)) {
            case AssemblyOutcome::Complete:
                if (callbacks.message) {
                    const application::NetworkMessage message = snapshot;
                    callbacks.message(peer, message, size);
                }
                break;
            case AssemblyOutcome::Refused:
                if (callbacks.invalidPacket) callbacks.invalidPacket(peer, size);
                break;
            case AssemblyOutcome::Incomplete:
            case AssemblyOutcome::Dropped: break;
        }
        return;
    }
    if (transfer_ && transfer_->Receive(data, size)) return;

    application::NetworkMessage message;
    if (!DecodeNetworkMessage(data, size, message)) {
        if (callbacks.invalidPacket) callbacks.invalidPacket(peer, size);
        return;
    }
    if (transfer_) {
        if (const auto* info = std::get_if<application::MsgSessionInfo>(&message)) {
            if (sessionMapGeneration_ != 0 && info->mapGeneration != sessionMapGeneration_) {
                transfer_->Cancel();
            }
            sessionMapGeneration_ = info->mapGeneration;
        } else if (std::holds_alternative<application::MsgMapData>(message)) {
            transfer_->Cancel();
        }
    }
    if (callbacks.message) callbacks.message(peer, message, size);
}

bool ClientNetworkAdapter::SendRawToServer(const uint8_t* data, size_t size, bool reliable) {
    if (!ServerConnected()) return false;
    ENetPacket* packet = enet_packet_create(data, size, reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (packet == nullptr) return false;
    if (enet_peer_send(server_, ChannelFor(server_, data, size, reliable), packet) != 0) {
        enet_packet_destroy(packet);
        return false;
    }
    return true;
}

uint64_t ClientNetworkAdapter::Send(uint32_t peer, const application::NetworkMessage& message,
                                    bool reliable) {
    const std::vector<uint8_t> bytes = EncodeNetworkMessage(message);
    if (bytes.empty()) return 0;
    // A message that did not leave reports 0, so a dropped send is never counted as sent.
    return host_.Send(peer, bytes.data(), bytes.size(), reliable) ? bytes.size() : 0;
}

uint64_t ClientNetworkAdapter::SendToServer(const application::NetworkMessage& message,
                                            bool reliable) {
    const std::vector<uint8_t> bytes = EncodeNetworkMessage(message);
    if (bytes.empty()) return 0;
    // As Send: a message that did not leave is not reported as sent.
    return SendRawToServer(bytes.data(), bytes.size(), reliable) ? bytes.size() : 0;
}

void ClientNetworkAdapter::Flush() {
    if (host_) enet_host_flush(host_.Get());
}

void ClientNetworkAdapter::Shutdown() {
    Forget();
    Disconnect();
    host_.Reset();
}

}  // namespace infra::adapters
