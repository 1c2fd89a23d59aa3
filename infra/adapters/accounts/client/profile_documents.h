#pragma once

#include <string>

#include "application/client/online/profile_records.h"

// Strict readers of the account service's profile documents: the summary of
// "/v1/game/me", the lifetime statistics and one page of the match history.
// A value either passes unchanged or the whole document is refused: every
// reader throws std::runtime_error("Invalid player profile response"), or the
// JSON library's error for a missing key or a wrong container, and keeps no
// state.
namespace infra::adapters::accounts {

// The summary's "id" must equal `playerId` byte for byte.
application::client::PlayerProfileSummary ReadPlayerSummary(const std::string& body, const std::string& playerId);

application::client::PlayerLifetimeStatistics ReadPlayerStatistics(const std::string& body);

// Keeps only the values of the participant `playerId`, who must be in every match.
application::client::PlayerHistoryPage ReadPlayerHistory(const std::string& body, const std::string& playerId);

}  // namespace infra::adapters::accounts
