/*
 * Checks an allocation by its own values, without looking at any running match.
 * ManagedMatch::Prepare calls it first, so the code after that can rely on the ranges tested here.
 * Checks shared by all modes stand around the ones that differ between duel and classic.
 */
#include "application/server/managed_command.h"

#include <set>

namespace application::server {
namespace {

bool IsDuel(const std::string& mode) {
  return mode == "ranked_duel" || mode == "casual_duel";
}

bool IsClassic(const std::string& mode) {
  return mode == "ranked_classic" || mode == "casual_classic";
}

bool Within(int32_t value, int32_t low, int32_t high) {
  return value >= low && value <= high;
}

}  // namespace

bool ValidManagedAllocation(const ManagedAllocation& allocation) {
  const std::string& mode = allocation.mode;
  const ManagedMatchRules& rules = allocation.rules;
  if (!IsDuel(mode) && !IsClassic(mode)) return false;
  if (allocation.instanceId.empty() || allocation.matchId.empty() || allocation.allocationId.empty()) return false;
  if (!Within(allocation.capacity, 1, 16)) return false;
  const auto rosterSize = static_cast<int64_t>(allocation.roster.size());
  if (rosterSize == 0 || rosterSize > allocation.capacity) return false;
  if (IsDuel(mode)) {
    if (allocation.capacity != 2 || rosterSize != 2) return false;
    if (!Within(rules.rounds, 1, 3) || !Within(rules.roundSeconds, 1, 180) || !Within(rules.killLimit, 1, 5) ||
        !Within(rules.matchSeconds, 0, 900)) {
      return false;
    }
  } else {
    // A ranked classic needs at least five players.
    if (mode == "ranked_classic" && rosterSize <= 4) return false;
    if (!Within(rules.rounds, 1, 3) || rules.roundSeconds < 0 || rules.killLimit < 0 ||
        !Within(rules.matchSeconds, 0, 900)) {
      return false;
    }
    // Zero passes the range above, but with it ManagedMatch::Advance would end a ranked classic on
    // its first step of play.
    if (mode == "ranked_classic" && rules.matchSeconds == 0) return false;
  }
  if (!Within(rules.reconnectSeconds, 1, 300)) return false;
  std::set<std::string> seen;
  for (const ManagedRosterPlayer& player : allocation.roster) {
    // insert reports false for an id already seen, so a duplicate fails here.
    if (player.playerId.empty() || !seen.insert(player.playerId).second) return false;
  }
  return true;
}

}  // namespace application::server
