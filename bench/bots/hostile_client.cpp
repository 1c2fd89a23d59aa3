#include "bench/bots/hostile_client.h"

#include <enet/enet.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "infra/adapters/game_codec.h"
#include "infra/adapters/wire_ids.h"

namespace bots {
namespace {

using infra::adapters::Id;
using infra::adapters::WireId;

constexpr size_t kChannels = 3;
constexpr double kConnectTimeoutSeconds = 2.0;
constexpr double kReconnectPauseSeconds = 0.2;
constexpr int kMalformedPerStep = 6;
constexpr int kInputsPerStep = 20;
constexpr int kBatchesPerStep = 8;
constexpr int kChatsPerStep = 5;
constexpr size_t kLongestChat = 240;

// Odd aims the server must refuse rather than simulate.
constexpr float kOddAims[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), 3.0e38f, -3.0e38f, 0.0f};

// A compressor that never compresses: ENet then sends the datagram as it is.
size_t SendPlain(void*, const ENetBuffer*, size_t, size_t, enet_uint8*, size_t) { return 0; }

signed char RandomFlag(std::mt19937& random) { return random() % 2 == 0 ? 0 : 1; }

}  // namespace

const char* HostileRoleName(HostileRole role) {
    switch (role) {
        case HostileRole::Garbage: return "garbage";
        case HostileRole::InputFlood: return "input flood";
        case HostileRole::ChatFlood: return "chat flood";
        case HostileRole::Churn: return "churn";
    }
    return "?";
}

HostileClient::HostileClient(HostileRole role, uint32_t seed, const std::vector<Packet>& samples)
    : role_(role), seed_(seed), random_(seed), samples_(samples) {}

HostileClient::~HostileClient() { Stop(); }

bool HostileClient::Start(uint16_t port) {
    port_ = port;
    ENetHost* host = enet_host_create(nullptr, 1, kChannels, 0, 0);
    if (host == nullptr) return false;
    // Every other garbage sender sends plain datagrams: ENet's range coder
    // cannot compress an empty packet (it reads past the empty buffer), and
    // the server has to take empty and uncompressed datagrams all the same.
    // It still decodes the server's compressed ones, or it would never connect.
    compressed_ = !(role_ == HostileRole::Garbage && seed_ % 2 == 1);
    if (compressed_) {
        enet_host_compress_with_range_coder(host);
    } else {
        ENetCompressor plain{};
        plain.context = enet_range_coder_create();
        plain.compress = SendPlain;
        plain.decompress = enet_range_coder_decompress;
        plain.destroy = enet_range_coder_destroy;
        if (plain.context != nullptr) enet_host_compress(host, &plain);
    }
    host_.Reset(host);
    return Connect();
}

bool HostileClient::Connect() {
    ENetAddress address{};
    if (enet_address_set_host_ip(&address, "127.0.0.1") != 0) return false;
    address.port = port_;
    peer_ = enet_host_connect(host_.Get(), &address, kChannels, 0);
    ++counts_.connection_attempts;
    connected_ = false;
    joined_ = false;
    sequence_ = 0;
    attemptAt_ = -1.0;  // stamped by the next Poll
    enet_host_flush(host_.Get());
    return peer_ != nullptr;
}

void HostileClient::Stop() {
    if (host_ && peer_ != nullptr) {
        enet_peer_disconnect_now(peer_, 0);
        enet_host_flush(host_.Get());
    }
    peer_ = nullptr;
    connected_ = false;
    host_.Reset();
}

