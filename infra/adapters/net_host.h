#pragma once

// What the client and server transports share: starting the network library,
// the transport-level callbacks, and the owner of one ENet host whose Send
// picks the channel a message's kind calls for.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "application/network_callbacks.h"

typedef struct _ENetHost ENetHost;
typedef struct _ENetPeer ENetPeer;

namespace infra {

// ENet's result, 0 on success.
int NetInit();
void NetDeinit();

struct NetCallbacks {
    std::function<void(uint32_t peer)> connected;
    std::function<void(uint32_t peer)> disconnected;
    std::function<void(uint32_t peer, const uint8_t* data, uint64_t size)> received;
};

// Callbacks whose `received` decodes each packet as a game message and
// reports `message` or `invalidPacket`. Keeps its own copy of `callbacks`.
NetCallbacks ToInfraCallbacks(const application::NetworkCallbacks& callbacks);

// The ENet channel of a packet: reliable session commands, tutorial commands
// and input batches have channel 2 to themselves (when the peer has it),
// other reliable packets go on 0, unreliable ones on 1.
uint8_t ChannelFor(const ENetPeer* peer, const uint8_t* data, size_t size, bool reliable);

// The time-outs and the packet throttle of a game connection, set the same
// by the client on its server peer and by the server on each client peer.
// The throttle is told to the other end, so it is set once connected; the
// time-outs alone may be set while connecting.
void ConfigureGameLinkTimeouts(ENetPeer* peer);
void ConfigureGameLink(ENetPeer* peer);
// True when a connected peer has acknowledged nothing for the link's
// time-out by the host's service time `now`. A live peer acknowledges the
// host's pings at least, so only one that stopped answering gets there.
bool GameLinkSilent(const ENetPeer* peer, uint32_t now);

// What one host put on and took off the wire since it was created: UDP
// payloads after compression, ENet's own headers and acknowledgements
// included. ENet counts in 32 bits, so the totals wrap after 4 GiB.
struct WireTraffic {
    uint64_t sent_bytes = 0;
    uint64_t received_bytes = 0;
};

class NetHost {
public:
    NetHost() = default;
    ~NetHost();
    NetHost(const NetHost&) = delete;
    NetHost& operator=(const NetHost&) = delete;

    ENetHost* Get() const { return host_; }
    explicit operator bool() const { return host_ != nullptr; }
    // Takes ownership, destroying the previous host.
    void Reset(ENetHost* host = nullptr);

    // Sends one packet to the connected peer with that incoming id. Unreliable
    // snapshot fragments go unsequenced. False when nothing left: no host, no
    // such connected peer, or ENet refused the packet.
    bool Send(uint32_t peerId, const uint8_t* data, uint64_t size, bool reliable);
    // Sends one packet, built once and shared, to every connected peer of
    // `peerIds`, as Send would to each; the number of peers it was queued for.
    size_t SendShared(const std::vector<uint32_t>& peerIds, const uint8_t* data, uint64_t size, bool reliable);

    // Zero without a host.
    WireTraffic Traffic() const;

private:
    ENetPeer* ConnectedPeer(uint32_t peerId) const;

    ENetHost* host_ = nullptr;
};

}  // namespace infra
