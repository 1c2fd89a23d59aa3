/*
 * Keeps the rules and clocks of one managed match from its allocation to its result. Prepare fixes
 * the terms and the participants, Join and Ready bring the players in, and once a start is
 * requested and all are ready, a countdown leads into play. Advance then does the work of each
 * step: it reads kills and counters from the game state, ends rounds and matches, and puts an
 * intermission between rounds. Finish freezes the result, after which only a late forfeit can
 * still change it. Phase and the other const methods derive their answers from the same fields.
 */
#include "application/server/managed_match.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "application/managed_standings.h"
#include "core/simulation_step.h"

namespace application::server {
namespace {

constexpr int32_t kInt32Max = std::numeric_limits<int32_t>::max();

// The roster is not compared here, since Prepare lets a casual classic change it.
bool SameTerms(const ManagedAllocation& a, const ManagedAllocation& b) {
  return a.instanceId == b.instanceId && a.matchId == b.matchId && a.allocationId == b.allocationId &&
         a.mode == b.mode && a.capacity == b.capacity && a.rules == b.rules;
}

bool OnRoster(const std::vector<ManagedRosterPlayer>& roster, const std::string& playerId) {
  return std::any_of(roster.begin(), roster.end(),
                     [&](const ManagedRosterPlayer& player) { return player.playerId == playerId; });
}

ManagedParticipant NewParticipant(const std::string& playerId, int32_t slot) {
  ManagedParticipant participant;
  participant.playerId = playerId;
  participant.slot = slot;
  return participant;
}

// The casual classic roster merge: players that stay keep their record and
// slot, newcomers take the lowest free slots. False when a newcomer would
// get a slot at or beyond the capacity.
bool MergeRoster(const std::vector<ManagedParticipant>& current, const ManagedAllocation& next,
                 std::vector<ManagedParticipant>& merged) {
  merged.clear();
  for (const ManagedParticipant& participant : current) {
    if (OnRoster(next.roster, participant.playerId)) merged.push_back(participant);
  }
  const size_t kept = merged.size();
  for (const ManagedRosterPlayer& player : next.roster) {
    const bool listed = std::any_of(merged.begin(), merged.begin() + static_cast<std::ptrdiff_t>(kept),
                                    [&](const ManagedParticipant& p) { return p.playerId == player.playerId; });
    if (listed) continue;
    int32_t slot = 0;
    // With slots 0 and 2 kept, two newcomers get 1 and 3.
    while (std::any_of(merged.begin(), merged.end(), [&](const ManagedParticipant& p) { return p.slot == slot; })) {
      ++slot;
    }
    if (slot >= next.capacity) return false;
    merged.push_back(NewParticipant(player.playerId, slot));
  }
  return true;
}

// The participant stays in the list, so its figures remain in the result, while Join refuses it
// and AllReady no longer waits for it.
void MarkForfeited(ManagedParticipant& participant) {
  participant.forfeit = true;
  participant.connected = false;
  participant.ready = false;
  participant.surviving = false;
}

int32_t AddCapped(int32_t total, uint64_t increase) {
  // The increase is capped before the cast, so the 64-bit sum cannot overflow: a total 10 below
  // the cap plus 25 ends exactly at the cap.
  const int64_t sum = static_cast<int64_t>(total) + static_cast<int64_t>(std::min<uint64_t>(increase, kManagedDetailCap));
  return static_cast<int32_t>(std::min<int64_t>(sum, kManagedDetailCap));
}

int32_t AddSaturated(int32_t total, int64_t increase) {
  return static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(total) + increase, kInt32Max));
}

// Reads one player's counters into its match and round figures. The game
// world keeps counters that a respawn or a new body can lower, so only
// growth counts.
void ReadCounters(ManagedParticipant& participant, const core::PlayerStateComponent& player) {
  const int32_t kills = player.score;
  // A score going 2, 3, 0, 1 adds 1, then 0, then 1; the lower score still becomes the new base.
  participant.eliminations =
      AddSaturated(participant.eliminations, std::max<int64_t>(0, int64_t{kills} - participant.roundEliminations));
  participant.roundEliminations = kills;

  const auto shots = static_cast<uint32_t>(player.shotsFired);
  const auto boosts = static_cast<uint32_t>(player.selfBoosts);
  uint64_t shotIncrease = 0;
  uint64_t boostIncrease = 0;
  // With 10 shots and 4 boosts seen, new readings of 3 and 1 add 3 and 1, while 12 and 2 add 2 and
  // 0.
  if (shots < participant.shotsSeen) {
    // A new body: both counters started again from zero.
    shotIncrease = shots;
    boostIncrease = boosts;
  } else {
    shotIncrease = shots - participant.shotsSeen;
    boostIncrease = boosts < participant.boostsSeen ? 0 : boosts - participant.boostsSeen;
  }
  participant.shotsSeen = shots;
  participant.boostsSeen = boosts;
  participant.detail.shots = AddCapped(participant.detail.shots, shotIncrease);
  participant.detail.boosts = AddCapped(participant.detail.boosts, boostIncrease);
  participant.roundDetail.shots = AddCapped(participant.roundDetail.shots, shotIncrease);
  participant.roundDetail.boosts = AddCapped(participant.roundDetail.boosts, boostIncrease);
}

}  // namespace

