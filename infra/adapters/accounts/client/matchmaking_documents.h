#pragma once

#include <string>
#include <vector>

#include "application/client/online/matchmaking_records.h"

// Strict readers of the account service's matchmaking documents: the queues
// on offer and the player's situation. A reader returns a whole record or
// throws std::runtime_error("Invalid matchmaking response"), or the JSON
// library's error for a missing member, a wrong type or bad syntax; it keeps
// no state.
namespace infra::adapters::accounts {

std::vector<application::client::MatchmakingMode> ReadMatchmakingModes(const std::string& body);

application::client::MatchmakingSnapshot ReadMatchmakingSnapshot(const std::string& body);

}  // namespace infra::adapters::accounts