bool HostileClient::SendRaw(const Packet& packet, uint8_t channel, bool reliable) {
    if (!connected_ || peer_ == nullptr) return false;
    if (packet.empty() && compressed_) return false;
    ENetPacket* out = enet_packet_create(packet.data(), packet.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (out == nullptr) return false;
    if (enet_peer_send(peer_, channel, out) != 0) {
        enet_packet_destroy(out);
        return false;
    }
    ++counts_.packets;
    return true;
}

bool HostileClient::SendMessage(const application::NetworkMessage& message, bool reliable) {
    const Packet packet = infra::adapters::EncodeNetworkMessage(message);
    if (packet.empty()) return false;
    return SendRaw(packet, reliable ? 0 : 1, reliable);
}

// What an honest compact client says before joining, so that the hostile
// traffic reaches the handlers of seated players too.
void HostileClient::Introduce() {
    for (uint16_t value : {3, 7, 8}) SendMessage(application::MsgNetworkCapabilities{value}, true);
    application::MsgJoin join;
    std::strncpy(join.name.data(), HostileRoleName(role_), join.name.size() - 1);
    SendMessage(join, true);
}

void HostileClient::Drop(bool abrupt) {
    if (peer_ != nullptr) {
        if (abrupt) {
            enet_peer_reset(peer_);
            ++counts_.abrupt_drops;
        } else {
            enet_peer_disconnect_now(peer_, 0);
            ++counts_.graceful_leaves;
        }
        enet_host_flush(host_.Get());
    }
    peer_ = nullptr;
    connected_ = false;
    joined_ = false;
}

void HostileClient::Poll(double nowSeconds) {
    if (!host_) return;
    if (peer_ != nullptr && attemptAt_ < 0.0) attemptAt_ = nowSeconds;
    ENetEvent event{};
    while (host_ && enet_host_service(host_.Get(), &event, 0) > 0) {
        switch (event.type) {
            case ENET_EVENT_TYPE_CONNECT:
                connected_ = true;
                ++counts_.connections;
                if (role_ != HostileRole::Churn || random_() % 2 == 0) Introduce();
                stepsLeft_ = static_cast<int>(random_() % 15);
                break;
            case ENET_EVENT_TYPE_DISCONNECT:
                if (connected_) ++counts_.dropped_by_server;
                peer_ = nullptr;
                connected_ = false;
                joined_ = false;
                reconnectAt_ = nowSeconds + kReconnectPauseSeconds;
                break;
            case ENET_EVENT_TYPE_RECEIVE: {
                const uint8_t* data = event.packet->data;
                const size_t size = event.packet->dataLength;
                if (size > 0 && data[0] == Id(WireId::Welcome)) {
                    joined_ = true;
                    ++counts_.joins;
                } else if (size > 0 && data[0] == Id(WireId::SessionInfo)) {
                    application::NetworkMessage message;
                    if (infra::adapters::DecodeNetworkMessage(data, size, message)) {
                        epoch_ = std::get<application::MsgSessionInfo>(message).mapGeneration;
                    }
                }
                enet_packet_destroy(event.packet);
                break;
            }
            case ENET_EVENT_TYPE_NONE: break;
        }
    }
    if (peer_ != nullptr && !connected_ && attemptAt_ >= 0.0 && nowSeconds - attemptAt_ > kConnectTimeoutSeconds) {
        // The server did not answer (its peer table may be full): give up this attempt.
        enet_peer_reset(peer_);
        peer_ = nullptr;
        reconnectAt_ = nowSeconds + kReconnectPauseSeconds;
    }
    if (peer_ == nullptr && nowSeconds >= reconnectAt_) Connect();
}

void HostileClient::Step(double nowSeconds) {
    if (!host_) return;
    switch (role_) {
        case HostileRole::Garbage: StepGarbage(); break;
        case HostileRole::InputFlood: StepInputFlood(); break;
        case HostileRole::ChatFlood: StepChatFlood(); break;
        case HostileRole::Churn: StepChurn(nowSeconds); break;
    }
    enet_host_flush(host_.Get());
}

void HostileClient::StepGarbage() {
    for (int i = 0; i < kMalformedPerStep; ++i) {
        const auto kind = static_cast<Malformation>(random_() % kMalformations);
        // Mostly unreliable, as most game traffic is; reliable garbage keeps
        // the server acknowledging and reassembling it as well.
        if (SendRaw(MakeMalformedPacket(kind, samples_, random_), static_cast<uint8_t>(random_() % kChannels),
                    random_() % 4 == 0)) {
            ++counts_.malformed[static_cast<int>(kind)];
        }
    }
}

void HostileClient::StepInputFlood() {
    for (int i = 0; i < kInputsPerStep; ++i) {
        application::MsgInput input;
        // Mostly rising, now and then far ahead or back again.
        const uint32_t jump = random_() % 10 == 0 ? random_() : 1 + random_() % 3;
        sequence_ += random_() % 20 == 0 ? -jump : jump;
        input.tick = sequence_;
        input.input = {RandomFlag(random_), RandomFlag(random_), RandomFlag(random_), RandomFlag(random_),
                       RandomFlag(random_), RandomFlag(random_), static_cast<unsigned char>(RandomFlag(random_))};
        input.aimOffset = {kOddAims[random_() % std::size(kOddAims)], static_cast<float>(random_() % 200) - 100.0f};
        if (SendMessage(input, random_() % 2 == 0)) ++counts_.inputs;
    }
    for (int i = 0; i < kBatchesPerStep; ++i) {
        application::MsgInputBatch batch;
        constexpr uint16_t kVersions[] = {2, 7, 8};
        batch.version = kVersions[random_() % std::size(kVersions)];
        // The right epoch most of the time, so that the timeline is exercised.
        batch.mapGeneration = random_() % 4 == 0 ? epoch_ + 1 + random_() % 3 : epoch_;
        batch.lastSnapshotTick = random_() % 4 == 0 ? random_() : 0;
        batch.count = static_cast<uint8_t>(1 + random_() % application::kMaxBatchInputs);
        const uint32_t first = random_() % 3 == 0 ? random_() : sequence_;
        for (uint8_t k = 0; k < batch.count; ++k) {
            application::MsgInput& input = batch.inputs[k];
            input.tick = first + k + (random_() % 10 == 0 ? 5u : 0u);
            input.input.fire = RandomFlag(random_);
            input.input.hook = RandomFlag(random_);
            input.aimOffset = {kOddAims[random_() % std::size(kOddAims)], 1.0f};
            input.firePresses = random_();
            input.hookPresses = random_();
        }
        sequence_ = first + batch.count;
        if (SendMessage(batch, false)) ++counts_.batches;
    }
}

void HostileClient::StepChatFlood() {
    for (int i = 0; i < kChatsPerStep; ++i) {
        application::MsgChatSend chat;
        const size_t length = 1 + random_() % kLongestChat;
        for (size_t k = 0; k < length; ++k) chat.text.push_back(static_cast<char>('a' + random_() % 26));
        bool sent = SendMessage(chat, true);
        if (!sent) {
            // Text the encoder refuses goes out raw: an id, a length and bytes.
            Packet raw{Id(WireId::ChatSend), static_cast<uint8_t>(length)};
            for (size_t k = 0; k < length; ++k) raw.push_back(static_cast<uint8_t>(random_()));
            sent = SendRaw(raw, 0, true);
        }
        if (sent) ++counts_.chats;
    }
    // Text that is not valid UTF-8, and texts of the wrong length.
    Packet raw{Id(WireId::ChatSend), static_cast<uint8_t>(random_() % 256)};
    for (int k = 0; k < static_cast<int>(random_() % 300); ++k) raw.push_back(static_cast<uint8_t>(0x80 + random_() % 0x80));
    if (SendRaw(raw, 0, true)) ++counts_.chats;

    bool sent = false;
    switch (random_() % 4) {
        case 0: {
            application::MsgExpressionRequest request;
            request.kind = static_cast<uint8_t>(random_() % 4);
            request.value = static_cast<uint8_t>(random_());
            sent = SendMessage(request, true);
            break;
        }
        case 1: {
            application::MsgCosmeticRequest request;
            request.loadout.characterSkin = static_cast<application::Colorway>(random_() % 20);
            request.loadout.aura = static_cast<int32_t>(random_());
            request.version = static_cast<uint8_t>(2 + random_() % 4);
            sent = SendMessage(request, true);
            break;
        }
        case 2: {
            application::MsgSessionCommand command;
            std::memset(command.token.data(), 'x', command.token.size() - 1);
            command.command = static_cast<application::SessionCommand>(random_() % 5);
            command.requestId = random_();
            sent = SendMessage(command, true);
            break;
        }
        case 3:
            // A map upload from a player who is not the host; encoded once, maps are large.
            for (const Packet& sample : samples_) {
                if (!sample.empty() && sample[0] == Id(WireId::MapData)) {
                    sent = SendRaw(sample, 0, true);
                    break;
                }
            }
            break;
    }
    if (sent) ++counts_.other_messages;
}

void HostileClient::StepChurn(double) {
    if (!connected_) {
        // Now and then give up half-way through the handshake.
        if (peer_ != nullptr && random_() % 25 == 0) Drop(true);
        return;
    }
    if (--stepsLeft_ > 0) return;
    Drop(random_() % 3 == 0);
    reconnectAt_ = 0.0;  // at once
}

}  // namespace bots