uint64_t ManagedMilliseconds(double seconds) {
  // Written so that NaN gives 0 too, along with zero and negative times.
  if (!(seconds > 0.0)) return 0;
  // Rounds to the nearest: 1.2346 s becomes 1235.
  const double ms = seconds * 1000.0 + 0.5;
  // The bound is 2 to the power of 64, from which on the cast would be undefined; infinity ends
  // here too.
  if (!(ms < 18446744073709551616.0)) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(ms);
}

bool IsManagedDuel(const std::string& mode) { return IsManagedDuelMode(mode); }

bool ManagedMatch::Prepare(const ManagedAllocation& next) {
  if (!ValidManagedAllocation(next)) return false;
  const bool casualClassic = next.mode == "casual_classic";
  if (prepared) {
    if (!SameTerms(allocation, next)) return false;
    if (!casualClassic) return allocation.roster == next.roster;
    // Somebody connected would lose the seat in the merge, so such a roster is refused before
    // anything changes.
    for (const ManagedParticipant& participant : participants) {
      if (participant.connected && !OnRoster(next.roster, participant.playerId)) return false;
    }
  }
  if (casualClassic) {
    std::vector<ManagedParticipant> merged;
    if (!MergeRoster(participants, next, merged)) return false;
    participants = std::move(merged);
  }
  allocation = next;
  prepared = true;
  // Adds the whole roster on a first prepare, with the roster index as slot. After a casual
  // classic merge everyone is listed already and the loop does nothing.
  for (size_t i = participants.size(); i < allocation.roster.size(); ++i) {
    participants.push_back(NewParticipant(allocation.roster[i].playerId, static_cast<int32_t>(i)));
  }
  return true;
}

void ManagedMatch::RequestStart() {
  startRequested = true;
  TryStart();
}

void ManagedMatch::TryStart() {
  // A countdown below 0 means none is running, so calling this again does not restart one.
  if (prepared && startRequested && !started && !finished && AllReady() && countdown < 0.0) {
    countdown = kManagedStartCountdownSeconds;
  }
}

int ManagedMatch::Join(const std::string& playerId) {
  if (!prepared || finished) return -1;
  for (ManagedParticipant& participant : participants) {
    if (participant.playerId != playerId) continue;
    if (participant.forfeit || participant.connected) return -1;
    participant.connected = true;
    participant.ready = false;  // a returning player declares itself ready again
    return participant.slot;
  }
  return -1;
}

bool ManagedMatch::Ready(int32_t slot) {
  if (finished) return false;
  for (ManagedParticipant& participant : participants) {
    if (participant.slot != slot || !participant.connected || participant.forfeit) continue;
    participant.ready = true;
    TryStart();
    return true;
  }
  return false;
}

void ManagedMatch::Disconnect(int32_t slot) {
  bool found = false;
  for (ManagedParticipant& participant : participants) {
    if (participant.slot != slot) continue;
    participant.connected = false;
    participant.ready = false;
    found = true;
  }
  // Before play, a loss cancels the countdown and TryStart begins a full one later. After the
  // start, Paused decides what the loss means.
  if (found && !started) countdown = -1.0;
}

void ManagedMatch::Forfeit(const std::string& playerId) {
  if (!started) return;
  auto it = std::find_if(participants.begin(), participants.end(),
                         [&](const ManagedParticipant& p) { return p.playerId == playerId; });
  // An id that is not in the match changes nothing: ending a duel on it
  // would hand the other player a win nobody earned.
  if (it == participants.end()) return;
  // When both players of a duel forfeit, the second comes after the end; the stored copy is then
  // refreshed. A match that ended for another reason keeps its result.
  if (finished) {
    if (result.reason != "forfeit") return;
    MarkForfeited(*it);
    result.participants = participants;
    return;
  }
  MarkForfeited(*it);
  // The participant is marked first, so ExpectedPlayers no longer counts it: a ranked classic of
  // five ends at the fourth forfeit.
  if (IsManagedDuel(allocation.mode) || ExpectedPlayers() <= 1) Finish("forfeit");
}

