#pragma once

#include <enet/enet.h>

#include <cstdint>

namespace zm_test {

// A loopback UDP port that was free a moment ago, for servers that must be
// told one. ENet must be initialised.
inline uint16_t FreeUdpPort() {
    ENetAddress address{};
    enet_address_set_host_ip(&address, "127.0.0.1");
    address.port = 0;
    ENetHost* probe = enet_host_create(&address, 1, 1, 0, 0);
    ENetAddress bound{};
    enet_socket_get_address(probe->socket, &bound);
    enet_host_destroy(probe);
    return bound.port;
}

}  // namespace zm_test
