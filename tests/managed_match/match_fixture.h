#pragma once

#include <cstdio>
#include <string>

#include "application/server/managed_match.h"
#include "core/game_state.h"

// A referee over a scripted game state: the test writes the counters, defeats
// and round ends the simulation would produce, then steps the referee.
namespace managed_match_test {

using application::server::ManagedAllocation;
using application::server::ManagedMatch;
using application::server::ManagedParticipant;

inline constexpr float kStep = 0.02f;

inline std::string PlayerId(int index) {
  char text[40];
  std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", index + 1);
  return text;
}

inline ManagedAllocation Allocation(const std::string& mode, int players) {
  ManagedAllocation allocation;
  allocation.instanceId = "worker-1";
  allocation.matchId = "11111111-1111-4111-8111-111111111111";
  allocation.allocationId = "22222222-2222-4222-8222-222222222222";
  allocation.mode = mode;
  allocation.capacity = application::server::IsManagedDuel(mode) ? 2 : 16;
  for (int i = 0; i < players; ++i) allocation.roster.push_back({PlayerId(i)});
  return allocation;
}

struct Arena {
  core::GameState state = core::CreateGameState();

  void Spawn(int slot) {
    state.world->SpawnPlayerEntity(slot, "robot", core::Vec2{300.0f + 100.0f * static_cast<float>(slot), 300.0f});
  }
  core::PlayerStateComponent& Player(int slot) { return *state.world->TryGetMutablePlayerState(slot); }
  core::Health& Health(int slot) { return *state.world->TryGetMutablePlayerHealth(slot); }

  // A defeat of this step: the victim falls and the killer's counter rises.
  void Defeat(int killer, int victim) {
    state.kills[static_cast<size_t>(state.killCount++)] = {killer, victim};
    Health(victim).alive = false;
    if (killer >= 0) ++Player(killer).score;
  }

  // Fixed steps as the server runs them: the referee reads this step's
  // defeats, then the next step starts with none.
  void Step(ManagedMatch& match, int steps = 1) {
    for (int i = 0; i < steps; ++i) {
      match.Advance(kStep, state);
      state.killCount = 0;
    }
  }
};

// Prepares, seats every roster player, readies them and runs the countdown.
inline void StartMatch(ManagedMatch& match, Arena& arena, const ManagedAllocation& allocation) {
  match.Prepare(allocation);
  for (const ManagedParticipant& participant : match.participants) {
    arena.Spawn(participant.slot);
    match.Join(participant.playerId);
    match.Ready(participant.slot);
  }
  match.RequestStart();
  arena.Step(match, 150);
}

}  // namespace managed_match_test
