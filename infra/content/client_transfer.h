#pragma once

// The client half of the map content transfer, as the game connection sees
// it: it is offered every received packet first, hands back packets to send
// and finished maps, and reports its progress.
//
// This build carries no content download yet: the transfer takes the content
// packets off the game connection (so they are never mistaken for bad game
// messages) and drops them, and never produces a map; servers then fall back
// to sending maps inline.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "application/map_document.h"
#include "application/map_transfer_progress.h"

namespace infra::content {

struct ClientOptions {
    std::filesystem::path directory;  // the content store; empty: the connection runs without a transfer
    bool allow_loopback_http = false;
    std::filesystem::path shipped_directory;
};

class ClientTransfer {
public:
    using SendFunction = std::function<void(uint32_t peer, std::vector<uint8_t> bytes)>;

    explicit ClientTransfer(ClientOptions options);
    ~ClientTransfer();
    ClientTransfer(const ClientTransfer&) = delete;
    ClientTransfer& operator=(const ClientTransfer&) = delete;

    // True when the packet is a content-transfer packet and was taken.
    bool Receive(const uint8_t* data, uint64_t size);
    // Sends what is pending through `send`; a map finished since the last call.
    std::optional<application::MapDocument> Poll(const SendFunction& send);
    void Cancel();
    application::MapTransferProgress Progress() const;

    const ClientOptions& Options() const { return options_; }

private:
    ClientOptions options_;
};

// Kinds 23 to 26, 34 and 35: the packets that belong to the content transfer.
bool IsContentPacket(const uint8_t* data, uint64_t size);

}  // namespace infra::content
