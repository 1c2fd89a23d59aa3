#include "bench/bots/malformed_packets.h"

#include <algorithm>
#include <utility>
#include <variant>

#include "application/network_message.h"
#include "infra/adapters/game_codec.h"
#include "infra/adapters/snapshot_fragments.h"
#include "infra/adapters/wire_ids.h"

namespace bots {
namespace {

using infra::adapters::Id;
using infra::adapters::WireId;

constexpr size_t kLargestRandomPacket = 4096;
// Lengths around the server's cap on client packets and ENet's fragment size.
constexpr size_t kTellingLengths[] = {0, 1, 2, 3, 4, 7, 8, 15, 16, 31, 32, 64, 255, 256, 620, 621, 622, 1400, 4000};

template <size_t... I>
std::vector<application::NetworkMessage> EveryKind(std::index_sequence<I...>) {
    return {application::NetworkMessage(std::in_place_index<I>)...};
}

// Fills what a default record leaves invalid, so that each kind encodes.
void MakeEncodable(application::NetworkMessage& message) {
    if (auto* chat = std::get_if<application::MsgChatSend>(&message)) chat->text = "gg";
    if (auto* chat = std::get_if<application::MsgChatMessage>(&message)) {
        chat->slot = 1;
        chat->name = "bot";
        chat->text = "gg";
    }
    if (auto* challenge = std::get_if<application::MsgAccountChallenge>(&message)) {
        challenge->serverId = "00000000-0000-4000-8000-000000000000";
    }
    if (auto* proof = std::get_if<application::MsgAccountProof>(&message)) {
        proof->ticketId = "00000000-0000-4000-8000-000000000001";
    }
    if (auto* state = std::get_if<application::MsgTutorialState>(&message)) state->mapGeneration = 1;
    if (auto* command = std::get_if<application::MsgTutorialCommand>(&message)) command->requestId = 1;
    if (auto* identity = std::get_if<application::MsgPlayerIdentity>(&message)) {
        identity->profile.id = "00000000-0000-4000-8000-000000000002";
        identity->profile.displayName = "bot";
        identity->validFromTick = 1;
    }
    if (auto* request = std::get_if<application::MsgExpressionRequest>(&message)) request->value = 1;
    if (auto* expression = std::get_if<application::MsgPlayerExpression>(&message)) {
        expression->value = 1;
        expression->durationMs = 1000;
    }
    if (auto* ready = std::get_if<application::MsgManagedClientReady>(&message)) {
        ready->mapGeneration = 1;
        ready->allocationId = "00000000-0000-4000-8000-000000000003";
    }
    if (auto* state = std::get_if<application::MsgManagedMatchState>(&message)) {
        state->mapGeneration = 1;
        state->revision = 1;
        state->matchId = "00000000-0000-4000-8000-000000000004";
        state->allocationId = "00000000-0000-4000-8000-000000000003";
        state->mode = "casual_duel";
        state->rounds = 3;
        state->participantCount = 1;
        state->expectedPlayers = 1;
        state->participants[0].slot = 0;
        state->participants[0].playerId = "00000000-0000-4000-8000-000000000002";
    }
    if (auto* batch = std::get_if<application::MsgInputBatch>(&message)) {
        batch->version = 8;
        batch->count = 2;
        batch->inputs[0].tick = 1;
        batch->inputs[1].tick = 2;
    }
}

uint8_t RandomByte(std::mt19937& random) { return static_cast<uint8_t>(random() & 0xFFu); }

void AppendRandom(Packet& packet, size_t count, std::mt19937& random) {
    for (size_t i = 0; i < count; ++i) packet.push_back(RandomByte(random));
}

}  // namespace

std::vector<Packet> SamplePackets() {
    std::vector<Packet> samples;
    auto kinds = EveryKind(std::make_index_sequence<std::variant_size_v<application::NetworkMessage>>());
    for (application::NetworkMessage& message : kinds) {
        MakeEncodable(message);
        Packet packet = infra::adapters::EncodeNetworkMessage(message);
        if (!packet.empty()) samples.push_back(std::move(packet));
    }
    application::MsgSnapshot snapshot;
    snapshot.tick = 5;
    snapshot.playerCount = 1;
    snapshot.netcodeVersion = 2;
    if (Packet compact = infra::adapters::EncodeNetworkMessage(snapshot); !compact.empty()) {
        samples.push_back(std::move(compact));
    }
    snapshot.netcodeVersion = 8;
    for (Packet& fragment : infra::adapters::EncodeSnapshotFragments(snapshot)) samples.push_back(std::move(fragment));
    for (WireId id : {WireId::ContentCapability, WireId::ContentOffer, WireId::ContentRequest, WireId::ContentChunk,
                      WireId::ContentVerified, WireId::ContentAccepted}) {
        Packet header{Id(id), 1};
        header.resize(48, 0);
        samples.push_back(std::move(header));
    }
    return samples;
}

Packet MakeMalformedPacket(Malformation kind, const std::vector<Packet>& samples, std::mt19937& random) {
    Packet packet;
    const Packet& sample = samples[random() % samples.size()];
    switch (kind) {
        case Malformation::RandomBytes: {
            const size_t length = random() % 8 == 0 ? random() % (kLargestRandomPacket + 1) : random() % 64;
            AppendRandom(packet, length, random);
            break;
        }
        case Malformation::Truncated:
            if (sample.size() < 2) return sample;
            packet.assign(sample.begin(), sample.begin() + 1 + static_cast<long>(random() % (sample.size() - 1)));
            break;
        case Malformation::Overlong: {
            packet = sample;
            const size_t extra = random() % 2 == 0 ? 1 + random() % 16 : 1 + random() % kLargestRandomPacket;
            AppendRandom(packet, extra, random);
            break;
        }
        case Malformation::Corrupted: {
            packet = sample;
            const size_t changes = 1 + random() % 4;
            for (size_t i = 0; i < changes && packet.size() > 1; ++i) {
                // Byte 0 stays: the packet keeps reaching the decoder of its kind.
                packet[1 + random() % (packet.size() - 1)] = RandomByte(random);
            }
            break;
        }
        case Malformation::BareId: {
            packet.push_back(random() % 4 == 0 ? RandomByte(random) : static_cast<uint8_t>(random() % 40));
            AppendRandom(packet, kTellingLengths[random() % std::size(kTellingLengths)], random);
            break;
        }
    }
    return packet;
}

}  // namespace bots
