#pragma once

// The client's connection to one game server. Everything, the callbacks
// included, runs on the thread that calls Poll.

#include <cstdint>
#include <optional>
#include <string>

#include "application/map_transfer_progress.h"
#include "application/network_callbacks.h"
#include "application/network_message.h"

namespace application {

class ClientNetworkPort {
public:
    virtual ~ClientNetworkPort() = default;

    // True when a connection attempt is under way; the outcome comes through Poll.
    virtual bool InitClient(const std::string& host, uint16_t port) = 0;
    // The smoothed round-trip time, once the server has been heard from.
    virtual std::optional<uint32_t> RoundTripTimeMs() const = 0;
    virtual MapTransferProgress LoadingProgress() const { return {}; }
    // Delivers every pending event; only the first wait may block, for at most timeoutMs.
    virtual void Poll(int timeoutMs, const NetworkCallbacks& callbacks) = 0;
    // The bytes handed to the network, or 0 when nothing left (no encoding,
    // no connected peer, a refused packet).
    virtual uint64_t Send(uint32_t peer, const NetworkMessage& message, bool reliable) = 0;
    virtual uint64_t SendToServer(const NetworkMessage& message, bool reliable) = 0;
    virtual void Flush() = 0;
    virtual void Shutdown() = 0;
};

}  // namespace application
