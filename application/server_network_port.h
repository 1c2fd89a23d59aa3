#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "application/network_callbacks.h"
#include "application/network_message.h"

namespace application {

// The largest packet a client sends in play (a session command). A server
// without a local session host, the only peer that may upload a map, refuses
// anything larger.
inline constexpr size_t kLargestClientPacketBytes = 621;

// The dedicated server's transport. Peers are named by their ENet incoming id.
class ServerNetworkPort {
public:
    virtual ~ServerNetworkPort() = default;

    virtual bool InitServer(uint16_t port, int peerLimit) = 0;
    virtual bool InitLocalServer(uint16_t port, int peerLimit) { return InitServer(port, peerLimit); }
    virtual uint16_t BoundPort() const { return 0; }
    virtual void RestrictBroadcastToAdmitted(bool) {}
    virtual void SetPeerAdmitted(uint32_t, bool) {}
    virtual void Poll(int timeoutMs, const NetworkCallbacks& callbacks) = 0;
    // Returns the bytes handed to the network, not a confirmation of delivery.
    virtual uint64_t Send(uint32_t peer, const NetworkMessage& message, bool reliable) = 0;
    virtual uint64_t SendMany(const std::vector<uint32_t>& peers, const NetworkMessage& message, bool reliable) {
        uint64_t total = 0;
        for (const uint32_t peer : peers) total += Send(peer, message, reliable);
        return total;
    }
    virtual uint64_t Broadcast(const NetworkMessage& message, bool reliable) = 0;
    virtual void DisconnectPeer(uint32_t peer) = 0;
    virtual void Flush() = 0;
    virtual void Shutdown() = 0;
    // True when it blocked on the network (while idle) for at most the time-out.
    virtual bool WaitForActivity(int) { return false; }
    // The only peer whose map-data packets are accepted, -1 for nobody: a map
    // upload is the session host's right, checked before any decoding.
    virtual void SetMapDataSender(int32_t) {}
    // Caps the size of the packets peers may send.
    virtual void LimitIncomingPacketSize(size_t) {}
};

}  // namespace application
