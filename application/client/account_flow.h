#pragma once

// The account events turned into the client's account state, once per frame
// before every other flow, and what that state allows the player.

#include "application/client/client_flow_states.h"
#include "application/client/service_ports.h"
#include "application/clock_port.h"

namespace application::client::internal {

inline constexpr int kAccountEventsPerPoll = 64;
inline constexpr double kHeartbeatSeconds = 30.0;

// Drains up to 64 account events and keeps the play session alive.
void PollAccountFlow(ClientAccountState& account, AccountPort& port, ClockPort& clock);

}  // namespace application::client::internal
