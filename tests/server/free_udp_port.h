#pragma once

#include <sys/socket.h>

#include <cstdint>

#include "tests/support/free_port.h"

namespace zm_test {

// A loopback UDP port that was free a moment ago, for servers that must be
// told one.
inline uint16_t FreeUdpPort() { return FreeLoopbackPort(SOCK_DGRAM); }

}  // namespace zm_test
