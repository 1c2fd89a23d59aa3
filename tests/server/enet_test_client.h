/*
 * Wraps one ENet host and its single peer, so that a test can talk to a server over real loopback
 * UDP. Connect and Disconnect merely start their handshake; the outcome shows in the public flags
 * and in `received` once Service has run. PumpUntil is the loop that calls Service again and again
 * until a test's condition holds.
 */
#pragma once

// A raw ENet client on 127.0.0.1 for the server tests: three channels and the
// range coder, like the game client, and nothing of the game's codec.

#include <enet/enet.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <ctime>
#include <vector>

namespace zm_test {

struct ReceivedPacket {
    uint8_t channel = 0;
    bool reliable = false;
    std::vector<uint8_t> bytes;
};

class EnetTestClient {
public:
    EnetTestClient() {
        host_ = enet_host_create(nullptr, 1, 3, 0, 0);
        if (host_ != nullptr) {
            enet_host_compress_with_range_coder(host_);
        }
    }
    ~EnetTestClient() {
        if (host_ != nullptr) {
            enet_host_destroy(host_);
        }
    }
    EnetTestClient(const EnetTestClient&) = delete;
    EnetTestClient& operator=(const EnetTestClient&) = delete;

    bool Connect(uint16_t port) {
        ENetAddress address{};
        enet_address_set_host_ip(&address, "127.0.0.1");
        address.port = port;
        // Success here means that a peer slot was found, not that the server answered; `connected`
        // turns true later, in Service.
        peer_ = enet_host_connect(host_, &address, 3, 0);
        return peer_ != nullptr;
    }

    void Send(const std::vector<uint8_t>& bytes, uint8_t channel, bool reliable) {
        ENetPacket* packet =
            enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
        // ENet owns the packet once the send succeeds. On failure it stays with the caller, so it
        // is freed here.
        if (enet_peer_send(peer_, channel, packet) != 0) {
            enet_packet_destroy(packet);
        }
        // Pushes the queued packet out now, without waiting for the next Service.
        enet_host_flush(host_);
    }

    void Disconnect() {
        if (peer_ != nullptr) enet_peer_disconnect(peer_, 0);
        enet_host_flush(host_);
    }

    // Services the client once without waiting.
    void Service() {
        ENetEvent event{};
        while (enet_host_service(host_, &event, 0) > 0) {
            if (event.type == ENET_EVENT_TYPE_CONNECT) connected = true;
            if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
                connected = false;
                disconnected = true;
            }
            if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                ReceivedPacket packet;
                packet.channel = event.channelID;
                packet.reliable = (event.packet->flags & ENET_PACKET_FLAG_RELIABLE) != 0;
                // The bytes are copied out first, as the packet that owns them is destroyed below.
                packet.bytes.assign(event.packet->data, event.packet->data + event.packet->dataLength);
                received.push_back(std::move(packet));
                enet_packet_destroy(event.packet);
            }
        }
    }

    bool connected = false;
    bool disconnected = false;
    std::vector<ReceivedPacket> received;

private:
    ENetHost* host_ = nullptr;
    ENetPeer* peer_ = nullptr;
};

// Runs `step` (which services both sides) until `done` holds or the time is up.
inline bool PumpUntil(const std::function<void()>& step, const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::milliseconds(30000)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        step();
        if (done()) return true;
        struct timespec pause {0, 1000000};
        nanosleep(&pause, nullptr);
    }
    // One last look after the time is up; with a limit of 0 the step has not run at all.
    return done();
}

}  // namespace zm_test
