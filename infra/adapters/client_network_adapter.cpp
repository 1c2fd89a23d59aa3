#include "infra/adapters/client_network_adapter.h"

#include <enet/enet.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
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

// A frame that takes longer than the link's time-out (an arena's first scene
// on a slow machine) would otherwise leave the server's messages unacknowledged
// until the server gives the player up. The keeper services the host while
// nobody polls it, for at most kKeeperBoundMs, and holds the events for the
// next Poll, which delivers them in order on its own thread; no callback runs
// on the keeper.
struct ClientNetworkAdapter::Keeper {
    // An event of the host as ENet gave it, with the peer's id read while the
    // peer was sure to exist. `peer` is kept for giving the packet's charge
    // back to the peer's waiting data: the peers live as long as their host,
    // and the held events are dropped before it goes.
    struct HeldEvent {
        ENetEventType type = ENET_EVENT_TYPE_NONE;
        uint32_t peerId = 0;
        ENetPacket* packet = nullptr;
        ENetPeer* peer = nullptr;
        size_t charge = 0;
    };

    static HeldEvent Held(const ENetEvent& event) {
        return HeldEvent{event.type, event.peer != nullptr ? static_cast<uint32_t>(event.peer->incomingPeerID) : 0u,
                         event.packet, event.peer, 0};
    }

    explicit Keeper(ClockFunction clockFunction)
        : clock(clockFunction ? std::move(clockFunction) : ClockFunction([] { return Clock::now(); })) {}

    const ClockFunction clock;
    std::mutex mutex;  // the host, the server peer and the held events
    std::condition_variable wake;
    std::deque<HeldEvent> held;
    Clock::time_point lastPoll = clock();
    bool stopping = false;
    std::thread thread;

    void Hold(const ENetEvent& event) {
        HeldEvent kept = Held(event);
        if (event.type == ENET_EVENT_TYPE_RECEIVE && event.packet != nullptr) {
            const bool droppable = (event.packet->flags & ENET_PACKET_FLAG_RELIABLE) == 0;
            if (droppable && held.size() >= kMaxHeldEvents) {
                enet_packet_destroy(event.packet);
                return;
            }
            // ENet took the packet off the peer's waiting data when it gave it
            // out; it stays there while held, so the cap counts it.
            if (event.peer != nullptr) {
                kept.charge = event.packet->dataLength + kHeldPacketCostBytes;
                event.peer->totalWaitingData += kept.charge;
            }
        }
        held.push_back(kept);
    }

    // Gives the event's charge back as Poll takes it out. A peer reset since
    // (a disconnection) already starts from nothing.
    static void Release(const HeldEvent& event) {
        if (event.peer == nullptr || event.charge == 0) return;
        event.peer->totalWaitingData -= std::min(event.peer->totalWaitingData, event.charge);
    }

    // The held events belong to a host that is going away.
    void DropHeld() {
        for (const HeldEvent& event : held) {
            if (event.packet != nullptr) enet_packet_destroy(event.packet);
        }
        held.clear();
    }
};

ClientNetworkAdapter::ClientNetworkAdapter(content::ClientOptions options, ClockFunction clock)
    : keeper_(std::make_unique<Keeper>(std::move(clock))) {
    if (!options.directory.empty()) {
        transfer_ = std::make_unique<content::ClientTransfer>(std::move(options));
    }
    keeper_->thread = std::thread([this] { Keep(); });
}

ClientNetworkAdapter::~ClientNetworkAdapter() {
    {
        const std::lock_guard<std::mutex> lock(keeper_->mutex);
        keeper_->stopping = true;
    }
    keeper_->wake.notify_all();
    keeper_->thread.join();
    assembler_.Reset();
    transfer_.reset();
    keeper_->DropHeld();
    DisconnectLocked();
    host_.Reset();
}

void ClientNetworkAdapter::Keep() {
    Keeper& k = *keeper_;
    std::unique_lock<std::mutex> lock(k.mutex);
    while (!k.stopping) {
        k.wake.wait_for(lock, std::chrono::milliseconds(kKeeperBeatMs));
        if (k.stopping || !host_) continue;
        const Clock::duration idle = k.clock() - k.lastPoll;
        if (idle < std::chrono::milliseconds(kKeeperIdleMs) || idle >= std::chrono::milliseconds(kKeeperBoundMs)) {
            continue;
        }
        // Each service also sends the acknowledgements and pings the server waits for.
        ENetEvent event{};
        while (enet_host_service(host_.Get(), &event, 0) > 0) k.Hold(event);
    }
}

