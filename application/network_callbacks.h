#pragma once

#include <cstdint>
#include <functional>

#include "application/network_message.h"

namespace application {

// What a network port reports from inside its Poll, on the polling thread.
// An empty callback is simply not called.
struct NetworkCallbacks {
    std::function<void(uint32_t peer)> connected;
    std::function<void(uint32_t peer)> disconnected;
    std::function<void(uint32_t peer, const NetworkMessage& message, uint64_t bytes)> message;
    std::function<void(uint32_t peer, uint64_t bytes)> invalidPacket;
};

}  // namespace application
