#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "application/server/managed_command.h"
#include "application/server/managed_records.h"
#include "core/game_state.h"

// The referee of one backend-assigned match: roster, readiness, the start
// countdown, rounds, pauses, forfeits and the result. It owns no thread or
// timer; the server's main thread calls it, once per fixed step for Advance.
namespace application::server {

inline constexpr double kManagedStartCountdownSeconds = 3.0;
inline constexpr double kManagedIntermissionSeconds = 5.0;
// What the simulation's own round reset countdown is set to when a duel round
// runs out of time, so the state looks like a round the simulation decided.
inline constexpr float kManagedTimeoutResetSeconds = 5.0f;
// Clocks add 0.02 s steps in float, so comparisons allow for the drift.
inline constexpr double kManagedClockTolerance = 0.0001;
inline constexpr int32_t kManagedDetailCap = 1000000;

inline constexpr int kManagedPhaseWaiting = 0;
inline constexpr int kManagedPhaseCountdown = 1;
inline constexpr int kManagedPhasePlaying = 2;
inline constexpr int kManagedPhasePaused = 3;
inline constexpr int kManagedPhaseIntermission = 4;
inline constexpr int kManagedPhaseFinished = 5;

// Seconds to whole milliseconds, rounded half up; 0 for anything not positive.
uint64_t ManagedMilliseconds(double seconds);

// "ranked_duel" or "casual_duel".
bool IsManagedDuel(const std::string& mode);

struct ManagedMatch {
  ManagedAllocation allocation;
  std::vector<ManagedParticipant> participants;
  std::vector<ManagedRound> rounds;  // recorded and not yet released
  int32_t roundsCompleted = 0;       // saturates at the int32 maximum
  ManagedMatchResult result;         // filled once, by Finish
  bool prepared = false;
  bool startRequested = false;
  bool started = false;
  bool finished = false;
  bool intermission = false;
  double matchElapsed = 0.0;
  double roundElapsed = 0.0;
  double intermissionElapsed = 0.0;
  double countdown = -1.0;  // -1: no countdown runs

  // Adopts a valid allocation; a repeated one must match what is prepared.
  // False leaves the match unchanged.
  bool Prepare(const ManagedAllocation& next);
  void RequestStart();
  void TryStart();
  // The slot of an arriving roster player, or -1.
  int Join(const std::string& playerId);
  bool Ready(int32_t slot);
  void Disconnect(int32_t slot);
  void Forfeit(const std::string& playerId);
  void Finish(const std::string& reason);
  // One fixed step, right after the physics step of `state`.
  void Advance(float dt, core::GameState& state);
  // Ends an intermission at once.
  void BeginNextRound(core::GameState& state);
  // Drops up to `count` reported rounds of an endless casual classic match.
  uint64_t ReleaseReportedRounds(uint64_t count);

  int Phase() const;
  int CurrentRound() const;
  uint64_t CountdownMs() const;
  uint64_t RoundRemainingMs() const;
  size_t ReadyPlayers() const;
  size_t ExpectedPlayers() const;
  bool Paused() const;
  bool AllReady() const;
};

}  // namespace application::server
