/*
 * Turns a ManagedMatch into the message its players see, and that message into a text key for
 * spotting changes. BuildManagedMatchState reads the match through its accessors, picks the live
 * or the final participant list, ranks it and copies it into the message's fixed array.
 * ManagedMatchStateKey works from the finished message alone. Nothing here changes the match.
 */
#include "application/server/managed_match_state.h"

#include <algorithm>

#include "application/managed_standings.h"

namespace application::server::internal {
namespace {

constexpr const char* kDefaultDisplayName = "Player";

// Clamps before narrowing: a plain cast would turn 256 into 0.
uint8_t SmallCount(size_t count) {
  return static_cast<uint8_t>(std::min<size_t>(count, 255));
}

// Length-prefixed so that no choice of ids can make two different states
// read the same.
void AppendField(std::string& key, const std::string& text) {
  // "ab" becomes "2:ab;".
  key += std::to_string(text.size());
  key += ':';
  key += text;
  key += ';';
}

// Digits never contain the separator, so numbers need no length. Flags come through here too: true
// gives "1;".
void AppendField(std::string& key, int64_t value) {
  key += std::to_string(value);
  key += ';';
}

}  // namespace

std::vector<uint8_t> RankManagedParticipants(const std::vector<ManagedParticipant>& participants,
                                             const std::string& mode) {
  // Standings keep the order of participants, so place i of the returned vector belongs to
  // participant i.
  std::vector<ManagedStanding> standings;
  standings.reserve(participants.size());
  for (const ManagedParticipant& p : participants) {
    standings.push_back({p.forfeit, p.roundWins, p.surviving, p.eliminations, p.survivalMs});
  }
  return RankManagedStandings(standings, mode);
}

MsgManagedMatchState BuildManagedMatchState(const ManagedMatch& match,
                                            const std::array<std::string, core::kMaxPlayers>& names,
                                            uint32_t generation, uint32_t revision) {
  const ManagedAllocation& allocation = match.allocation;
  MsgManagedMatchState message;
  message.mapGeneration = generation;
  message.revision = revision;
  message.matchId = allocation.matchId;
  message.allocationId = allocation.allocationId;
  message.mode = allocation.mode;
  message.phase = static_cast<uint8_t>(match.Phase());
  message.currentRound = static_cast<uint32_t>(match.CurrentRound());
  // Zero for the endless mode. The floor at 0 comes before the cast because -1 would otherwise
  // read as 4294967295.
  message.rounds = allocation.mode == "casual_classic" ? 0 : static_cast<uint32_t>(std::max(0, allocation.rules.rounds));
  message.matchTimeMs = ManagedMilliseconds(match.matchElapsed);
  message.roundRemainingMs = match.RoundRemainingMs();
  message.countdownMs = match.CountdownMs();
  message.readyPlayers = SmallCount(match.ReadyPlayers());
  message.expectedPlayers = SmallCount(match.ExpectedPlayers());
  if (match.finished) message.endReason = match.result.reason;

  // A finished match is shown from its result, so figures, flags and places all come from one
  // list.
  const std::vector<ManagedParticipant>& source = match.finished ? match.result.participants : match.participants;
  const std::vector<uint8_t> ranks = RankManagedParticipants(source, allocation.mode);
  // Ranking covers the full list before this cap, so a listed place still counts participants that
  // do not fit the message.
  const size_t count = std::min(source.size(), message.participants.size());
  for (size_t i = 0; i < count; ++i) {
    const ManagedParticipant& participant = source[i];
    NetManagedMatchParticipant& entry = message.participants[i];
    entry.slot = participant.slot;
    entry.playerId = participant.playerId;
    // The slot is checked before it indexes names; one outside the range gets the default name, as
    // an empty name does.
    const bool seated = participant.slot >= 0 && participant.slot < core::kMaxPlayers;
    entry.displayName = seated ? names[static_cast<size_t>(participant.slot)] : std::string();
    if (entry.displayName.empty()) entry.displayName = kDefaultDisplayName;
    entry.eliminations = std::max(0, participant.eliminations);
    entry.roundWins = std::max(0, participant.roundWins);
    entry.survivalMs = participant.survivalMs;
    // 0 means no place yet: ranks are computed for a running match as well but not shown.
    entry.placement = match.finished ? ranks[i] : 0;
    entry.connected = participant.connected;
    entry.ready = participant.ready;
    entry.forfeited = participant.forfeit;
    entry.surviving = participant.surviving;
  }
  message.participantCount = static_cast<uint8_t>(count);
  return message;
}

// Allocation "a1" in phase 2, round 1, with no participants gives "2:a1;2;1;0;". Eliminations and
// display names are not in the key, so a change in them alone does not alter it.
std::string ManagedMatchStateKey(const MsgManagedMatchState& message) {
  std::string key;
  AppendField(key, message.allocationId);
  AppendField(key, message.phase);
  AppendField(key, message.currentRound);
  AppendField(key, message.participantCount);
  const size_t count = std::min<size_t>(message.participantCount, message.participants.size());
  for (size_t i = 0; i < count; ++i) {
    const NetManagedMatchParticipant& entry = message.participants[i];
    AppendField(key, entry.playerId);
    AppendField(key, entry.connected);
    AppendField(key, entry.ready);
    AppendField(key, entry.forfeited);
    AppendField(key, entry.roundWins);
  }
  return key;
}

}  // namespace application::server::internal
