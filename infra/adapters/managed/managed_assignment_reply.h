#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "application/server/managed_command.h"

// Reads the game backend's answer to an assignment request.
namespace infra::adapters::managed {

inline constexpr std::size_t kMaxCommandsPerReply = 32;
inline constexpr std::size_t kMaxRosterPlayers = 16;
inline constexpr int kMaxHoldSeconds = 25;

struct AssignmentReply {
  std::vector<application::server::ManagedCommand> commands;
  std::string map;     // the published map's SHA-256, empty when absent or not 64 lower-case hex digits
  bool alive = false;  // read only when the request carried the boot id
  int hold = -1;       // -1 when the backend gave none; else 0 to 25
};

// Nothing when the body is not a JSON object with "commands" (the request then
// counts as failed). Throws for a batch that holds anything invalid, so one bad
// command discards the whole batch.
std::optional<AssignmentReply> ParseAssignmentReply(const std::string& body, int waitSeconds, bool withBoot);

// The named member, which must be a string holding a canonical UUID; returned
// in lower case. Throws "Invalid worker identifier" for a string that is not one.
std::string Id(const nlohmann::json& object, const char* name);

}  // namespace infra::adapters::managed