bool ClientNetworkAdapter::ServerConnected() const {
    return host_ && server_ != nullptr && server_->state == ENET_PEER_STATE_CONNECTED;
}

void ClientNetworkAdapter::DisconnectLocked() {
    if (ServerConnected()) {
        enet_peer_disconnect(server_, 0);
        enet_host_flush(host_.Get());
    }
    server_ = nullptr;
}

WireTraffic ClientNetworkAdapter::Traffic() const {
    const std::lock_guard<std::mutex> lock(keeper_->mutex);
    return host_.Traffic();
}

void ClientNetworkAdapter::TuneServerPeer(const std::function<void(ENetPeer*)>& tune) {
    const std::lock_guard<std::mutex> lock(keeper_->mutex);
    if (server_ != nullptr) tune(server_);
}

void ClientNetworkAdapter::Forget() {
    assembler_.Reset();
    if (transfer_) transfer_->Cancel();
}

bool ClientNetworkAdapter::InitClient(const std::string& host, uint16_t port) {
    Forget();
    sessionMapGeneration_ = 0;
    const std::lock_guard<std::mutex> lock(keeper_->mutex);
    keeper_->DropHeld();
    DisconnectLocked();
    host_.Reset();
    // The caller polls the new connection from now on.
    keeper_->lastPoll = keeper_->clock();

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
    const std::lock_guard<std::mutex> lock(keeper_->mutex);
    if (!ServerConnected() || server_->lastReceiveTime == 0) return std::nullopt;
    return server_->roundTripTime;
}

application::MapTransferProgress ClientNetworkAdapter::LoadingProgress() const {
    return transfer_ ? transfer_->Progress() : application::MapTransferProgress{};
}

void ClientNetworkAdapter::Poll(int timeoutMs, const application::NetworkCallbacks& callbacks) {
    Keeper& k = *keeper_;
    bool first = true;
    // A callback may shut the transport down, so the host is looked up anew
    // before every event; the lock is not held while a callback runs, so the
    // keeper can service the host through a long one.
    for (;;) {
        Keeper::HeldEvent event;
        {
            const std::lock_guard<std::mutex> lock(k.mutex);
            if (!host_) break;
            // What the keeper held came first and goes first.
            if (!k.held.empty()) {
                event = k.held.front();
                k.held.pop_front();
                Keeper::Release(event);
            } else {
                ENetEvent serviced{};
                const int got =
                    enet_host_service(host_.Get(), &serviced, first ? static_cast<enet_uint32>(timeoutMs) : 0);
                first = false;
                if (got > 0) event = Keeper::Held(serviced);
            }
            k.lastPoll = k.clock();
            if (event.type == ENET_EVENT_TYPE_NONE) break;
        }
        switch (event.type) {
            case ENET_EVENT_TYPE_CONNECT: HandleConnect(event.peerId, callbacks); break;
            case ENET_EVENT_TYPE_DISCONNECT: HandleDisconnect(event.peerId, callbacks); break;
            case ENET_EVENT_TYPE_RECEIVE:
                HandleReceive(event.peerId, event.packet->data, event.packet->dataLength, callbacks);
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
    if (sent) Flush();
}

void ClientNetworkAdapter::HandleConnect(uint32_t peer, const application::NetworkCallbacks& callbacks) {
    {
        const std::lock_guard<std::mutex> lock(keeper_->mutex);
        infra::ConfigureGameLink(server_);
        if (transfer_) {
            for (const auto& capability : kContentCapabilities) {
                host_.Send(peer, capability, sizeof capability, true);
            }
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
    const std::lock_guard<std::mutex> lock(keeper_->mutex);
    return SendRawToServerLocked(data, size, reliable);
}

bool ClientNetworkAdapter::SendRawToServerLocked(const uint8_t* data, size_t size, bool reliable) {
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
    const std::lock_guard<std::mutex> lock(keeper_->mutex);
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
    const std::lock_guard<std::mutex> lock(keeper_->mutex);
    if (host_) enet_host_flush(host_.Get());
}

void ClientNetworkAdapter::Shutdown() {
    Forget();
    const std::lock_guard<std::mutex> lock(keeper_->mutex);
    keeper_->DropHeld();
    DisconnectLocked();
    host_.Reset();
}

}  // namespace infra::adapters
