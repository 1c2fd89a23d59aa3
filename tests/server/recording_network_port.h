/*
 * Test doubles that stand in for the server's network and logger ports and turn calls into data a
 * test can inspect. Server code calls the overrides, which append to vectors, bump counters or
 * overwrite a single field; the test then reads those public fields or filters the sent messages
 * by type. No incoming traffic arises here, since polling ignores the callbacks it is given. The
 * bind outcome and the reported port come from fields that a test may change before the server
 * runs.
 */
#pragma once

#include <string>
#include <vector>

#include "application/server/logger_port.h"
#include "application/server_network_port.h"

namespace zm_test {

// A network port that binds nothing and records what the server asks of it.
class RecordingNetworkPort : public application::ServerNetworkPort {
public:
    struct Sent {
        std::vector<uint32_t> peers;  // empty for a broadcast
        application::NetworkMessage message;
        bool reliable = false;
        bool broadcast = false;
    };

    bool InitServer(uint16_t port, int peerLimit) override {
        init_calls.push_back({port, peerLimit, false});
        return bind_succeeds;
    }
    bool InitLocalServer(uint16_t port, int peerLimit) override {
        init_calls.push_back({port, peerLimit, true});
        return bind_succeeds;
    }
    uint16_t BoundPort() const override { return bound_port; }
    void RestrictBroadcastToAdmitted(bool restrict) override { restricted = restrict; }
    void Poll(int timeoutMs, const application::NetworkCallbacks&) override { polls.push_back(timeoutMs); }
    uint64_t Send(uint32_t peer, const application::NetworkMessage& message, bool reliable) override {
        sent.push_back({{peer}, message, reliable, false});
        return 1;
    }
    uint64_t SendMany(const std::vector<uint32_t>& peers, const application::NetworkMessage& message,
                      bool reliable) override {
        sent.push_back({peers, message, reliable, false});
        // Counts the addressed peers, so an empty list gives 0 yet still leaves a record; its
        // broadcast flag is false, which tells it apart from a real broadcast.
        return peers.size();
    }
    uint64_t Broadcast(const application::NetworkMessage& message, bool reliable) override {
        sent.push_back({{}, message, reliable, true});
        return 1;
    }
    void DisconnectPeer(uint32_t peer) override { disconnected.push_back(peer); }
    void Flush() override { ++flushes; }
    void Shutdown() override { ++shutdowns; }
    // Returns at once without waiting, so a loop that relies on this call for its pacing has to
    // sleep by other means.
    bool WaitForActivity(int) override { return false; }
    void LimitIncomingPacketSize(size_t bytes) override { packet_limit = bytes; }

    template <typename T>
    std::vector<Sent> SentOf() const {
        std::vector<Sent> out;
        for (const Sent& s : sent) {
            if (std::holds_alternative<T>(s.message)) out.push_back(s);
        }
        return out;
    }

    struct InitCall {
        uint16_t port = 0;
        int peer_limit = 0;
        bool local = false;
    };
    bool bind_succeeds = true;
    uint16_t bound_port = 4242;
    bool restricted = false;
    // Starts at 0, so a 0 after a run is also what a test sees when no limit was set.
    size_t packet_limit = 0;
    std::vector<InitCall> init_calls;
    std::vector<int> polls;
    std::vector<Sent> sent;
    std::vector<uint32_t> disconnected;
    int flushes = 0;
    int shutdowns = 0;
};

class RecordingLogger : public application::server::LoggerPort {
public:
    void Info(std::string_view text) override { info.emplace_back(text); }
    void Error(std::string_view text) override { errors.emplace_back(text); }
    std::vector<std::string> info;
    std::vector<std::string> errors;
};

}  // namespace zm_test
