#pragma once

// A UDP relay on 127.0.0.1 between the bots and the server that delays,
// reorders and drops datagrams, for loopback runs on a machine without a
// network emulator. Each client address gets a socket of its own towards the
// server, so the server still sees one peer per client. Every datagram,
// either way, is dropped with the loss probability or else held for the
// delay plus a uniform jitter; the draws come from one seeded generator, so
// a run's pattern of losses depends only on its seed and its traffic.
// The relay works on a thread of its own.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace bots {

struct RelaySettings {
    double delay_ms = 0.0;
    double jitter_ms = 0.0;  // the delay varies by up to this much either way
    double loss = 0.0;       // probability, 0 to 1
    uint32_t seed = 1;
};

struct RelayCounts {
    uint64_t forwarded = 0;
    uint64_t dropped = 0;
};

class LossyRelay {
public:
    LossyRelay() = default;
    ~LossyRelay();
    LossyRelay(const LossyRelay&) = delete;
    LossyRelay& operator=(const LossyRelay&) = delete;

    // Binds a free port of 127.0.0.1 and starts relaying to `serverPort`
    // there; false with a message when the socket cannot be had.
    bool Start(uint16_t serverPort, const RelaySettings& settings, std::string& error);
    // The port clients connect to.
    uint16_t Port() const { return port_; }
    void Stop();
    RelayCounts Counts() const { return {forwarded_.load(), dropped_.load()}; }

private:
    void Run(uint16_t serverPort, RelaySettings settings);

    int front_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> forwarded_{0};
    std::atomic<uint64_t> dropped_{0};
    std::thread worker_;
};

}  // namespace bots
