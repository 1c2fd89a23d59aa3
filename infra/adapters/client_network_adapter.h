#pragma once

// The client's transport: one ENet host with one server peer, the
// reassembly of snapshot fragments and the hand-over of content packets to
// the map content transfer. Everything, the callbacks included, runs on the
// thread that calls Poll.

#include <cstdint>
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

    // An empty store directory in `options` means no content transfer runs.
    explicit ClientNetworkAdapter(content::ClientOptions options);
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
    WireTraffic Traffic() const { return host_.Traffic(); }
    // The ENet peer of the server, or none; for tools that tune the connection.
    ENetPeer* ServerPeer() const { return server_; }

private:
    bool ServerConnected() const;
    // Sends raw bytes to the server peer; false when nothing left.
    bool SendRawToServer(const uint8_t* data, size_t size, bool reliable);
    void Disconnect();
    void Forget();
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
};

}  // namespace infra::adapters
