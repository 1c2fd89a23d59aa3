#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <set>
#include <string>

#include "application/server/managed_command.h"

// What the server keeps of its life as a backend-managed match worker, beside
// the match itself: commands already carried out, the pending start, what was
// reported, and the clocks of heartbeats and publications.
namespace application::server::internal {

inline constexpr size_t kRetainedManagedEventLimit = 96;
// From this backlog on no command is taken and no player admitted, so the
// events that can still arise (one per leaving player, and the few of the
// command in hand) always fit below the retained limit.
inline constexpr size_t kManagedBacklogPause = 32;
inline constexpr size_t kMaxAppliedCommandIds = 4096;
inline constexpr size_t kMaxManagedCommandsPerTick = 32;

// The ids of the commands carried out, oldest first. A reset keeps them: the
// backend repeats a command until it hears of it, even one of an allocation
// the worker has already left.
struct AppliedCommandIds {
  std::deque<std::string> order;
  std::set<std::string> ids;
};

bool ContainsCommandId(const AppliedCommandIds& applied, const std::string& commandId);
// Forgets the oldest id once the set is full, so the newest ids always
// de-duplicate.
void RecordCommandId(AppliedCommandIds& applied, const std::string& commandId);

struct ManagedWorkerState {
  AppliedCommandIds applied;
  bool draining = false;
  bool resetting = false;
  bool backlogReported = false;  // the retained limit was reached and logged
  std::optional<ManagedCommand> pendingStart;
  uint64_t reportedRounds = 0;
  bool resultReported = false;
  float heartbeatElapsed = 0.0f;
  uint32_t stateRevision = 0;
  float publishElapsed = 0.0f;
  std::string lastPublishedKey;
  bool finalStatePublished = false;
  uint32_t rejectedClientMessages = 0;  // telemetry: ready messages that did not count
};

}  // namespace application::server::internal
