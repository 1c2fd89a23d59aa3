#pragma once

// The account events turned into the client's account state, once per frame
// before every other flow, and what that state allows the player.

#include <optional>
#include <string>

#include "application/client/session/client_flow_states.h"
#include "application/client/session/service_ports.h"
#include "application/clock_port.h"

namespace application::client::internal {

inline constexpr int kAccountEventsPerPoll = 64;
inline constexpr double kHeartbeatSeconds = 30.0;

// The player id of a profile, empty without one.
inline std::string PlayerIdOf(const std::optional<accounts::Profile>& profile) {
    return profile ? profile->id : std::string();
}

// Drains up to 64 account events and keeps the play session alive.
void PollAccountFlow(ClientAccountState& account, AccountPort& port, ClockPort& clock);

}  // namespace application::client::internal
