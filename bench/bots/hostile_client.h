#pragma once

// A client that attacks the server over a raw ENet host: malformed packets
// of every wire id, floods of inputs and chat, and connections opened and
// dropped in a hurry. Single-threaded: Poll and Step run on the caller's thread.

#include <cstdint>
#include <random>
#include <vector>

#include "application/network_message.h"
#include "bench/bots/malformed_packets.h"
#include "infra/adapters/net_host.h"

typedef struct _ENetPeer ENetPeer;

namespace bots {

enum class HostileRole : uint8_t {
    Garbage,     // joins, then sends malformed packets on every channel
    InputFlood,  // joins, then sends dozens of inputs and batches per step, many of them wrong
    ChatFlood,   // joins, then floods chat, expressions, cosmetics, session commands and map uploads
    Churn,       // connects and leaves at once, gracefully, abruptly or half-way through the handshake
};
inline constexpr int kHostileRoles = 4;
const char* HostileRoleName(HostileRole role);

struct HostileCounts {
    uint64_t packets = 0;  // handed to ENet
    uint64_t malformed[kMalformations]{};  // sent, by kind
    // Sent, like every count of packets here.
    uint64_t inputs = 0;
    uint64_t batches = 0;
    uint64_t chats = 0;
    uint64_t other_messages = 0;
    uint64_t connection_attempts = 0;
    uint64_t connections = 0;  // established
    uint64_t joins = 0;        // welcomed
    uint64_t graceful_leaves = 0;
    uint64_t abrupt_drops = 0;  // reset without a word, the server has to time the peer out
    uint64_t dropped_by_server = 0;
};

class HostileClient {
public:
    HostileClient(HostileRole role, uint32_t seed, const std::vector<Packet>& samples);
    ~HostileClient();
    HostileClient(const HostileClient&) = delete;
    HostileClient& operator=(const HostileClient&) = delete;

    bool Start(uint16_t port);
    void Poll(double nowSeconds);
    // One 0.02 s step of attack.
    void Step(double nowSeconds);
    void Stop();

    HostileRole Role() const { return role_; }
    const HostileCounts& Counts() const { return counts_; }

private:
    bool Connect();
    // True when ENet took the packet.
    bool SendRaw(const Packet& packet, uint8_t channel, bool reliable);
    // True when ENet took the encoded message.
    bool SendMessage(const application::NetworkMessage& message, bool reliable);
    void Introduce();
    void Drop(bool abrupt);
    void StepGarbage();
    void StepInputFlood();
    void StepChatFlood();
    void StepChurn(double nowSeconds);

    HostileRole role_;
    uint32_t seed_ = 0;
    std::mt19937 random_;
    const std::vector<Packet>& samples_;
    infra::NetHost host_;
    ENetPeer* peer_ = nullptr;
    uint16_t port_ = 0;
    bool compressed_ = true;
    bool connected_ = false;
    bool joined_ = false;
    uint32_t epoch_ = 1;
    uint32_t sequence_ = 0;
    double attemptAt_ = 0.0;
    double reconnectAt_ = 0.0;  // after a drop, the next attempt waits until then
    int stepsLeft_ = 0;         // churn: steps until this connection is dropped
    HostileCounts counts_;
};

}  // namespace bots
