#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "application/server/managed_records.h"

// One report of a managed worker to the game backend, made on the server's
// main thread and handed to the managed port, which persists and delivers it.
namespace application::server {

struct ManagedEvent {
  // "ready", "heartbeat", "unhealthy", "command_applied", "cleaned",
  // "player_connected", "player_reconnected", "player_disconnected",
  // "round_finished" or "match_finished".
  std::string kind;
  std::string allocationId;  // empty when the event belongs to no allocation
  std::string matchId;       // empty when the event belongs to no match
  std::string playerId;      // player events only
  std::string state = "Ready";  // status events: "Ready", "Allocated", "Draining" or "Unhealthy"
  std::string commandId;        // "command_applied"
  std::string action;           // "command_applied"
  std::string mapFileRevision;  // goes to the health file, never into a payload
  uint32_t serverTick = 0;
  int32_t slot = -1;
  int32_t capacity = 16;
  int32_t playerCount = 0;
  std::optional<ManagedRound> round;         // "round_finished"
  std::optional<ManagedMatchResult> result;  // "match_finished"
  bool operator==(const ManagedEvent&) const = default;
};

}  // namespace application::server
