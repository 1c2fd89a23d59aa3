#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the game backend asks a managed worker to do, as read from its
// assignment replies.
namespace application::server {

struct ManagedRosterPlayer {
  std::string playerId;  // canonical UUID text
  bool operator==(const ManagedRosterPlayer&) const = default;
};

struct ManagedMatchRules {
  int32_t rounds = 3;
  int32_t roundSeconds = 180;
  int32_t killLimit = 5;
  int32_t matchSeconds = 900;
  int32_t reconnectSeconds = 30;
  bool pauseOnDisconnect = true;
  bool operator==(const ManagedMatchRules&) const = default;
};

struct ManagedAllocation {
  std::string instanceId;
  std::string matchId;
  std::string allocationId;
  std::string mode;
  int32_t capacity = 16;
  std::vector<ManagedRosterPlayer> roster;  // at most 16 when it comes from the backend
  ManagedMatchRules rules;
  bool operator==(const ManagedAllocation&) const = default;
};

struct ManagedCommand {
  std::string commandId;  // canonical UUID text
  // "prepare", "start", "finish-forfeit", "drain", "resume", "cancel" or "reset".
  std::string action;
  std::string allocationId;  // empty when the backend sent none or null
  std::string playerId;      // "finish-forfeit" only
  std::optional<ManagedAllocation> allocation;  // exactly for "prepare"
  bool operator==(const ManagedCommand&) const = default;
};

// Whether a match that has prepared nothing yet would take this allocation:
// a known mode, identifiers, capacity and roster size, the rules of the mode,
// unique non-empty roster ids. The match's own preparation starts with the
// same test.
bool ValidManagedAllocation(const ManagedAllocation& allocation);

}  // namespace application::server
