#pragma once

// A headless player on the game's own client transport and codec: it
// connects, announces compact snapshots, answers the server's capability
// offers, joins, streams one input batch per step and reads every snapshot.
// Single-threaded: Poll and Step run on the caller's thread.

#include <cstdint>
#include <deque>
#include <string>

#include "application/network_callbacks.h"
#include "bench/bots/bot_input.h"
#include "infra/adapters/client_network_adapter.h"

namespace bots {

// What a bot saw of the server since its measurement began.
struct BotWindow {
    uint64_t snapshots = 0;        // with a tick above the previous one
    uint64_t stale_snapshots = 0;  // with a tick not above the previous one
    uint64_t missed_ticks = 0;     // ticks skipped between consecutive snapshots
    uint32_t longest_gap_ticks = 0;
    uint32_t first_tick = 0;
    uint32_t last_tick = 0;
    uint64_t batches_sent = 0;
    infra::WireTraffic traffic_at_start;
    double started_seconds = 0.0;
};

struct BotState {
    bool connected = false;
    bool welcomed = false;
    bool denied = false;
    bool lost = false;  // the connection ended without the bot leaving
    int32_t slot = -1;
    uint32_t session_epoch = 0;  // 0 until the session information arrives
    uint16_t batch_version = 2;
    bool offered_version8 = false;
    uint32_t last_snapshot_tick = 0;
    uint16_t snapshot_version = 0;  // the encoding of the latest snapshot
    bool seen_snapshot = false;
    uint32_t telemetry_tick = 0;  // the server tick of the latest telemetry
    uint64_t telemetry_messages = 0;
    uint64_t invalid_packets = 0;
    uint64_t maps = 0;
    uint64_t messages = 0;
    // The robot's last input sequence as the snapshots show it: proof that
    // the server consumed the stream.
    int32_t own_input_sequence = 0;
    BotWindow window;
};

// How a bot's connection treats ENet's packet throttle, which drops
// unreliable packets (snapshots, input batches) to a peer whose round trip
// grows. The game's own connections already keep it at full rate.
enum class BotThrottle : uint8_t {
    AsTheGame,  // the game client's link settings
    Off,        // asks both ends never to throttle, whatever the game's settings
};

class BotClient {
public:
    BotClient(std::string name, uint32_t seed, BotThrottle throttle = BotThrottle::AsTheGame);
    BotClient(const BotClient&) = delete;
    BotClient& operator=(const BotClient&) = delete;

    // Starts connecting to 127.0.0.1; false when no attempt could start.
    bool Connect(uint16_t port);
    // Delivers what arrived; joins once the connection is up.
    void Poll(double nowSeconds);
    // One simulation step's input, sent when the bot plays.
    void Step();
    // The inputs for the server's ticks rather than the wall clock's steps:
    // from the first snapshot the bot sees on, its inputs reach `lead` ticks
    // past the newest snapshot's, sent at once. A server whose steps wait for
    // their input then plays the same inputs at the same ticks however fast
    // or unevenly it steps.
    void StepWithServer(uint32_t lead);
    void Flush() { network_.Flush(); }
    void Leave();

    // Restarts the figures of BotWindow (snapshot counts, gaps, traffic).
    void BeginWindow(double nowSeconds);
    const BotState& State() const { return state_; }
    infra::WireTraffic Traffic() const { return network_.Traffic(); }

private:
    void HandleMessage(const application::NetworkMessage& message);
    void HandleSnapshot(const application::MsgSnapshot& snapshot);
    void SendJoin();

    std::string name_;
    BotThrottle throttle_;
    infra::adapters::ClientNetworkAdapter network_;
    application::NetworkCallbacks callbacks_;
    BotInputPattern pattern_;
    std::deque<application::MsgInput> recent_;
    BotState state_;
    bool joinSent_ = false;
    double connectedAt_ = 0.0;
    double now_ = 0.0;
    uint32_t answered_ = 0;  // bit v: capability v answered
    bool tickOrigin_ = false;  // StepWithServer's first snapshot seen
    uint32_t originTick_ = 0;
};

}  // namespace bots
