#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The figures a managed match keeps and reports: per round, per participant,
// and the final result. Plain values, copied into events and payloads.
namespace application::server {

struct ManagedCombatDetail {
  int32_t shots = 0;
  int32_t boosts = 0;
  bool operator==(const ManagedCombatDetail&) const = default;
};

struct ManagedRoundScore {
  std::string playerId;
  int32_t eliminations = 0;
  int32_t deaths = 0;
  ManagedCombatDetail detail;
  bool operator==(const ManagedRoundScore&) const = default;
};

struct ManagedRound {
  int32_t round = 0;                    // counted from 1
  std::optional<std::string> winnerId;  // absent when the round has no winner
  uint64_t durationMs = 0;
  std::vector<ManagedRoundScore> scores;  // participant order
  bool operator==(const ManagedRound&) const = default;
};

struct ManagedParticipant {
  std::string playerId;
  int32_t slot = 0;
  int32_t eliminations = 0;
  int32_t roundWins = 0;
  int32_t roundEliminations = 0;
  int32_t deaths = 0;
  int32_t roundDeaths = 0;
  ManagedCombatDetail detail;
  ManagedCombatDetail roundDetail;
  uint64_t survivalMs = 0;
  bool connected = false;
  bool ready = false;
  bool forfeit = false;
  bool surviving = true;
  double survivalSeconds = 0.0;
  uint32_t shotsSeen = 0;
  uint32_t boostsSeen = 0;
  bool operator==(const ManagedParticipant&) const = default;
};

struct ManagedMatchResult {
  std::string reason;  // "rounds", "last_survivor", "time_limit" or "forfeit"
  uint64_t durationMs = 0;
  std::vector<ManagedRound> rounds;
  std::vector<ManagedParticipant> participants;
  bool operator==(const ManagedMatchResult&) const = default;
};

}  // namespace application::server
