#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "application/server/managed_event.h"

// The JSON payload each managed event carries to the backend. Objects keep
// their keys in ascending byte order.
namespace infra::adapters::managed {

nlohmann::json DetailJson(const application::server::ManagedCombatDetail& detail);
nlohmann::json RoundJson(const application::server::ManagedRound& round);
nlohmann::json Payload(const application::server::ManagedEvent& event, const std::string& bootId,
                       const std::string& mode, uint64_t uptimeMs);

}  // namespace infra::adapters::managed
