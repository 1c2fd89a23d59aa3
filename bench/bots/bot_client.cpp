#include "bench/bots/bot_client.h"

#include <enet/enet.h>

#include <algorithm>
#include <cstring>
#include <variant>

namespace bots {
namespace {

// The capability values a bot speaks: input batches, compact snapshots and
// the compact encodings 5 to 8.
bool Speaks(uint16_t value) { return value == 2 || value == 3 || (value >= 5 && value <= 8); }

// The server offers 7 and 8 when the connection opens; a bot that has not
// heard them by then joins all the same and streams version 2 batches.
constexpr double kOfferWaitSeconds = 1.0;
constexpr size_t kRecentInputs = application::kMaxBatchInputs;

}  // namespace

BotClient::BotClient(std::string name, uint32_t seed, BotThrottle throttle)
    : name_(std::move(name)), throttle_(throttle), network_(infra::content::ClientOptions{}) {
    pattern_.seed = seed;
    callbacks_.connected = [this](uint32_t) {
        state_.connected = true;
        if (throttle_ == BotThrottle::Off) {
            // Full rate at once and never slower; ENet tells the server's end too.
            network_.TuneServerPeer([](ENetPeer* peer) {
                enet_peer_throttle_configure(peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, ENET_PEER_PACKET_THROTTLE_SCALE,
                                             0);
            });
        }
        connectedAt_ = now_;
        // A compact client announces compact snapshots on its own, before joining.
        network_.SendToServer(application::MsgNetworkCapabilities{3}, true);
        answered_ |= 1u << 3;
    };
    callbacks_.disconnected = [this](uint32_t) {
        if (state_.connected) state_.lost = true;
        state_.connected = false;
    };
    callbacks_.message = [this](uint32_t, const application::NetworkMessage& message, uint64_t) {
        ++state_.messages;
        HandleMessage(message);
    };
    callbacks_.invalidPacket = [this](uint32_t, uint64_t) { ++state_.invalid_packets; };
}

bool BotClient::Connect(uint16_t port) { return network_.InitClient("127.0.0.1", port); }

void BotClient::Poll(double nowSeconds) {
    now_ = nowSeconds;
    network_.Poll(0, callbacks_);
    if (state_.connected && !joinSent_ &&
        (state_.offered_version8 || nowSeconds - connectedAt_ >= kOfferWaitSeconds)) {
        SendJoin();
    }
}

void BotClient::SendJoin() {
    application::MsgJoin join;
    std::strncpy(join.name.data(), name_.c_str(), join.name.size() - 1);
    network_.SendToServer(join, true);
    network_.Flush();
    joinSent_ = true;
}

void BotClient::HandleMessage(const application::NetworkMessage& message) {
    if (const auto* offer = std::get_if<application::MsgNetworkCapabilities>(&message)) {
        const uint16_t value = offer->version;
        if (Speaks(value) && (answered_ & (1u << value)) == 0) {
            answered_ |= 1u << value;
            network_.SendToServer(application::MsgNetworkCapabilities{value}, true);
        }
        if (value == 8) {
            state_.offered_version8 = true;
            if (!joinSent_) state_.batch_version = 8;
        }
    } else if (const auto* welcome = std::get_if<application::MsgWelcome>(&message)) {
        state_.welcomed = true;
        state_.slot = static_cast<int32_t>(welcome->slot);
    } else if (std::holds_alternative<application::MsgJoinDenied>(message)) {
        state_.denied = true;
    } else if (const auto* info = std::get_if<application::MsgSessionInfo>(&message)) {
        state_.session_epoch = info->mapGeneration;
    } else if (const auto* snapshot = std::get_if<application::MsgSnapshot>(&message)) {
        HandleSnapshot(*snapshot);
    } else if (const auto* telemetry = std::get_if<application::MsgServerTelemetry>(&message)) {
        state_.telemetry_tick = telemetry->serverTick;
        ++state_.telemetry_messages;
    } else if (std::holds_alternative<application::MsgMapData>(message)) {
        ++state_.maps;
    }
}

void BotClient::HandleSnapshot(const application::MsgSnapshot& snapshot) {
    BotWindow& window = state_.window;
    // Ticks are compared as a signed difference, as the server's do, so a
    // wrap-around reads as progress.
    if (state_.seen_snapshot && static_cast<int32_t>(snapshot.tick - state_.last_snapshot_tick) <= 0) {
        ++window.stale_snapshots;
        return;
    }
    if (window.snapshots == 0) {
        window.first_tick = snapshot.tick;
    } else {
        const uint32_t gap = snapshot.tick - window.last_tick;
        window.missed_ticks += gap - 1;
        window.longest_gap_ticks = std::max(window.longest_gap_ticks, gap);
    }
    ++window.snapshots;
    window.last_tick = snapshot.tick;
    state_.last_snapshot_tick = snapshot.tick;
    state_.snapshot_version = snapshot.netcodeVersion;
    state_.seen_snapshot = true;
    // Compact snapshots carry the stream generation too; it changes with restarts.
    if (snapshot.netcodeVersion != 0 && snapshot.mapGeneration != 0) state_.session_epoch = snapshot.mapGeneration;
    if (state_.slot >= 0) {
        for (size_t i = 0; i < snapshot.playerCount && i < snapshot.players.size(); ++i) {
            if (snapshot.players[i].id == state_.slot) state_.own_input_sequence = snapshot.players[i].inputSequence;
        }
    }
}

void BotClient::Step() {
    if (!state_.connected || !state_.welcomed || state_.session_epoch == 0) return;
    recent_.push_back(NextBotInput(pattern_));
    while (recent_.size() > kRecentInputs) recent_.pop_front();
    const application::MsgInputBatch batch =
        BuildInputBatch(recent_, state_.batch_version, state_.session_epoch, state_.last_snapshot_tick);
    if (network_.SendToServer(batch, false) != 0) ++state_.window.batches_sent;
}

void BotClient::StepWithServer(uint32_t lead) {
    if (!state_.connected || !state_.welcomed || state_.session_epoch == 0 || !state_.seen_snapshot) return;
    if (!tickOrigin_) {
        tickOrigin_ = true;
        originTick_ = state_.last_snapshot_tick;
    }
    const uint32_t wanted = state_.last_snapshot_tick - originTick_ + lead;
    if (static_cast<int32_t>(wanted - pattern_.sequence) <= 0) return;
    while (static_cast<int32_t>(wanted - pattern_.sequence) > 0) recent_.push_back(NextBotInput(pattern_));
    while (recent_.size() > kRecentInputs) recent_.pop_front();
    const application::MsgInputBatch batch =
        BuildInputBatch(recent_, state_.batch_version, state_.session_epoch, state_.last_snapshot_tick);
    if (network_.SendToServer(batch, false) != 0) ++state_.window.batches_sent;
    network_.Flush();
}

void BotClient::Leave() {
    state_.connected = false;
    network_.Shutdown();
}

void BotClient::BeginWindow(double nowSeconds) {
    state_.window = BotWindow{};
    state_.window.traffic_at_start = network_.Traffic();
    state_.window.started_seconds = nowSeconds;
}

}  // namespace bots