void ManagedMatch::Finish(const std::string& reason) {
  if (finished) return;
  finished = true;
  result.reason = reason;
  result.durationMs = ManagedMilliseconds(matchElapsed);
  result.rounds = rounds;
  result.participants = participants;
}

void ManagedMatch::BeginNextRound(core::GameState& state) {
  if (!intermission || finished) return;
  core::ResetMatchRound(state);
  intermission = false;
  roundElapsed = 0.0;
  intermissionElapsed = 0.0;
  for (ManagedParticipant& participant : participants) {
    // ReadCounters measures growth against this, so it goes back to 0 with the round. shotsSeen
    // and boostsSeen stay, as a fall of those counters is recognised there.
    participant.roundEliminations = 0;
    participant.roundDeaths = 0;
    participant.roundDetail = {};
  }
}

void ManagedMatch::Advance(float dt, core::GameState& state) {
  // A bad step is ignored whole, since one NaN would spoil the clocks for good.
  if (!prepared || finished || !std::isfinite(dt) || dt < 0.0f) return;
  const double step = dt;

  if (!started) {
    if (startRequested && AllReady()) {
      TryStart();
      const double left = countdown - step;
      if (left > 0.0) {
        countdown = left;
        // Steps add up with rounding errors, so a remainder within the tolerance counts as zero;
        // otherwise the start would slip by a step.
        if (left <= kManagedClockTolerance) started = true;
      } else {
        countdown = 0.0;
        started = true;
      }
    } else {
      countdown = -1.0;
    }
    return;  // play begins with the next step
  }
  if (Paused()) return;
  if (intermission) {
    intermissionElapsed += step;
    if (intermissionElapsed + kManagedClockTolerance >= kManagedIntermissionSeconds) BeginNextRound(state);
    return;
  }

  matchElapsed += step;
  roundElapsed += step;

  // Keeps the loop inside the kills array whatever killCount says. Each entry adds a death, so the
  // list must hold only the kills since the previous call.
  const int kills = std::clamp<int32_t>(state.killCount, 0, static_cast<int32_t>(state.kills.size()));
  for (int i = 0; i < kills; ++i) {
    for (ManagedParticipant& participant : participants) {
      if (participant.slot != state.kills[static_cast<size_t>(i)].victimId) continue;
      participant.deaths = AddSaturated(participant.deaths, 1);
      participant.roundDeaths = AddSaturated(participant.roundDeaths, 1);
    }
  }

  for (ManagedParticipant& participant : participants) {
    if (!state.world) {
      participant.surviving = false;
      continue;
    }
    const core::GameWorld& world = *state.world;
    const core::Health* health = world.TryGetPlayerHealth(participant.slot);
    const core::CaptureState* capture = world.TryGetPlayerCapture(participant.slot);
    participant.surviving = !participant.forfeit && health != nullptr && health->alive && capture != nullptr &&
                            !capture->isCaptured;
    if (const core::PlayerStateComponent* player = world.TryGetPlayerState(participant.slot)) {
      ReadCounters(participant, *player);
    }
    if (participant.surviving && participant.connected) {
      participant.survivalSeconds += step;
      participant.survivalMs = ManagedMilliseconds(participant.survivalSeconds);
    }
  }

  const std::string& mode = allocation.mode;
  const bool duel = IsManagedDuel(mode);
  // Tested before the round end: if both fall on one step, the match ends by time and no round is
  // recorded.
  if (mode == "ranked_classic" && matchElapsed + kManagedClockTolerance >= allocation.rules.matchSeconds) {
    Finish("time_limit");
    return;
  }
  if (duel && !state.roundOver) {
    if (roundElapsed + kManagedClockTolerance < allocation.rules.roundSeconds) return;
    int32_t best = -1;
    int32_t winner = -1;
    // The highest count wins the timed-out round: 3 against 1 gives the first one's slot, while an
    // equal 2 against 2, or 0 against 0, leaves -1 for a draw.
    for (const ManagedParticipant& participant : participants) {
      if (participant.roundEliminations > best) {
        best = participant.roundEliminations;
        winner = participant.slot;
      } else if (participant.roundEliminations == best) {
        winner = -1;
      }
    }
    state.roundOver = true;
    state.winnerId = winner;
    state.roundResetTimer = kManagedTimeoutResetSeconds;
  }
  if (!state.roundOver) return;

  // Counted apart from the vector, because ReleaseReportedRounds shortens that while the numbering
  // must go on.
  if (roundsCompleted < kInt32Max) ++roundsCompleted;
  ManagedRound round;
  round.round = roundsCompleted;
  round.durationMs = ManagedMilliseconds(roundElapsed);
  round.scores.reserve(participants.size());
  for (const ManagedParticipant& participant : participants) {
    round.scores.push_back({participant.playerId, participant.roundEliminations, participant.roundDeaths,
                            participant.roundDetail});
  }
  // A winnerId of -1 matches no slot, so a drawn round adds no win.
  for (ManagedParticipant& participant : participants) {
    if (participant.slot != state.winnerId) continue;
    round.winnerId = participant.playerId;
    participant.roundWins = AddSaturated(participant.roundWins, 1);
    break;
  }
  rounds.push_back(std::move(round));

  if (mode == "ranked_classic") {
    Finish("last_survivor");
  } else if (duel) {
    // A majority of the rounds: 2 of 3, 2 of 2, 1 of 1. Draws cannot prolong the duel, as the
    // number of rounds played is a limit too.
    const int32_t needed = allocation.rules.rounds / 2 + 1;
    const bool decided = std::any_of(participants.begin(), participants.end(),
                                     [&](const ManagedParticipant& p) { return p.roundWins >= needed; });
    if (rounds.size() >= static_cast<size_t>(std::max(0, allocation.rules.rounds)) || decided) {
      Finish("rounds");
    } else {
      intermission = true;
    }
  } else {
    intermission = true;
  }
}

