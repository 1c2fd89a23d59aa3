/*
 * Moves whole match states, swaps their map and derives the rules in force. Both move operations
 * take the map first and leave the remaining members to one shared helper. The rules are worked
 * out on demand from the stored mode and the current number of active players, so they can change
 * as players come and go.
 */
#include "core/game_state.h"

#include <utility>

namespace core {

namespace {

// Everything but the map, which the constructor and the assignment move themselves.
void TakeOverAllButMap(GameState& to, GameState& from) {
    // The map must already have been moved out, or these clears would destroy it. Members are
    // listed by hand below, so a new GameState field has to be added here or a move loses it.
    from.map.tiles.clear();
    from.map.shapes.clear();
    to.spawnCursor = from.spawnCursor;
    to.roundOver = from.roundOver;
    to.portalsEnabled = from.portalsEnabled;
    to.winnerId = from.winnerId;
    to.roundResetTimer = from.roundResetTimer;
    to.matchMode = from.matchMode;
    to.scoreLimit = from.scoreLimit;
    to.timeLimitMinutes = from.timeLimitMinutes;
    to.matchModeFixed = from.matchModeFixed;
    to.roundClock = from.roundClock;
    to.projectiles = from.projectiles;
    to.explosions = from.explosions;
    to.kills = from.kills;
    to.killCount = from.killCount;
    to.hits = from.hits;
    to.hitCount = from.hitCount;
    to.spawnPoints = std::move(from.spawnPoints);
    from.spawnPoints.clear();
    to.spawnPointsRevision = from.spawnPointsRevision;
    to.rngState = from.rngState;
    to.world = std::move(from.world);
}

}  // namespace

// The map is moved in the initialiser so a move never builds a default grid first.
GameState::GameState(GameState&& other) noexcept : map(std::move(other.map)), world(nullptr) {
    TakeOverAllButMap(*this, other);
}

GameState& GameState::operator=(GameState&& other) noexcept {
    // Without this test a self-move would clear the state's own map and spawn points.
    if (this != &other) {
        map = std::move(other.map);
        TakeOverAllButMap(*this, other);
    }
    return *this;
}

void InstallMap(GameState& state, GameMap map) {
    state.map = std::move(map);
    state.spawnPoints.clear();
    // A fresh map starts at revision 1, so 0 cannot match it.
    state.spawnPointsRevision = 0;
}

int CountActivePlayers(GameWorld const* world) {
    if (world == nullptr) {
        return 0;
    }
    // The same players VisitPlayers reports, without building a view for each.
    WorldRegistry const& registry = world->Registry();
    auto const& states = registry.Storage<PlayerStateComponent>();
    int count = 0;
    for (size_t i = 0; i < states.Size(); ++i) {
        Health const* health = registry.TryGet<Health>(states.EntityAt(i));
        if (health == nullptr || !health->inactive) {
            ++count;
        }
    }
    return count;
}

uint8_t EffectiveMatchMode(GameState const& state) {
    if (state.matchModeFixed && state.matchMode != 0) {
        return state.matchMode;
    }
    // Training holds even when not fixed; an unfixed duel or zCatch value is ignored and the
    // player count decides: two give duel, three give zCatch.
    if (!state.matchModeFixed && state.matchMode == static_cast<uint8_t>(MatchMode::Training)) {
        return state.matchMode;
    }
    return CountActivePlayers(state.world.get()) > 2 ? static_cast<uint8_t>(MatchMode::ZCatch)
                                                     : static_cast<uint8_t>(MatchMode::Duel);
}

}  // namespace core
