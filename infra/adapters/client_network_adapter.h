#pragma once

// The client's transport: one ENet host with one server peer, the
// reassembly of snapshot fragments and the hand-over of content packets to
// the map content transfer. Everything, the callbacks included, runs on the
// thread that calls Poll, but for a keeper thread that services the host
// while that thread is busy elsewhere and holds what arrives for its Poll.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "application/client_network_port.h"
#include "infra/adapters/net_host.h"
#include "infra/adapters/snapshot_assembler.h"
#include "infra/content/client_transfer.h"

namespace infra::adapters {

class ClientNetworkAdapter final : public application::ClientNetworkPort {
public:
    static constexpr size_t kChannels = 3;
    // One map-data message of up to 16 MiB and its header.
    static constexpr size_t kMaxPacketBytes = 0x1000008;
    static constexpr size_t kMaxWaitingDataBytes = 0x2000010;

    using Clock = std::chrono::steady_clock;
    // The clock the keeper measures the caller's absence by; tests move it.
    using ClockFunction = std::function<Clock::time_point()>;

    // An empty store directory in `options` means no content transfer runs;
    // an empty `clock` is the steady clock.
    explicit ClientNetworkAdapter(content::ClientOptions options, ClockFunction clock = {});
    ~ClientNetworkAdapter() override;
    ClientNetworkAdapter(const ClientNetworkAdapter&) = delete;
    ClientNetworkAdapter& operator=(const ClientNetworkAdapter&) = delete;

    bool InitClient(const std::string& host, uint16_t port) override;
    std::optional<uint32_t> RoundTripTimeMs() const override;
    application::MapTransferProgress LoadingProgress() const override;
    void Poll(int timeoutMs, const application::NetworkCallbacks& callbacks) override;
    uint64_t Send(uint32_t peer, const application::NetworkMessage& message, bool reliable) override;
    uint64_t SendToServer(const application::NetworkMessage& message, bool reliable) override;
    void Flush() override;
    void Shutdown() override;

    bool HasContentTransfer() const { return transfer_ != nullptr; }
    // The wire bytes of the current connection's host, for load measurements.
    WireTraffic Traffic() const;
    // Runs `tune` on the ENet peer of the server, when there is one, while
    // nothing else services the host; for tools that tune the connection.
    void TuneServerPeer(const std::function<void(ENetPeer*)>& tune);

    // Without a Poll for this long the keeper services the host.
    static constexpr int kKeeperIdleMs = 200;
    // The keeper stands in for a frame, not for a caller that stopped: once
    // nothing has polled for this long the link goes silent and the server
    // drops the player at its own time-out, as for a vanished client. The
    // longest frame of an arena's preparation (the first one, which builds
    // the scene's programs) took up to 10 s on two processors shared with two
    // busy loops, Release build with no shader cache, and 15.2 s with a build
    // running beside them; twice the worst, a frozen client is gone a minute
    // after its last frame, with the server's 30 s.
    static constexpr int kKeeperBoundMs = 30000;
    // How often the keeper looks whether the host needs it.
    static constexpr int kKeeperBeatMs = 50;
    // Held packets beyond this many: the keeper drops what came unreliably,
    // as the network might have. Reliable ones are held while the waiting
    // data cap allows: what the keeper holds counts against it as if ENet
    // still held it, so past the cap ENet leaves the server's reliable data
    // unacknowledged and the server sends it again later.
    static constexpr size_t kMaxHeldEvents = 4096;
    // What one held packet counts against the cap besides its bytes: its
    // bookkeeping, so that a flood of tiny packets is bounded too.
    static constexpr size_t kHeldPacketCostBytes = 128;

private:
    struct Keeper;

    // The callers of these hold the keeper's lock.
    bool ServerConnected() const;
    bool SendRawToServerLocked(const uint8_t* data, size_t size, bool reliable);
    void DisconnectLocked();

    // Sends raw bytes to the server peer; false when nothing left.
    bool SendRawToServer(const uint8_t* data, size_t size, bool reliable);
    void Forget();
    void Keep();
    void HandleConnect(uint32_t peer, const application::NetworkCallbacks& callbacks);
    void HandleDisconnect(uint32_t peer, const application::NetworkCallbacks& callbacks);
    void HandleReceive(uint32_t peer, const uint8_t* data, size_t size,
                       const application::NetworkCallbacks& callbacks);
    void PollTransfer(const application::NetworkCallbacks& callbacks);

    NetHost host_;
    ENetPeer* server_ = nullptr;
    std::unique_ptr<content::ClientTransfer> transfer_;
    uint32_t sessionMapGeneration_ = 0;
    SnapshotAssembler assembler_;
    std::unique_ptr<Keeper> keeper_;
};

}  // namespace infra::adapters