uint64_t ManagedMatch::ReleaseReportedRounds(uint64_t count) {
  // Other modes keep their rounds because Finish copies them into the result.
  if (allocation.mode != "casual_classic") return 0;
  const uint64_t released = std::min<uint64_t>(count, rounds.size());
  rounds.erase(rounds.begin(), rounds.begin() + static_cast<std::ptrdiff_t>(released));
  return released;
}

int ManagedMatch::Phase() const {
  if (finished) return kManagedPhaseFinished;
  if (!started) return countdown >= 0.0 && AllReady() ? kManagedPhaseCountdown : kManagedPhaseWaiting;
  if (Paused()) return kManagedPhasePaused;
  return intermission ? kManagedPhaseIntermission : kManagedPhasePlaying;
}

int ManagedMatch::CurrentRound() const {
  // In play the running round counts too: after one completed round this gives 1 in the
  // intermission and 2 once the next begins. A match that ended with no round recorded gives 0,
  // raised to 1 below.
  const int64_t round = int64_t{roundsCompleted} + (intermission || finished ? 0 : 1);
  if (round <= 0) return 1;
  return static_cast<int>(std::min<int64_t>(round, kInt32Max));
}

uint64_t ManagedMatch::CountdownMs() const {
  if (finished) return 0;
  if (intermission) return ManagedMilliseconds(kManagedIntermissionSeconds - intermissionElapsed);
  return ManagedMilliseconds(countdown);
}

uint64_t ManagedMatch::RoundRemainingMs() const {
  if (IsManagedDuel(allocation.mode)) return ManagedMilliseconds(allocation.rules.roundSeconds - roundElapsed);
  if (allocation.mode == "ranked_classic") return ManagedMilliseconds(allocation.rules.matchSeconds - matchElapsed);
  return 0;
}

size_t ManagedMatch::ReadyPlayers() const {
  return static_cast<size_t>(std::count_if(participants.begin(), participants.end(), [](const ManagedParticipant& p) {
    return p.connected && p.ready && !p.forfeit;
  }));
}

size_t ManagedMatch::ExpectedPlayers() const {
  return static_cast<size_t>(
      std::count_if(participants.begin(), participants.end(), [](const ManagedParticipant& p) { return !p.forfeit; }));
}

bool ManagedMatch::Paused() const {
  if (!IsManagedDuel(allocation.mode) || !allocation.rules.pauseOnDisconnect) return false;
  // A player who returned but is not ready yet still holds up the duel, so play goes on only after
  // a new Ready.
  return std::any_of(participants.begin(), participants.end(),
                     [](const ManagedParticipant& p) { return !p.forfeit && !(p.connected && p.ready); });
}

bool ManagedMatch::AllReady() const {
  // all_of is true for an empty list, which would let a match with nobody in it start.
  if (participants.empty()) return false;
  return std::all_of(participants.begin(), participants.end(),
                     [](const ManagedParticipant& p) { return p.forfeit || (p.connected && p.ready); });
}

}  // namespace application::server
