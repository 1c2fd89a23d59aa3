#pragma once

#include "core/game_state.h"

namespace core {

// Creates (or re-creates) the player's robot at a chosen spawn point. A
// change of the effective mode restarts the round with cleared scores; the
// second duellist to arrive on a map with spawn pairs restarts it keeping them.
void SpawnPlayer(GameState& state, int id);
// Removes the player's robot after setting its captives free.
void RemovePlayer(GameState& state, int id);
bool IsPlayerSpectating(GameState const& state, int id);
void SetPlayerSpectating(GameState& state, int id, bool spectating);
// Seeds the duel spawn draw from the system's random source.
void EnableRandomDuelSpawns(GameState& state);

}  // namespace core
